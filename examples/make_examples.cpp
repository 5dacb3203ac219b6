// Writes the example programs of examples/ with the same record builders the
// pages and the player use. Run: make_examples DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "examples/texture_set.h"
#include "program/file_io.h"
#include "program/opcodes.h"

namespace {

using qgen::MakeRecord;
using enum qgen::Opcode;

struct Example {
  const char* file;
  std::vector<qgen::Record> records;
};

std::vector<Example> Examples() {
  return {
      {"showcase.bin",
       {
           // light spot, all channels
           MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
           // plasma on an 8 x 8 lattice
           MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 8}, {"seed", 3}}),
           // crossed sines in R, G, B
           MakeRecord(CreateSine, {{"layer", 2}, {"mask", 7}, {"periods_x", 4}, {"periods_y", 2}}),
           // with a smaller spot in A
           MakeRecord(CreateEnvirotment, {{"layer", 2}, {"mask", 8}, {"size", 180}}),
           // red plasma
           MakeRecord(CreateSub, {{"layer", 3}, {"mask", 1}, {"lattice", 4}, {"seed", 10}}),
           // green plasma
           MakeRecord(CreateSub, {{"layer", 3}, {"mask", 2}, {"lattice", 16}, {"seed", 11}}),
           // blue plasma
           MakeRecord(CreateSub, {{"layer", 3}, {"mask", 4}, {"lattice", 32}, {"seed", 12}}),
           MakeRecord(CreateSine, {{"layer", 4}, {"mask", 15}, {"periods_x", 1}, {"periods_y", 0}}),
           // and cleared again
           MakeRecord(CreateClear, {{"layer", 4}, {"mask", 0}}),
       }},
      {"plasma.bin",
       {
           MakeRecord(CreateSub, {{"layer", 0}, {"mask", 1}, {"lattice", 2}, {"seed", 0}}),
           MakeRecord(CreateSub, {{"layer", 0}, {"mask", 2}, {"lattice", 4}, {"seed", 1}}),
           MakeRecord(CreateSub, {{"layer", 0}, {"mask", 4}, {"lattice", 8}, {"seed", 2}}),
           MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 8}, {"size", 255}}),
       }},
      {"noise.bin",
       {
           // clouds in every channel
           MakeRecord(CreatePerlin, {{"layer", 0}, {"mask", 15}, {"octaves", 8},
                                     {"multiplier", 140}, {"seed", 1}}),
           // cells
           MakeRecord(CreateCells, {{"layer", 1}, {"mask", 15}, {"points", 8}, {"strength", 20},
                                    {"seed", 5}}),
           // clouds ...
           MakeRecord(LayerCopy, {{"destination", 2}, {"source", 0}, {"pairs", 0xFF}}),
           // ... dark blue to warm yellow
           MakeRecord(ColorColorize, {{"layer", 2}, {"channel", 0}, {"r1", 20}, {"g1", 30},
                                      {"b1", 90}, {"r2", 250}, {"g2", 210}, {"b2", 120}}),
           // darkened at the cell points
           MakeRecord(LayerShade, {{"destination", 2}, {"source", 1}, {"channel", 0}}),
           // turned a little, more saturated
           MakeRecord(ColorHsv, {{"layer", 2}, {"hue", 20}, {"saturation", 160}}),
           MakeRecord(LayerCopy, {{"destination", 3}, {"source", 0}, {"pairs", 0xFF}}),
           // relief of the clouds
           MakeRecord(ColorEmboss, {{"layer", 3}, {"emboss", 200}}),
           // lights the colours
           MakeRecord(LayerShade, {{"destination", 2}, {"source", 3}, {"channel", 0}}),
           MakeRecord(LayerCopy, {{"destination", 4}, {"source", 1}, {"pairs", 0xFF}}),
           // rings around the cells
           MakeRecord(ColorSinus, {{"layer", 4}, {"mask", 7}, {"okres", 3}}),
           // harder green
           MakeRecord(ColorScale, {{"layer", 4}, {"mask", 2}, {"low", -2000}, {"high", 3000}}),
           // times the clouds
           MakeRecord(LayerMul, {{"destination", 4}, {"source", 0}, {"pairs", 0x77}}),
           // plus the clouds in blue
           MakeRecord(LayerAdd, {{"destination", 4}, {"source", 0}, {"pairs", 0x44}}),
           // hue from clouds, saturation from cells
           MakeRecord(ColorMapHsv, {{"layer", 4}, {"hue_layer", 0}, {"hue_channel", 0},
                                    {"saturation_layer", 1}, {"saturation_channel", 0}}),
       }},
      {"distort.bin",
       {
           // plasma to bend
           MakeRecord(CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 8}, {"seed", 21}}),
           // sine waves across it
           MakeRecord(DistortSine, {{"layer", 0}, {"amplitude_x", 20}, {"amplitude_y", 20},
                                    {"okres_x", 3}, {"okres_y", 2}}),
           // a twirl in the middle
           MakeRecord(DistortTwirl, {{"layer", 0}, {"radius", 230}, {"angle", 70}}),
           // two centred lines
           MakeRecord(CreateText, {{"layer", 1}, {"mask", 15}, {"text", "quasmir\r\ngen"},
                                   {"size", 44}, {"font", 1}}),
           // soft alpha, radius 2
           MakeRecord(BlursNormal, {{"layer", 1}, {"mask", 8}, {"matrix", 2}, {"iterations", 1}}),
           // a map for the displacement
           MakeRecord(CreateSub, {{"layer", 2}, {"mask", 3}, {"lattice", 4}, {"seed", 5}}),
           MakeRecord(CreateText, {{"layer", 3}, {"mask", 15}, {"text", "Ala\r\nma kota"},
                                   {"size", 60}, {"font", 0}}),
           // text pushed around by it
           MakeRecord(DistortMap, {{"layer", 3}, {"map_x", 2}, {"strength_x", 60}, {"map_y", 2},
                                   {"strength_y", 60}, {"channels", 0x10}}),
           // half a turn sideways
           MakeRecord(DistortOffset, {{"layer", 0}, {"offset_x", 128}, {"offset_y", 64}}),
           // 3 x 3 median on B
           MakeRecord(BlursMedian, {{"layer", 0}, {"mask", 4}, {"matrix", 1}, {"iterations", 1}}),
           // directional smear along the map
           MakeRecord(BlursDirect, {{"layer", 3}, {"mask", 7}, {"source", 2},
                                    {"distance_channel", 6 * 4 + 0}}),
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIR\n");
    return 2;
  }
  const auto write = [&](const char* file, const std::vector<uint8_t>& bytes) {
    const auto path = std::filesystem::path(argv[1]) / file;
    const qgen::FileResult written = qgen::WriteWholeFile(path, bytes);
    if (!written) std::fprintf(stderr, "make_examples: %s\n", written.message.c_str());
    return bool(written);
  };
  for (const Example& example : Examples()) {
    std::vector<uint8_t> bytes;
    for (const qgen::Record& r : example.records) {
      const std::vector<uint8_t> record = qgen::EncodeRecord(r);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    if (!write(example.file, bytes)) return 1;
  }
  // A whole texture set, as productions use them.
  return write("texture_set.bin", qgen::RealisticTextureSet(1)) ? 0 : 1;
}
