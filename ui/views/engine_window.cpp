/*
 * Provides the OpenGL window the views build on. The constructor checks once per process that a
 * context can be made. initializeGL builds the shader, vertex array object, buffers and one card
 * texture per layer texture, and paintGL hands each frame to the subclass's Draw. Drawing goes
 * through Upload, which copies to the card only the arrays and textures whose revision differs
 * from the one last uploaded, so owners change data in place and ask for a frame with Redraw.
 * ReleaseGl undoes initializeGL when the context goes away and resets the stored revisions, so a
 * new device uploads everything again.
 */
#include "ui/views/engine_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>
#include <cstddef>
#include <optional>

#include "engine/fatal.h"

namespace qgen {
namespace {

// A 16-bit depth buffer, as the views ask for.
QSurfaceFormat ViewFormat() {
  // Starting from the application's default format keeps its other settings; only the depth size
  // changes.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setDepthBufferSize(16);
  return format;
}

// The attribute names must match bindAttributeLocation in initializeGL: position at 0, texcoord at
// 1.
constexpr const char* kVertexShader = R"(#version 120
attribute vec3 position;
attribute vec2 texcoord;
uniform mat4 transform;
varying vec2 uv;
void main() {
  uv = texcoord;
  gl_Position = transform * vec4(position, 1.0);
}
)";

// Lighting is off and the vertices carry no colour, so a texel shows as it
// is. The frame itself is opaque.
constexpr const char* kFragmentShader = R"(#version 120
uniform sampler2D layer;
varying vec2 uv;
void main() {
  gl_FragColor = vec4(texture2D(layer, uv).rgb, 1.0);
}
)";

// The position at offset 0 and the texture coordinate at offset 24 of the
// 32-byte vertex.
constexpr int kPositionOffset = 0;
// Only the fields at these two offsets are read, with sizeof(Vertex) as the stride; the assert
// ties this offset to the Vertex layout.
constexpr int kTexcoordOffset = 24;
static_assert(offsetof(Vertex, u) == kTexcoordOffset);

}  // namespace

// The window flags give a title bar without buttons. width and height are kept so requestedWidth
// and requestedHeight still report them after a resize. RequireDevice runs first, so a machine
// without OpenGL ends the process at the first window made, not at its first show.
EngineWindow::EngineWindow(const QString& title, int width, int height, QPoint position)
    : QOpenGLWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      width_(width),
      height_(height) {
  RequireDevice();
  setWindowTitle(title);
  setObjectName(title);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The format has to be set before the widget is first shown, when its context is made.
  setFormat(ViewFormat());
  // PreviewWindow lifts this fixed size again with its own minimum and maximum.
  setFixedSize(width, height);
  move(position);
  setAcceptDrops(true);
}

EngineWindow::~EngineWindow() {
  // The context outlives this part of the object: it must not call back
  // into it when the base class destroys it.
  if (context()) disconnect(context(), nullptr, this, nullptr);
  // Frees the card objects while the context still exists; with no device (never shown, or already
  // released) it does nothing.
  ReleaseGl();
}

// A function-static flag caches success, so the probe runs only until it first succeeds. A valid
// context is not enough: it must also become current on a surface, as a view's context will.
void EngineWindow::RequireDevice() {
  static bool available = false;
  if (available) return;
  QOpenGLContext probe;
  probe.setFormat(ViewFormat());
  if (!probe.create() || !probe.isValid()) Fatal("CreateDevice");
  QOffscreenSurface surface;
  surface.setFormat(probe.format());
  surface.create();
  if (!surface.isValid() || !probe.makeCurrent(&surface)) Fatal("CreateDevice");
  // Leaves no context current when the probe and surface are destroyed.
  probe.doneCurrent();
  available = true;
}

// update() only schedules a paint; paintGL runs later from the event loop.
bool EngineWindow::Redraw() {
  if (!device_) return false;
  update();
  return true;
}

// Only stores pointers. Card textures are made in initializeGL for the textures set at that
// moment.
void EngineWindow::setScene(const VertexArray* vertices, const IndexArray* indices,
                            std::vector<const LayerTexture*> textures) {
  vertices_ = vertices;
  indices_ = indices;
  textures_ = std::move(textures);
}

// An out-of-range k or the same pointer is ignored. Resetting the revision to all ones makes
// Upload copy the new texture's texels on the next frame, even when its revision equals the old
// texture's.
void EngineWindow::setTexture(size_t k, const LayerTexture* texture) {
  if (k >= textures_.size() || textures_[k] == texture) return;
  textures_[k] = texture;
  if (k < textureRevisions_.size()) textureRevisions_[k] = ~uint64_t{0};
}

