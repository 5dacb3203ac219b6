#pragma once

// The texture operations in their plain form: straight loops over the
// arithmetic each operation is defined by, with no vector code, no threads
// and no tables beyond the sine and cosine ones. They replay a program to the
// same bytes as the engine's fast forms, which the tests hold against them,
// and they are small enough for a compact player: they depend on nothing
// else in the engine, throw nothing and allocate nothing once the layers
// exist.
#include <cstddef>
#include <cstdint>

namespace qgen::plain {

inline constexpr int kLayerCount = 64;  // layers 0..63, the ones records name
inline constexpr int kScratch = kLayerCount;  // the temporary layer of one operation
inline constexpr int kMaxPoints = 4 * 255;

// The layers and everything the operations need besides: one scratch layer,
// the column sums of the box blur, the points of create/cells and the
// histogram of the median.
struct PlainLayers {
  int32_t width = 0;  // powers of two
  int32_t height = 0;
  size_t planeSize = 0;
  float sine[256];
  float cosine[256];
  uint8_t* pixels = nullptr;  // layers 0..64, each its planes R, G, B, A
  int32_t* sums = nullptr;    // one per column
  int32_t pointX[kMaxPoints];
  int32_t pointY[kMaxPoints];
  int32_t histogram[256];

  uint8_t* plane(int layer, int channel) {
    return pixels + static_cast<size_t>(layer * 4 + channel) * planeSize;
  }
};

// Allocates zeroed layers of width x height (65 layers of four planes, 16.25
// MiB at 256 x 256) and fills the tables; false, with nothing held, when
// memory runs out.
bool CreatePlainLayers(PlainLayers& s, int32_t width, int32_t height);
void ReleasePlainLayers(PlainLayers& s);

// Runs the record of opcode 1..23 whose operand bytes, as the stream holds
// them (16-bit values high byte first), follow the opcode. A record of
// another opcode, or one whose layer or channel operands name no layer or
// channel, does nothing; returns whether it ran.
bool ExecutePlain(PlainLayers& s, uint8_t opcode, const uint8_t* operands);
// Whether the layer and channel operands of a record of opcode 1..23 name
// layers and channels that exist: the records ExecutePlain runs.
bool OperandsInRange(uint8_t opcode, const uint8_t* operands);

// The operations, with the operands of their records.
void GenerateEnvirotment(PlainLayers& s, int layer, int mask, int size);
void GenerateSub(PlainLayers& s, int layer, int mask, int latticeSize, int seed);
void GenerateSine(PlainLayers& s, int layer, int mask, int periodsX, int periodsY);
void ClearLayer(PlainLayers& s, int layer);
void GeneratePerlin(PlainLayers& s, int layer, int mask, int octaves, int multiplier, int seed);
void GenerateCells(PlainLayers& s, int layer, int mask, int points, int strength, int seed);

void DistortSine(PlainLayers& s, int layer, int amplitudeX, int amplitudeY, int periodX, int periodY);
void DistortOffset(PlainLayers& s, int layer, int offsetX, int offsetY);
void DistortTwirl(PlainLayers& s, int layer, int radius, int angle);
void DistortMap(PlainLayers& s, int layer, int mapX, int strengthX, int mapY, int strengthY,
                int mapChannels);

enum class Combine { Mul, Add, Copy };
void CombineChannels(PlainLayers& s, Combine how, int destination, int source, int pairMask);
void ShadeLayer(PlainLayers& s, int destination, int source, int channel);

void ColorSinus(PlainLayers& s, int layer, int mask, int period);
void ColorScale(PlainLayers& s, int layer, int mask, int low, int high);
void ColorEmboss(PlainLayers& s, int layer, int emboss);
void ColorHsv(PlainLayers& s, int layer, int hue, int saturation);
void ColorMapHsv(PlainLayers& s, int layer, int hueLayer, int hueChannel, int satLayer,
                 int satChannel);
void ColorizeLayer(PlainLayers& s, int layer, int channel, const uint8_t colours[6]);

void BlurNormal(PlainLayers& s, int layer, int mask, int radius, int iterations);
void BlurMedian(PlainLayers& s, int layer, int mask, int radius, int iterations);
void BlurDirect(PlainLayers& s, int layer, int mask, int source, int distanceAndChannel);

// Shared by the operations.
float LatticeHash(int32_t x, int32_t y, int32_t seed);
int SampleWrapped(const PlainLayers& s, const uint8_t* plane, float x, float y);
inline constexpr float kInv255 = 0.003921568859368563f;

}  // namespace qgen::plain
