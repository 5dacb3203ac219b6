#include "ui/views/texture_views.h"

#include <QKeyEvent>
#include <optional>

#include "engine/layer_set.h"

namespace qgen {
namespace {

std::optional<CameraKey> CameraKeyOf(const QKeyEvent& event) {
  switch (event.key()) {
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

}  // namespace

TextureWindow::TextureWindow(Camera& camera, const VertexArray* vertices, const IndexArray* indices,
                             std::vector<const LayerTexture*> textures)
    : EngineWindow(QStringLiteral("okno textur"), 512, 512, QPoint(0, 0)), camera_(camera) {
  setFocusPolicy(Qt::StrongFocus);
  setScene(vertices, indices, std::move(textures));
}

void TextureWindow::Draw() {
  const float aspect = static_cast<float>(requestedWidth()) / static_cast<float>(requestedHeight());
  DrawTexturedSquares(camera_.view() * Camera::projection(aspect));
}

// Every key-down, the keyboard's repeats included, moves the camera one step
// for each camera key held at that moment.
void TextureWindow::keyPressEvent(QKeyEvent* event) {
  if (const auto key = CameraKeyOf(*event)) held_.press(*key);
  StepCamera(camera_, held_);
  Redraw();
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

PreviewWindow::PreviewWindow(const VertexArray* vertices, const IndexArray* indices,
                             const LayerTexture* texture)
    : EngineWindow(QStringLiteral("podglad"), 256, 256, QPoint(512, 0)) {
  setScene(vertices, indices, {texture});
}

void PreviewWindow::Draw() { DrawTexturedSquares(PreviewView() * PreviewProjection()); }

TextureViews::TextureViews(const LayerSet& layers)
    : layers_(layers), previewTexture_(layers.width(), layers.height()) {
  BuildPreviewQuad(previewVertices_, previewIndices_);
  previewWindow_ = std::make_unique<PreviewWindow>(&previewVertices_, &previewIndices_, &previewTexture_);

  BuildWall(wallVertices_, wallIndices_);
  std::vector<const LayerTexture*> textures;
  for (auto& texture : layerTextures_) {
    texture = std::make_unique<LayerTexture>(layers.width(), layers.height());
    textures.push_back(texture.get());
  }
  textureWindow_ = std::make_unique<TextureWindow>(camera_, &wallVertices_, &wallIndices_, textures);

  connect(previewWindow_.get(), &EngineWindow::closed, this, &TextureViews::closed);
  connect(textureWindow_.get(), &EngineWindow::closed, this, &TextureViews::closed);
}

TextureViews::~TextureViews() = default;

void TextureViews::UploadLayer(int layer) {
  if (layer < 0 || layer >= static_cast<int>(layerTextures_.size())) return;
  qgen::UploadLayer(*layerTextures_[layer], layers_, layer);
}

bool TextureViews::DrawTextureWindow() { return textureWindow_->Redraw(); }

bool TextureViews::DrawPreview() {
  qgen::UploadLayer(previewTexture_, layers_, LayerSet::kScratchLayer);
  return previewWindow_->Redraw();
}

void TextureViews::RefreshAll() {
  for (int i = 0; i < static_cast<int>(layerTextures_.size()); ++i) UploadLayer(i);
  DrawTextureWindow();
  DrawPreview();
}

void TextureViews::SetShown(bool shown) {
  ShowViews({textureWindow_.get(), previewWindow_.get()}, shown);
  if (shown) DrawTextureWindow();
}

ObjectWindow::ObjectWindow() : EngineWindow(QStringLiteral("object window"), 512, 512, QPoint(0, 0)) {}

}  // namespace qgen