// The direct connection makes ReleaseGl run on aboutToBeDestroyed while the context can still be
// made current.
void EngineWindow::initializeGL() {
  if (!context() || !context()->isValid()) Fatal("CreateDevice");
  initializeOpenGLFunctions();
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &EngineWindow::ReleaseGl,
          Qt::DirectConnection);

  // A shader that does not build leaves the window without drawing, as a
  // failed vertex declaration would; it is not fatal.
  program_ = std::make_unique<QOpenGLShaderProgram>();
  program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
  program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
  program_->bindAttributeLocation("position", 0);
  program_->bindAttributeLocation("texcoord", 1);
  // A failed link leaves program_ null; DrawSquares then returns without drawing.
  if (!program_->link()) program_.reset();

  vao_ = std::make_unique<QOpenGLVertexArrayObject>();
  if (!vao_->create()) vao_.reset();

  if (vertices_) {
    if (!vertexBuffer_.create() || !indexBuffer_.create()) Fatal("Unable to create vertex buffer");
  }
  for (size_t k = 0; k < textures_.size(); ++k) {
    auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
    if (!texture->create()) Fatal("createtexture");
    // The card texture takes the layer texture's size now and keeps it. All mip levels are
    // allocated for LinearMipMapNearest; Upload fills them with generateMipMaps.
    texture->setSize(textures_[k]->width(), textures_[k]->height());
    texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
    texture->setMipLevels(texture->maximumMipLevels());
    texture->allocateStorage(QOpenGLTexture::BGRA, QOpenGLTexture::UInt8);
    if (!texture->isStorageAllocated()) Fatal("createtexture");
    texture->setAutoMipMapGenerationEnabled(false);
    texture->setMinificationFilter(QOpenGLTexture::LinearMipMapNearest);
    texture->setMagnificationFilter(nearest_ ? QOpenGLTexture::Nearest : QOpenGLTexture::Linear);
    texture->setWrapMode(QOpenGLTexture::Repeat);
    glTextures_.push_back(std::move(texture));
    // Marks the card copy as not yet filled, so the first Upload copies the texels.
    textureRevisions_.push_back(~uint64_t{0});
  }
  // Set only after every step above; Redraw and paintGL test it.
  device_ = true;
}

// Clearing device_ first makes a second call return at once. makeCurrent is needed because the
// texture, buffer and program deletions act on the current context.
void EngineWindow::ReleaseGl() {
  if (!device_) return;
  device_ = false;
  makeCurrent();
  glTextures_.clear();
  textureRevisions_.clear();
  vertexBuffer_.destroy();
  indexBuffer_.destroy();
  vertexRevision_ = indexRevision_ = ~uint64_t{0};
  vao_.reset();
  program_.reset();
  doneCurrent();
}

// Qt makes the context current before calling this; Draw is the subclass's frame.
void EngineWindow::paintGL() {
  if (device_) Draw();
}

// Runs inside DrawSquares with the context current and the VAO bound. Each array is sent at its
// full capacity, and allocate replaces the card buffer each time. For example, a capacity of 256
// vertices sends 256 × 32 = 8192 bytes.
void EngineWindow::Upload() {
  if (vertices_ && vertexRevision_ != vertices_->revision()) {
    vertexBuffer_.bind();
    vertexBuffer_.allocate(vertices_->data(), vertices_->capacity() * static_cast<int>(sizeof(Vertex)));
    vertexRevision_ = vertices_->revision();
  }
  if (indices_ && indexRevision_ != indices_->revision()) {
    indexBuffer_.bind();
    indexBuffer_.allocate(indices_->data(), indices_->capacity() * static_cast<int>(sizeof(uint16_t)));
    indexRevision_ = indices_->revision();
  }
  for (size_t k = 0; k < textures_.size(); ++k) {
    if (textureRevisions_[k] == textures_[k]->revision()) continue;
    glTextures_[k]->setData(0, QOpenGLTexture::BGRA, QOpenGLTexture::UInt8, textures_[k]->texels());
    // Automatic mipmap generation is off, so the levels are rebuilt after every level-0 copy.
    glTextures_[k]->generateMipMaps();
    textureRevisions_[k] = textures_[k]->revision();
  }
}

void EngineWindow::DrawTexturedSquares(const Mat4& transform) {
  ClearFrame();
  DrawSquares(transform);
}

