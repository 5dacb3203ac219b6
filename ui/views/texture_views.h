#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "render/camera.h"
#include "ui/views/engine_window.h"
#include "render/geometry.h"
#include "render/layer_texture.h"

namespace qgen {

class LayerSet;

// "okno textur": all 64 layers as an 8 x 8 wall under a camera that the
// arrow keys and keypad plus/minus move. A click on a square selects its
// layer; N shows or hides the layer numbers on the squares.
class TextureWindow : public EngineWindow {
  Q_OBJECT
 public:
  TextureWindow(Camera& camera, const VertexArray* vertices, const IndexArray* indices,
                std::vector<const LayerTexture*> textures);

  const HeldKeys& heldKeys() const { return held_; }
  bool numbersShown() const { return numbers_; }
  void setNumbersShown(bool shown);
  // The layer outlined as the one the preview shows, -1 for none.
  int selectedLayer() const { return selected_; }
  void setSelectedLayer(int layer);
  // The layer whose square is under a window point, if any.
  std::optional<int> layerAt(QPointF point) const;
  // The whole frame's transform: the camera's view and projection.
  Mat4 transform() const;

 signals:
  void layerClicked(int layer);

 protected:
  void Draw() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void DrawOverlay();

  Camera& camera_;
  HeldKeys held_;
  bool numbers_ = false;
  int selected_ = -1;
};

// "podglad": layer 63, the scratch layer of the live preview, filling the
// window, or a layer chosen on the wall. It shows the picture magnified 1x to
// 4x (texels as squares; the wheel or +/-) and, with T, 3 x 3 copies side by
// side so that seams show; the window grows to fit the picture as far as the
// screen allows and can be resized. Hovering the picture shows the texel's
// position and values in the title.
class PreviewWindow : public EngineWindow {
  Q_OBJECT
 public:
  static constexpr int kMaxZoom = 4;

  PreviewWindow(const VertexArray* vertices, const IndexArray* indices, const LayerTexture* texture);

  int zoom() const { return zoom_; }
  void setZoom(int zoom);
  bool tiled() const { return tiled_; }
  void setTiled(bool tiled);
  // Shows a layer's texture (named `layer` in the title) instead of the
  // preview texture; nullptr goes back to the preview texture. A note says
  // in the title what the picture is instead ("layer 5 after record 12").
  void ShowTexture(const LayerTexture* texture, int layer, const QString& note = {});
  // The layer shown instead of the preview, -1 while the preview shows.
  int shownLayer() const { return shownLayer_; }
  // What the title says the picture is, empty for the plain preview or layer.
  const QString& note() const { return note_; }
  // Where the middle picture lies in the window (the only one untiled).
  QRect pictureRect() const;
  // The texel under a window point, if a picture covers it.
  std::optional<QPoint> texelAt(QPoint point) const;
  // The title with the texel under the mouse, if any.
  QString titleFor(std::optional<QPoint> texel) const;

 protected:
  void Draw() override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int tiles() const { return tiled_ ? 3 : 1; }
  void FitWindow();
  void UpdateTitle();

  const LayerTexture* preview_;
  int zoom_ = 1;
  bool tiled_ = false;
  int shownLayer_ = -1;
  QString note_;
  std::optional<QPoint> hover_;
};

// The texture generator's two views and what they show: the layer textures,
// the preview texture, their geometry and the camera. Made hidden; the page
// shows and hides them with itself.
class TextureViews : public QObject {
  Q_OBJECT
 public:
  explicit TextureViews(const LayerSet& layers);
  ~TextureViews() override;

  // Copies layer `layer` (0..63) into its texture; the wall shows it from the
  // next frame on, and so does the preview while it shows that layer. Other
  // numbers name no texture and are ignored.
  void UploadLayer(int layer);
  // Redraws the wall; false when the texture window has no device yet.
  bool DrawTextureWindow();
  // Copies layer 63 into the preview texture and redraws the preview; false
  // when the preview window has no device yet. A layer shown from the wall
  // gives way to it.
  bool DrawPreview();
  // Every layer into its texture, then both views redrawn.
  void RefreshAll();
  // Shows or hides both views, leaving the keyboard focus where it is.
  void SetShown(bool shown);
  // The preview window shows layer `layer` as the wall has it (until the
  // next preview) and the wall outlines its square.
  void ShowLayer(int layer);
  // The preview window shows `content`, a state of layer `layer` that the
  // title describes with `note`, until the next preview; the wall outlines
  // the layer's square. False when the preview window has no device yet.
  bool ShowLayerContent(const Layer& content, int layer, const QString& note);

  // Runs `preview` once the preview window is ready for another frame: at
  // most one scheduled preview per frame shown, the latest one given wins.
  void SchedulePreview(std::function<void()> preview);
  // Forgets a scheduled preview that has not run yet.
  void CancelScheduledPreview() { scheduled_ = nullptr; }
  bool previewScheduled() const { return static_cast<bool>(scheduled_); }

  TextureWindow* textureWindow() const { return textureWindow_.get(); }
  PreviewWindow* previewWindow() const { return previewWindow_.get(); }
  Camera& camera() { return camera_; }
  const LayerTexture& layerTexture(int layer) const { return *layerTextures_[layer]; }
  const LayerTexture& previewTexture() const { return previewTexture_; }
  const VertexArray& wallVertices() const { return wallVertices_; }
  const IndexArray& wallIndices() const { return wallIndices_; }
  const VertexArray& previewVertices() const { return previewVertices_; }
  const IndexArray& previewIndices() const { return previewIndices_; }

 signals:
  // The user closed one of the views through the window manager.
  void closed();
  // The user clicked the square of a layer on the wall.
  void layerSelected(int layer);
  // The user dropped a file on one of the views.
  void fileDropped(const QString& path);

 private:
  void QueueScheduled();
  void RunScheduled();
  void FrameShown();

  const LayerSet& layers_;
  Camera camera_;
  VertexArray wallVertices_;
  IndexArray wallIndices_;
  VertexArray previewVertices_;
  IndexArray previewIndices_;
  std::array<std::unique_ptr<LayerTexture>, 64> layerTextures_;
  LayerTexture previewTexture_;
  std::unique_ptr<PreviewWindow> previewWindow_;
  std::unique_ptr<TextureWindow> textureWindow_;

  std::function<void()> scheduled_;
  bool runQueued_ = false;
  bool awaitingFrame_ = false;
  QTimer frameWait_;
};

// "object window": the object generator's view. It draws nothing yet.
class ObjectWindow : public EngineWindow {
  Q_OBJECT
 public:
  ObjectWindow();
};

}  // namespace qgen
