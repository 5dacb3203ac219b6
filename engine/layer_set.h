#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qgen {

// Channel numbers name the planes of a layer.
enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

// Single-precision 1/255, used by every operation that scales a byte to 0..1.
inline constexpr float kInv255 = 0.003921568859368563f;

// One image: four separate byte planes R, G, B, A of width x height bytes,
// row 0 first. A new plane is all zero (black, fully transparent).
struct Layer {
  int32_t width = 0;
  int32_t height = 0;
  std::array<std::unique_ptr<uint8_t[]>, 4> planes;

  uint8_t* plane(int channel) { return planes[channel].get(); }
  const uint8_t* plane(int channel) const { return planes[channel].get(); }
};

// Allocates and zeroes the four planes; ends the process ("tex_gen memory")
// when memory runs out.
void AllocateLayer(Layer& layer, int32_t width, int32_t height);
void ReleaseLayer(Layer& layer);

// True when bit `channel` of a ChannelMask is set.
inline bool HasChannel(uint8_t mask, int channel) { return (mask >> channel) & 1; }

// The 64 layers of the texture engine and the operations on them. Operation
// arguments are the record's operand bytes; callers (replay, pages) check
// layer and channel operands before calling, so the operations index the
// layers directly.
class LayerSet {
 public:
  static constexpr int kLayerCount = 64;
  static constexpr int kScratchLayer = 63;

  void initialise(uint8_t lastLayer, int32_t width, int32_t height);
  void release();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t widthShift() const { return widthShift_; }
  int32_t layerCount() const { return lastLayer_ + 1; }
  bool isLayer(int n) const { return n >= 0 && n <= lastLayer_; }

  Layer& layer(int n) { return layers_[n]; }
  const Layer& layer(int n) const { return layers_[n]; }
  uint8_t* plane(int n, int channel) { return layers_[n].plane(channel); }
  const uint8_t* plane(int n, int channel) const { return layers_[n].plane(channel); }

  // A replay that can be stopped lends its stop flag here while it runs.
  // Operations of many passes look at it between passes and end early once
  // it is set, leaving their layer part-way: the replay that set it throws
  // the result away.
  void setStopFlag(const std::atomic<bool>* flag) { stop_ = flag; }
  bool stopRequested() const { return stop_ && stop_->load(std::memory_order_relaxed); }

  // Memory of one layer's size that an operation may use while it runs, in
  // place of a temporary layer: as four planes, or as one layer's pixels
  // interleaved (engine/interleave.h). Allocated with the layers, so that
  // operations allocate nothing; what is in it is whatever the last
  // operation left there. The pixels have one more word after them.
  uint8_t* scratchPlane(int channel) {
    return reinterpret_cast<uint8_t*>(scratch_.get()) + static_cast<size_t>(channel) * width_ * height_;
  }
  uint32_t* scratchPixels() { return scratch_.get(); }

  const std::array<float, 256>& sine() const { return sine_; }
  const std::array<float, 256>& cosine() const { return cosine_; }

  // Bilinear sample of one plane at a fractional position, wrapping at the
  // edges; the result is truncated and clamped to 0..255.
  int SampleWrapped(const Layer& layer, int channel, float x, float y) const;

  // create/*
  void GenerateEnvirotment(uint8_t layer, uint8_t mask, uint8_t size);
  void GenerateSub(uint8_t layer, uint8_t mask, uint8_t latticeSize, uint8_t seed);
  void GenerateSine(uint8_t layer, uint8_t mask, uint8_t periodsX, uint8_t periodsY);
  void ClearLayer(uint8_t layer, uint8_t mask);
  // Every plane of every layer to 0, the planes shared between the threads.
  void ClearAllLayers();
  void GeneratePerlin(uint8_t layer, uint8_t mask, uint8_t octaves, uint8_t multiplier, uint8_t seed);
  void GenerateCells(uint8_t layer, uint8_t mask, uint8_t points, uint8_t strength, uint8_t seed);
  void RenderText(uint8_t layer, uint8_t mask, std::string_view text, uint8_t size, uint8_t font);

  // distort/*
  void DistortSine(uint8_t layer, uint8_t amplitudeX, uint8_t amplitudeY, uint8_t periodX, uint8_t periodY);
  void DistortOffset(uint8_t layer, uint8_t offsetX, uint8_t offsetY);
  void DistortTwirl(uint8_t layer, uint8_t radius, uint8_t angle);
  void DistortMap(uint8_t layer, uint8_t mapX, uint8_t strengthX, uint8_t mapY, uint8_t strengthY,
                  uint8_t mapChannels);

  // layer/*
  void MulChannels(uint8_t destination, uint8_t source, uint8_t pairMask);
  void AddChannels(uint8_t destination, uint8_t source, uint8_t pairMask);
  void CopyChannels(uint8_t destination, uint8_t source, uint8_t pairMask);
  void ShadeLayer(uint8_t destination, uint8_t source, uint8_t channel);

  // color/*
  void ColorSinus(uint8_t layer, uint8_t mask, uint8_t period);
  void ColorScale(uint8_t layer, uint8_t mask, int16_t low, int16_t high);
  void ColorEmboss(uint8_t layer, uint8_t emboss);
  void ColorizeLayer(uint8_t layer, uint8_t channel, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2,
                     uint8_t g2, uint8_t b2);
  void ColorHsv(uint8_t layer, uint8_t hue, uint8_t saturation);
  void ColorMapHsv(uint8_t layer, uint8_t hueLayer, uint8_t hueChannel, uint8_t satLayer,
                   uint8_t satChannel);

  // blurs/*
  void BlurNormal(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations);
  void BlurMedian(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations);
  void BlurDirect(uint8_t layer, uint8_t mask, uint8_t source, uint8_t distanceAndChannel);

 private:
  std::array<float, 256> sine_{};
  std::array<float, 256> cosine_{};
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t lastLayer_ = -1;
  int32_t widthShift_ = 0;
  std::vector<Layer> layers_;
  std::unique_ptr<uint32_t[]> scratch_;
  const std::atomic<bool>* stop_ = nullptr;
};

// The integer lattice hash of the noise generators: a pure function of three
// integers with a value in (-1, 1]. Only the low 8 bits of the seed count.
// Inline, so that the noise loops vectorise it.
inline float LatticeHash(uint32_t x, uint32_t y, uint32_t seed) {
  // 32-bit arithmetic that wraps on overflow, done unsigned to keep it defined.
  uint32_t n = x + 57u * y + 58u * (seed & 0xFFu);
  n ^= n << 13;
  const uint32_t m = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  // m is rounded to float first (below 2^31, so as a signed number, which
  // vectorises), then scaled by 2^-30 (exact), then 1 - that is rounded
  // again. Rounding once instead changes the noise.
  return 1.0f - static_cast<float>(static_cast<int32_t>(m)) * 9.313225746154785e-10f;
}

// Whether this build renders create/text. Built without FreeType and
// fontconfig, text records are framed and replayed but draw nothing.
bool TextRenderingAvailable();

// HSV conversions shared by color/hsv and color/map_hsv.
struct Hsv {
  float h;
  float s;
  float v;
};
struct Rgb8 {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};
Hsv RgbToHsv(uint8_t r, uint8_t g, uint8_t b);
Rgb8 HsvToRgb(float h, float s, float v);

}  // namespace qgen
