#pragma once

// The operations written the plain way, loop for loop as their definitions
// read. The engine's faster versions must give exactly these bytes; the
// differential tests compare the two on random layers and operands, and the
// benchmarks time them side by side.
#include <cstdint>

#include "engine/layer_set.h"

namespace qgen::reference {

void GenerateSub(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t latticeSize, uint8_t seed);
void GeneratePerlin(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t octaves, uint8_t multiplier,
                    uint8_t seed);
void GenerateCells(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t points, uint8_t strength,
                   uint8_t seed);

void DistortSine(LayerSet& s, uint8_t layer, uint8_t amplitudeX, uint8_t amplitudeY,
                 uint8_t okresX, uint8_t okresY);
void DistortTwirl(LayerSet& s, uint8_t layer, uint8_t radius, uint8_t angle);
void DistortMap(LayerSet& s, uint8_t layer, uint8_t mapX, uint8_t strengthX, uint8_t mapY,
                uint8_t strengthY, uint8_t mapChannels);

void MulChannels(LayerSet& s, uint8_t destination, uint8_t source, uint8_t pairMask);
void AddChannels(LayerSet& s, uint8_t destination, uint8_t source, uint8_t pairMask);
void ShadeLayer(LayerSet& s, uint8_t destination, uint8_t source, uint8_t channel);

void ColorSinus(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t okres);
void ColorScale(LayerSet& s, uint8_t layer, uint8_t mask, int16_t low, int16_t high);
void ColorEmboss(LayerSet& s, uint8_t layer, uint8_t emboss);
void ColorizeLayer(LayerSet& s, uint8_t layer, uint8_t channel, uint8_t r1, uint8_t g1,
                   uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);
void ColorHsv(LayerSet& s, uint8_t layer, uint8_t hue, uint8_t saturation);
void ColorMapHsv(LayerSet& s, uint8_t layer, uint8_t hueLayer, uint8_t hueChannel,
                 uint8_t satLayer, uint8_t satChannel);

void BlurNormal(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations);
void BlurMedian(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations);
void BlurDirect(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t source,
                uint8_t distanceAndChannel);

}  // namespace qgen::reference
