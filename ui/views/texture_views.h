#pragma once

#include <QObject>
#include <array>
#include <memory>

#include "render/camera.h"
#include "ui/views/engine_window.h"
#include "render/geometry.h"
#include "render/layer_texture.h"

namespace qgen {

class LayerSet;

// "okno textur": all 64 layers as an 8 x 8 wall under a camera that the
// arrow keys and keypad plus/minus move.
class TextureWindow : public EngineWindow {
  Q_OBJECT
 public:
  TextureWindow(Camera& camera, const VertexArray* vertices, const IndexArray* indices,
                std::vector<const LayerTexture*> textures);

  const HeldKeys& heldKeys() const { return held_; }

 protected:
  void Draw() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  Camera& camera_;
  HeldKeys held_;
};

// "podglad": layer 63, the scratch layer of the live preview, filling the
// window.
class PreviewWindow : public EngineWindow {
  Q_OBJECT
 public:
  PreviewWindow(const VertexArray* vertices, const IndexArray* indices, const LayerTexture* texture);

 protected:
  void Draw() override;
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
  // next frame on. Other numbers name no texture and are ignored.
  void UploadLayer(int layer);
  // Redraws the wall; false when the texture window has no device yet.
  bool DrawTextureWindow();
  // Copies layer 63 into the preview texture and redraws the preview; false
  // when the preview window has no device yet.
  bool DrawPreview();
  // Every layer into its texture, then both views redrawn.
  void RefreshAll();
  // Shows or hides both views, leaving the keyboard focus where it is.
  void SetShown(bool shown);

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

 private:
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
};

// "object window": the object generator's view. It draws nothing yet.
class ObjectWindow : public EngineWindow {
  Q_OBJECT
 public:
  ObjectWindow();
};

}  // namespace qgen
