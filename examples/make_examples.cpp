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
