#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

#include "render/geometry.h"
#include "render/layer_texture.h"
#include "render/matrix.h"

class QMimeData;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QOpenGLVertexArrayObject;

namespace qgen {

// One view: a top-level OpenGL window titled with its name, of a fixed client
// size, created hidden and without a close button. Its device (the OpenGL
// context and what lives in it) exists from the first time it is shown.
// A window may draw squares of a mesh, square k with texture k, from arrays
// and textures that its owner keeps and updates: what changed since the last
// frame is uploaded before drawing. A file dropped on the window is handed on
// through fileDropped.
class EngineWindow : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT
 public:
  EngineWindow(const QString& title, int width, int height, QPoint position);
  ~EngineWindow() override;

  int requestedWidth() const { return width_; }
  int requestedHeight() const { return height_; }
  bool hasDevice() const { return device_; }

  // Asks for a new frame. False, with nothing done, when there is no device.
  bool Redraw();

  // Ends the process with "CreateDevice" when this machine cannot make an
  // OpenGL context for the views (no display with OpenGL, for example).
  static void RequireDevice();

 signals:
  // The user closed the window through the window manager.
  void closed();
  // The user dropped one local file on the window.
  void fileDropped(const QString& path);

 protected:
  // Sets what drawTexturedSquares draws. The arrays and textures stay owned
  // by the caller and must outlive the window.
  void setScene(const VertexArray* vertices, const IndexArray* indices,
                std::vector<const LayerTexture*> textures);
  // Makes square k show another texture of the same size from the next frame.
  void setTexture(size_t k, const LayerTexture* texture);
  const LayerTexture* texture(size_t k) const { return textures_[k]; }
  // Textures drawn larger than they are show their texels as squares
  // instead of blending them (set before the device exists).
  void setNearestMagnification(bool nearest) { nearest_ = nearest; }
  // Clears to opaque black (depth 1) and draws square k with texture k for
  // every texture, through `transform` (row-vector matrix, depth 0..1).
  void DrawTexturedSquares(const Mat4& transform);
  // The two halves of DrawTexturedSquares, for drawing the squares more than
  // once in a frame.
  void ClearFrame();
  void DrawSquares(const Mat4& transform);
  virtual void Draw() {}

  void initializeGL() final;
  void paintGL() final;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Upload();
  void ReleaseGl();

  int width_;
  int height_;
  bool device_ = false;
  bool nearest_ = false;

  const VertexArray* vertices_ = nullptr;
  const IndexArray* indices_ = nullptr;
  std::vector<const LayerTexture*> textures_;

  // Graphics-card copies and the revisions they hold.
  std::unique_ptr<QOpenGLShaderProgram> program_;
  std::unique_ptr<QOpenGLVertexArrayObject> vao_;
  QOpenGLBuffer vertexBuffer_{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer indexBuffer_{QOpenGLBuffer::IndexBuffer};
  uint64_t vertexRevision_ = ~uint64_t{0};
  uint64_t indexRevision_ = ~uint64_t{0};
  std::vector<std::unique_ptr<QOpenGLTexture>> glTextures_;
  std::vector<uint64_t> textureRevisions_;
};

// Shows or hides views (and other windows that come and go with a page),
// giving the keyboard focus back to where it was before.
void ShowViews(std::initializer_list<QWidget*> windows, bool shown);

// The file of a drag that carries exactly one local file; empty otherwise.
QString DroppedFile(const QMimeData* data);

// Where the wall square of every layer lies in a window of `size` pixels seen
// through `transform` (row-vector, clip depth 0..w): one rectangle per layer,
// empty for a square behind the camera.
std::vector<QRectF> WallSquaresOnScreen(const Mat4& transform, QSizeF size);

}  // namespace qgen
