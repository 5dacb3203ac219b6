/*
 * Builds the texture generator's two views and the object that owns what they draw. TextureViews
 * keeps 64 layer textures, a preview texture, and the wall and preview geometry, and hands
 * pointers to them to a TextureWindow and a PreviewWindow. The TextureWindow draws all layers as a
 * wall under a key-moved camera; the PreviewWindow draws one texture magnified, optionally 3 × 3
 * tiled. Callers copy layers into textures through UploadLayer, DrawPreview or ShowLayerContent,
 * and the windows upload what changed on their next frame. SchedulePreview paces preview work to
 * one run per preview frame shown, ending each wait on the preview window's frameSwapped signal or
 * a 100 ms timer.
 */
#include "ui/views/texture_views.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/layer_set.h"

namespace qgen {
namespace {

std::optional<CameraKey> CameraKeyOf(const QKeyEvent& event) {
  switch (event.key()) {
    // Arrow keys count whatever modifiers are held.
    case Qt::Key_Left: return CameraKey::Left;
    case Qt::Key_Right: return CameraKey::Right;
    case Qt::Key_Up: return CameraKey::Up;
    case Qt::Key_Down: return CameraKey::Down;
    default: break;
  }
  // Plus and minus move the camera only from the numeric keypad.
  if (event.modifiers() & Qt::KeypadModifier) {
    if (event.key() == Qt::Key_Plus) return CameraKey::Closer;
    if (event.key() == Qt::Key_Minus) return CameraKey::Farther;
  }
  return std::nullopt;
}

// Moves the preview's square (which fills the window through the preview
// camera) onto `rect` of a window of `size` pixels.
Mat4 Placement(const QRect& rect, QSize size) {
  // The matrix scales the full-window square by the rectangle's share of the window and moves its
  // centre in clip units (row-vector translation in row 3). In a 512 × 512 window, a 256-pixel
  // rect at (0, 0) gives scale 0.5 and translation (−0.5, 0.5): the top-left quadrant.
  const float w = static_cast<float>(size.width()), h = static_cast<float>(size.height());
  Mat4 m = Mat4::Identity();
  m.m[0][0] = static_cast<float>(rect.width()) / w;
  m.m[1][1] = static_cast<float>(rect.height()) / h;
  m.m[3][0] = static_cast<float>(2 * rect.left() + rect.width()) / w - 1.0f;
  m.m[3][1] = 1.0f - static_cast<float>(2 * rect.top() + rect.height()) / h;
  return m;
}

// Rounds toward negative infinity: FloorDiv(−5, 2) is −3, where −5 / 2 gives −2. This matters when
// the picture is larger than the window.
int FloorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

}  // namespace

TextureWindow::TextureWindow(Camera& camera, const VertexArray* vertices, const IndexArray* indices,
                             std::vector<const LayerTexture*> textures)
    : EngineWindow(QStringLiteral("okno textur"), 512, 512, QPoint(0, 0)), camera_(camera) {
  // Strong focus lets the arrow keys reach the wall after a click or a tab.
  setFocusPolicy(Qt::StrongFocus);
  setScene(vertices, indices, std::move(textures));
}

Mat4 TextureWindow::transform() const {
  // The fixed requested size gives the aspect. Row-vector order applies the view before the
  // projection.
  const float aspect = static_cast<float>(requestedWidth()) / static_cast<float>(requestedHeight());
  return camera_.view() * Camera::projection(aspect);
}

void TextureWindow::setNumbersShown(bool shown) {
  numbers_ = shown;
  // Without a device Redraw does nothing, but the stored value is used by the first frame.
  Redraw();
}

void TextureWindow::setSelectedLayer(int layer) {
  selected_ = layer;
  Redraw();
}

std::optional<int> TextureWindow::layerAt(QPointF point) const {
  // Squares are tested in layer order, so where two overlap on screen the lower layer number wins.
  const std::vector<QRectF> squares = WallSquaresOnScreen(transform(), size());
  for (int layer = 0; layer < static_cast<int>(squares.size()); ++layer)
    if (squares[layer].contains(point)) return layer;
  return std::nullopt;
}

void TextureWindow::Draw() {
  DrawTexturedSquares(transform());
  // No QPainter is made when there is nothing to overlay.
  if (numbers_ || selected_ >= 0) DrawOverlay();
}

// The layer numbers in the squares' top left corners, white on a dark shadow
// so that they read on any layer, and the outline of the selected square.
void TextureWindow::DrawOverlay() {
  const std::vector<QRectF> squares = WallSquaresOnScreen(transform(), size());
  // Painting on the widget inside paintGL draws over the squares just drawn.
  QPainter painter(this);
  if (numbers_) {
    QFont font = painter.font();
    font.setBold(true);
    for (int layer = 0; layer < static_cast<int>(squares.size()); ++layer) {
      const QRectF& square = squares[layer];
      // Unseen squares are empty, and squares entirely off the window get no number.
      if (square.isEmpty() || !square.intersects(rect())) continue;
      // The text is 28% of the square's height, clamped to 8..48 pixels. A 100-pixel square gets
      // 28; a 20-pixel square gets 8 instead of 5.
      font.setPixelSize(std::clamp(static_cast<int>(square.height() * 0.28), 8, 48));
      painter.setFont(font);
      const QPointF at = square.topLeft() + QPointF(3, 2);
      const QRectF box(at, square.size());
      const QString number = QString::number(layer);
      painter.setPen(Qt::black);
      // The shadow goes one pixel down and right, drawn before the white text.
      painter.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, number);
      painter.setPen(Qt::white);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, number);
    }
  }
  // Outlines only a selection in range whose square is seen; the one-pixel inset keeps the 2-pixel
  // pen inside the square.
  if (selected_ >= 0 && selected_ < static_cast<int>(squares.size()) && !squares[selected_].isEmpty()) {
    painter.setPen(QPen(QColor(255, 210, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(squares[selected_].adjusted(1, 1, -1, -1));
  }
}

// Every key-down, the keyboard's repeats included, moves the camera one step
// for each camera key held at that moment.
void TextureWindow::keyPressEvent(QKeyEvent* event) {
  // N toggles on a fresh press without Ctrl or Alt. The Redraw below shows the change.
  if (event->key() == Qt::Key_N && !event->isAutoRepeat() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    numbers_ = !numbers_;
  if (const auto key = CameraKeyOf(*event)) held_.press(*key);
  StepCamera(camera_, held_);
  Redraw();
  // The base class still gets every key, the camera keys included.
  EngineWindow::keyPressEvent(event);
}

void TextureWindow::keyReleaseEvent(QKeyEvent* event) {
  // Repeats arrive as release/press pairs; the key is still down.
  if (!event->isAutoRepeat())
    if (const auto key = CameraKeyOf(*event)) held_.release(*key);
  EngineWindow::keyReleaseEvent(event);
}

// Keys released while another window has the focus never reach this one;
// forgetting them here keeps the camera from drifting afterwards.
void TextureWindow::focusOutEvent(QFocusEvent* event) {
  held_.clear();
  EngineWindow::focusOutEvent(event);
}

void TextureWindow::mousePressEvent(QMouseEvent* event) {
  EngineWindow::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // layerAt tests the point in widget coordinates against the wall rectangles of the current size.
  if (const auto layer = layerAt(event->position())) emit layerClicked(*layer);
}

PreviewWindow::PreviewWindow(const VertexArray* vertices, const IndexArray* indices,
                             const LayerTexture* texture)
    : EngineWindow(QStringLiteral("podglad"), 256, 256, QPoint(512, 0)), preview_(texture) {
  setScene(vertices, indices, {texture});
  // Set here because it counts only before the device exists.
  setNearestMagnification(true);
  setMinimumSize(64, 64);
  // Undoes the fixed size EngineWindow sets, so the preview can be resized.
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Mouse tracking delivers moves without a button held, for the texel readout in the title.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

void PreviewWindow::setZoom(int zoom) {
  // Zoom is clamped to 1..4. A clamped value equal to the current zoom does nothing, so the wheel
  // at 4x does not refit the window.
  zoom = std::clamp(zoom, 1, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  FitWindow();
}

void PreviewWindow::setTiled(bool tiled) {
  if (tiled == tiled_) return;
  tiled_ = tiled;
  FitWindow();
}

void PreviewWindow::ShowTexture(const LayerTexture* texture, int layer, const QString& note) {
  // A null pointer returns to the preview texture; shownLayer then becomes −1.
  setTexture(0, texture ? texture : preview_);
  shownLayer_ = texture ? layer : -1;
  note_ = note;
  UpdateTitle();
}

QRect PreviewWindow::pictureRect() const {
  // The picture is treated as square, the texture width times zoom on both axes. With width 64,
  // zoom 2, tiled, in a 400-pixel window: side 128, total 384, left = FloorDiv(16, 2) + 128 = 136.
  // Untiled it is also 136. In a 300-pixel window, tiled gives −42 + 128 = 86.
  const int side = texture(0)->width() * zoom_;
  const int total = side * tiles();
  const int left = FloorDiv(width() - total, 2) + side * (tiles() / 2);
  const int top = FloorDiv(height() - total, 2) + side * (tiles() / 2);
  return QRect(left, top, side, side);
}

std::optional<QPoint> PreviewWindow::texelAt(QPoint point) const {
  const QRect middle = pictureRect();
  // One picture side on each edge when tiled, zero otherwise.
  const int reach = middle.width() * (tiles() / 2);
  const QRect all = middle.adjusted(-reach, -reach, reach, reach);
  if (!all.contains(point)) return std::nullopt;
  // Width 64, zoom 2, untiled, left 136: x 200 gives (200 − 136) / 2 = 32. Tiled, all.left is 8,
  // and x 200 gives 96 % 64 = 32: the same texel of the middle copy.
  const int x = (point.x() - all.left()) / zoom_ % texture(0)->width();
  const int y = (point.y() - all.top()) / zoom_ % texture(0)->height();
  return QPoint(x, y);
}

QString PreviewWindow::titleFor(std::optional<QPoint> texel) const {
  QString title = QStringLiteral("podglad");
  if (!note_.isEmpty())
    title += QStringLiteral(" - ") + note_;
  else if (shownLayer_ >= 0)
    title += QStringLiteral(" - layer %1").arg(shownLayer_);
  if (zoom_ > 1) title += QStringLiteral(" - %1x").arg(zoom_);
  if (tiled_) title += QStringLiteral(" - 3 x 3");
  if (texel) {
    const LayerTexture& shown = *texture(0);
    // Texels are 4 bytes in B, G, R, A order, rows one width apart; texel (3, 1) of a 64-wide
    // texture starts at byte 4 × (64 + 3) = 268.
    const uint8_t* bgra = shown.texels() + 4 * (static_cast<size_t>(texel->y()) * shown.width() + texel->x());
    title += QStringLiteral(" - x %1, y %2: R %3 G %4 B %5 A %6")
                 .arg(texel->x())
                 .arg(texel->y())
                 .arg(bgra[2])
                 .arg(bgra[1])
                 .arg(bgra[0])
                 .arg(bgra[3]);
  }
  return title;
}

void PreviewWindow::UpdateTitle() {
  const QString title = titleFor(hover_);
  // Skips setting an unchanged title on every mouse move.
  if (title != windowTitle()) setWindowTitle(title);
}

void PreviewWindow::Draw() {
  ClearFrame();
  // Each copy is the preview camera's full-window square moved by Placement onto its rectangle.
  // Tiled, that is nine DrawSquares calls after one clear.
  const Mat4 camera = PreviewView() * PreviewProjection();
  const QRect middle = pictureRect();
  const int reach = tiles() / 2;
  for (int row = -reach; row <= reach; ++row)
    for (int column = -reach; column <= reach; ++column)
      DrawSquares(camera * Placement(middle.translated(column * middle.width(), row * middle.height()), size()));
  // The values under a resting mouse follow the picture.
  UpdateTitle();
}

// The window takes the picture's size, as far as the screen has room,
// moving up or left where it would leave the screen.
void PreviewWindow::FitWindow() {
  // For example, width 256 at 4x, tiled, asks for 3072 pixels, cut down to the screen's room less
  // the frame.
  const int side = texture(0)->width() * zoom_ * tiles();
  QSize wanted(side, side);
  if (const QScreen* shown = screen()) {
    const QRect room = shown->availableGeometry();
    const QRect frame = frameGeometry(), inner = geometry();
    // The frame's extra size over the client area, for the title bar and borders.
    const QSize extra = frame.size() - inner.size();
    wanted = wanted.boundedTo(room.size() - extra);
    QPoint at = frame.topLeft();
    // QRect's right edge is inclusive, hence the + 1. The outer max runs last, so a window that
    // cannot fit keeps its left edge on the screen.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - wanted.width() - extra.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - wanted.height() - extra.height())));
    resize(wanted);
    move(at);
  } else {
    resize(wanted);
  }
  // The texel under the mouse moves with the new layout; the next mouse move finds it again.
  hover_.reset();
  UpdateTitle();
  Redraw();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Plus:
    // Key_Equal also zooms in. These keys return without reaching the base class.
    case Qt::Key_Equal: setZoom(zoom_ + 1); return;
    case Qt::Key_Minus: setZoom(zoom_ - 1); return;
    case Qt::Key_T:
      // Holding T does not toggle tiling back and forth.
      if (!event->isAutoRepeat()) setTiled(!tiled_);
      return;
    default: break;
  }
  EngineWindow::keyPressEvent(event);
}

void PreviewWindow::wheelEvent(QWheelEvent* event) {
  // One zoom step per wheel event, whatever its size. A purely horizontal wheel changes nothing
  // but is still accepted.
  const int steps = event->angleDelta().y();
  if (steps > 0) setZoom(zoom_ + 1);
  if (steps < 0) setZoom(zoom_ - 1);
  event->accept();
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
  hover_ = texelAt(event->position().toPoint());
  UpdateTitle();
  EngineWindow::mouseMoveEvent(event);
}

void PreviewWindow::leaveEvent(QEvent* event) {
  hover_.reset();
  UpdateTitle();
  EngineWindow::leaveEvent(event);
}

TextureViews::TextureViews(const LayerSet& layers)
    : layers_(layers), previewTexture_(layers.width(), layers.height()) {
  BuildPreviewQuad(previewVertices_, previewIndices_);
  // The windows get pointers to members declared before them, so those members are destroyed after
  // the windows.
  previewWindow_ = std::make_unique<PreviewWindow>(&previewVertices_, &previewIndices_, &previewTexture_);

  BuildWall(wallVertices_, wallIndices_);
  std::vector<const LayerTexture*> textures;
  for (auto& texture : layerTextures_) {
    texture = std::make_unique<LayerTexture>(layers.width(), layers.height());
    textures.push_back(texture.get());
  }
  textureWindow_ = std::make_unique<TextureWindow>(camera_, &wallVertices_, &wallIndices_, textures);

  for (EngineWindow* window : {static_cast<EngineWindow*>(previewWindow_.get()),
                               static_cast<EngineWindow*>(textureWindow_.get())}) {
    connect(window, &EngineWindow::closed, this, &TextureViews::closed);
    connect(window, &EngineWindow::fileDropped, this, &TextureViews::fileDropped);
  }
  // The preview is switched first, then listeners learn of the selection.
  connect(textureWindow_.get(), &TextureWindow::layerClicked, this, [this](int layer) {
    ShowLayer(layer);
    emit layerSelected(layer);
  });
  // Single-shot fallback for a frame that never comes; frameSwapped ends the wait when it does.
  frameWait_.setSingleShot(true);
  connect(&frameWait_, &QTimer::timeout, this, &TextureViews::FrameShown);
  connect(previewWindow_.get(), &QOpenGLWidget::frameSwapped, this, &TextureViews::FrameShown);
}

// The windows go before the timer and the scheduled preview they call back.
TextureViews::~TextureViews() {
  scheduled_ = nullptr;
  for (QObject* window : {static_cast<QObject*>(previewWindow_.get()), static_cast<QObject*>(textureWindow_.get())})
    disconnect(window, nullptr, this, nullptr);
}

void TextureViews::UploadLayer(int layer) {
  if (layer < 0 || layer >= static_cast<int>(layerTextures_.size())) return;
  // Qualified, because the unqualified name would find this member function.
  qgen::UploadLayer(*layerTextures_[layer], layers_, layer);
  // A layer shown from the wall follows its commits.
  if (previewWindow_->shownLayer() == layer) previewWindow_->Redraw();
}

bool TextureViews::DrawTextureWindow() { return textureWindow_->Redraw(); }

bool TextureViews::DrawPreview() {
  qgen::UploadLayer(previewTexture_, layers_, LayerSet::kScratchLayer);
  // Returns the preview to its own texture. The wall outline is cleared only when set, which
  // avoids an extra wall redraw.
  previewWindow_->ShowTexture(nullptr, -1);
  if (textureWindow_->selectedLayer() >= 0) textureWindow_->setSelectedLayer(-1);
  return previewWindow_->Redraw();
}

void TextureViews::RefreshAll() {
  // Uploads all 64 layers first, so the wall is redrawn once.
  for (int i = 0; i < static_cast<int>(layerTextures_.size()); ++i) UploadLayer(i);
  DrawTextureWindow();
  DrawPreview();
}

void TextureViews::SetShown(bool shown) {
  ShowViews({textureWindow_.get(), previewWindow_.get()}, shown);
  if (shown) DrawTextureWindow();
}

void TextureViews::ShowLayer(int layer) {
  if (layer < 0 || layer >= static_cast<int>(layerTextures_.size())) return;
  previewWindow_->ShowTexture(layerTextures_[layer].get(), layer);
  textureWindow_->setSelectedLayer(layer);
  previewWindow_->Redraw();
}

bool TextureViews::ShowLayerContent(const Layer& content, int layer, const QString& note) {
  // Goes into the preview texture, so the next DrawPreview overwrites it.
  qgen::UploadLayer(previewTexture_, content);
  previewWindow_->ShowTexture(nullptr, -1, note);
  if (textureWindow_->selectedLayer() != layer) textureWindow_->setSelectedLayer(layer);
  return previewWindow_->Redraw();
}

void TextureViews::SchedulePreview(std::function<void()> preview) {
  // Replaces any preview not yet run.
  scheduled_ = std::move(preview);
  QueueScheduled();
}

void TextureViews::QueueScheduled() {
  // runQueued_ keeps at most one zero-delay call waiting. A wait for a frame defers the run to
  // FrameShown.
  if (!scheduled_ || awaitingFrame_ || runQueued_) return;
  runQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    runQueued_ = false;
    RunScheduled();
  });
}

// A preview that drew asks for a frame; the next one waits until that frame
// is on screen (or a moment, when no frame comes because the window is
// covered or hidden).
void TextureViews::RunScheduled() {
  if (!scheduled_ || awaitingFrame_) return;
  // Cleared before running, so a preview that schedules another keeps it.
  const std::function<void()> preview = std::move(scheduled_);
  scheduled_ = nullptr;
  const uint64_t before = previewTexture_.revision();
  preview();
  // Waits only when the preview texture changed and a frame can come. Otherwise the next preview
  // may run at once.
  if (previewTexture_.revision() != before && previewWindow_->hasDevice()) {
    awaitingFrame_ = true;
    frameWait_.start(100);
  }
}

void TextureViews::FrameShown() {
  // Whichever comes first, the swapped frame or the 100 ms timeout, ends the wait and queues the
  // next preview.
  frameWait_.stop();
  awaitingFrame_ = false;
  QueueScheduled();
}

// No scene is set, and Draw stays the empty default.
ObjectWindow::ObjectWindow() : EngineWindow(QStringLiteral("object window"), 512, 512, QPoint(0, 0)) {}

}  // namespace qgen
