// Every program we keep (the examples, the hostile programs and the seeded
// random corpus) replays to the layers it replayed to when its digest was
// written: a change that moves one pixel of one layer fails here, whatever
// the change was meant to do. After a change that is meant to move pixels
// (there should be none: programs are products), rewrite the list with
//   QGEN_WRITE_DIGESTS=1 build/tests/engine_tests --gtest_filter='LayerDigests.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "program/project.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

const std::filesystem::path kSource = QGEN_SOURCE_DIR;
const std::filesystem::path kDigestFile = kSource / "tests/data/layer_digests.txt";

// FNV-1a over every plane of every layer, in layer and channel order.
uint64_t LayersDigest(const Engine& engine) {
  uint64_t h = 14695981039346656037ull;
  const LayerSet& layers = engine.layers;
  const size_t size = static_cast<size_t>(layers.width()) * layers.height();
  for (int n = 0; n < layers.layerCount(); ++n)
    for (int c = 0; c < 4; ++c) {
      const uint8_t* p = layers.plane(n, c);
      for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
  return h;
}

std::vector<std::filesystem::path> KeptPrograms() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"examples", "tests/data/hostile", "tests/data/golden"})
    for (const auto& entry : std::filesystem::directory_iterator(kSource / dir))
      if (entry.path().extension() == ".bin")
        files.push_back(std::filesystem::relative(entry.path(), kSource));
  std::sort(files.begin(), files.end());
  return files;
}

std::string Hex(uint64_t v) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
  return buffer;
}

TEST(LayerDigests, EveryKeptProgramReplaysToTheLayersItAlwaysHas) {
  std::map<std::string, std::string> actual;
  auto engine = test::NewEngine();
  Project project(*engine);
  for (const auto& file : KeptPrograms()) {
    const std::vector<uint8_t> program = test::ReadBytes(kSource / file);
    if (program.empty()) {
      project.New();
    } else {
      project.Load(program);
    }
    actual[file.string()] = Hex(LayersDigest(*engine));
  }
  ASSERT_GE(actual.size(), 40u) << "the corpus went missing";

  if (std::getenv("QGEN_WRITE_DIGESTS")) {
    std::ofstream out(kDigestFile);
    for (const auto& [file, digest] : actual) out << file << ' ' << digest << '\n';
    GTEST_SKIP() << "wrote " << kDigestFile;
  }

  std::map<std::string, std::string> expected;
  std::ifstream in(kDigestFile);
  ASSERT_TRUE(in) << "no " << kDigestFile;
  std::string file, digest;
  while (in >> file >> digest) expected[file] = digest;
  for (const auto& [name, value] : actual) {
    const auto it = expected.find(name);
    if (it == expected.end())
      ADD_FAILURE() << name << " has no digest: write the list again (see the top of this file)";
    else
      EXPECT_EQ(value, it->second) << name << " replays to other layers than it did";
  }
  for (const auto& [name, value] : expected)
    EXPECT_TRUE(actual.count(name)) << name << " is listed but missing";
}

}  // namespace
}  // namespace qgen
