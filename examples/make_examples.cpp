// Writes the example programs of examples/ with the same record builders the
// pages and the player use. Run: make_examples DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "program/file_io.h"
#include "program/opcodes.h"

namespace {

using qgen::MakeRecord;

struct Example {
  const char* file;
  std::vector<qgen::Record> records;
};

std::vector<Example> Examples() {
  return {
      {"showcase.bin",
       {
           MakeRecord(1, {0, 15, 255}),       // light spot, all channels
           MakeRecord(2, {1, 15, 8, 3}),      // plasma on an 8 x 8 lattice
           MakeRecord(3, {2, 7, 4, 2}),       // crossed sines in R, G, B
           MakeRecord(1, {2, 8, 180}),        // with a smaller spot in A
           MakeRecord(2, {3, 1, 4, 10}),      // red plasma
           MakeRecord(2, {3, 2, 16, 11}),     // green plasma
           MakeRecord(2, {3, 4, 32, 12}),     // blue plasma
           MakeRecord(3, {4, 15, 1, 0}),
           MakeRecord(4, {4, 0}),             // and cleared again
       }},
      {"plasma.bin",
       {
           MakeRecord(2, {0, 1, 2, 0}),
           MakeRecord(2, {0, 2, 4, 1}),
           MakeRecord(2, {0, 4, 8, 2}),
           MakeRecord(1, {0, 8, 255}),
       }},
      {"noise.bin",
       {
           MakeRecord(5, {0, 15, 8, 140, 1}),                   // clouds in every channel
           MakeRecord(6, {1, 15, 8, 20, 5}),                    // cells
           MakeRecord(13, {2, 0, 0xFF}),                        // clouds ...
           MakeRecord(21, {2, 0, 20, 30, 90, 250, 210, 120}),   // ... dark blue to warm yellow
           MakeRecord(14, {2, 1, 0}),                           // darkened at the cell points
           MakeRecord(18, {2, 20, 160}),                        // turned a little, more saturated
           MakeRecord(13, {3, 0, 0xFF}),
           MakeRecord(17, {3, 200}),                            // relief of the clouds
           MakeRecord(14, {2, 3, 0}),                           // lights the colours
           MakeRecord(13, {4, 1, 0xFF}),
           MakeRecord(15, {4, 7, 3}),                           // rings around the cells
           MakeRecord(16, {4, 2, -2000, 3000}),                 // harder green
           MakeRecord(11, {4, 0, 0x77}),                        // times the clouds
           MakeRecord(12, {4, 0, 0x44}),                        // plus the clouds in blue
           MakeRecord(19, {4, 0, 0, 1, 0}),                     // hue from clouds, saturation from cells
       }},
      {"distort.bin",
       {
           MakeRecord(2, {0, 15, 8, 21}),                   // plasma to bend
           MakeRecord(7, {0, 20, 20, 3, 2}),                // sine waves across it
           MakeRecord(9, {0, 230, 70}),                     // a twirl in the middle
           MakeRecord(26, {1, 15, 44, 1}, "quasmir\r\ngen"),  // two centred lines
           MakeRecord(20, {1, 8, 2, 1}),                    // soft alpha, radius 2
           MakeRecord(2, {2, 3, 4, 5}),                     // a map for the displacement
           MakeRecord(26, {3, 15, 60, 0}, "Ala\r\nma kota"),
           MakeRecord(10, {3, 2, 60, 2, 60, 0x10}),         // text pushed around by it
           MakeRecord(8, {0, 128, 64}),                     // half a turn sideways
           MakeRecord(22, {0, 4, 1, 1}),                    // 3 x 3 median on B
           MakeRecord(23, {3, 7, 2, 6 * 4 + 0}),            // directional smear along the map
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIR\n");
    return 2;
  }
  for (const Example& example : Examples()) {
    std::vector<uint8_t> bytes;
    for (const qgen::Record& r : example.records) {
      const std::vector<uint8_t> record = qgen::EncodeRecord(r);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    const auto path = std::filesystem::path(argv[1]) / example.file;
    if (const qgen::FileResult written = qgen::WriteWholeFile(path, bytes); !written) {
      std::fprintf(stderr, "make_examples: %s\n", written.message.c_str());
      return 1;
    }
  }
  return 0;
}