// The viewport is in device pixels: a 512-pixel window at ratio 2.0 gets 1024.
void EngineWindow::ClearFrame() {
  // A painter drawing over the last frame may have left its own state.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(width() * ratio), static_cast<GLsizei>(height() * ratio));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Square k is six indices (two triangles) starting at byte 6 × k × 2, so square 3 starts at byte
// 36. It is drawn with texture k bound to unit 0, which the layer sampler reads.
void EngineWindow::DrawSquares(const Mat4& transform) {
  if (!program_ || !vertices_ || !indices_) return;

  QOpenGLVertexArrayObject::Binder binder(vao_.get());
  Upload();
  glEnable(GL_DEPTH_TEST);
  // LEQUAL lets fragments at the cleared depth of 1 still pass.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);

  // Row-vector order: the caller's transform applies first, then ToGlClip.
  const Mat4 clip = transform * ToGlClip();
  program_->bind();
  // Row-vector matrices read column by column are the column-vector matrix
  // OpenGL multiplies with.
  glUniformMatrix4fv(program_->uniformLocation("transform"), 1, GL_FALSE, &clip.m[0][0]);
  program_->setUniformValue("layer", 0);
  vertexBuffer_.bind();
  program_->enableAttributeArray(0);
  program_->enableAttributeArray(1);
  program_->setAttributeBuffer(0, GL_FLOAT, kPositionOffset, 3, sizeof(Vertex));
  program_->setAttributeBuffer(1, GL_FLOAT, kTexcoordOffset, 2, sizeof(Vertex));
  indexBuffer_.bind();
  for (size_t k = 0; k < glTextures_.size(); ++k) {
    glTextures_[k]->bind(0);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(6 * k * sizeof(uint16_t)));
  }
  // Attributes and program are switched off so a QPainter drawing afterwards finds them off.
  program_->disableAttributeArray(0);
  program_->disableAttributeArray(1);
  program_->release();
}

void EngineWindow::closeEvent(QCloseEvent* event) {
  // Accepting lets the window close; owners learn of it only through closed.
  event->accept();
  emit closed();
}

void EngineWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Refusing other drags shows the no-drop cursor.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void EngineWindow::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  emit fileDropped(path);
}

QString DroppedFile(const QMimeData* data) {
  // No URL, several URLs, or a non-file URL all give an empty string.
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The wall lies in the z = 0 plane, from −4 to 4 in x and y, with layer q at column q % 8 and row
// q / 8 from the top. For q = 10, left is −2 and top is 3, so the corners are (−2, 3) and (−1, 2).
std::vector<QRectF> WallSquaresOnScreen(const Mat4& transform, QSizeF size) {
  // The window point of a wall point, or nothing when the camera cannot see
  // it (behind the eye or nearer than the near plane).
  auto onScreen = [&](float x, float y) -> std::optional<QPointF> {
    const Vec4 clip = Transform(Vec4{x, y, 0.0f, 1.0f}, transform);
    if (clip.w <= 0.0f || clip.z < 0.0f) return std::nullopt;
    // Maps x/w from −1..1 to 0..width, and y flipped because window y grows downward; x/w = 0 in a
    // 512-pixel window gives 256.
    return QPointF((clip.x / clip.w + 1.0f) * 0.5f * size.width(),
                   (1.0f - clip.y / clip.w) * 0.5f * size.height());
  };
  std::vector<QRectF> squares;
  for (int q = 0; q < 64; ++q) {
    const float left = static_cast<float>(q % 8) - 4.0f, top = 4.0f - static_cast<float>(q / 8);
    const auto topLeft = onScreen(left, top);
    const auto bottomRight = onScreen(left + 1.0f, top - 1.0f);
    // An empty rectangle when either corner is unseen; normalized because the projected corners
    // may come out swapped.
    squares.push_back(topLeft && bottomRight ? QRectF(*topLeft, *bottomRight).normalized() : QRectF());
  }
  return squares;
}

// Focus and activation are read before any window changes visibility. They are restored only to
// windows still visible afterwards.
void ShowViews(std::initializer_list<QWidget*> windows, bool shown) {
  QWidget* focus = QApplication::focusWidget();
  QWidget* active = QApplication::activeWindow();
  for (QWidget* window : windows) window->setVisible(shown);
  if (active && active->isVisible()) active->activateWindow();
  if (focus && focus->isVisible()) focus->setFocus();
}

}  // namespace qgen
