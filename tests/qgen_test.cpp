/*
 * Runs the qgen binary end to end through the shell and checks what it prints and writes.
 * RunCommand sends stdout and stderr to files in the test's TempDir and reads them back, and Qgen
 * points it at the qgen binary. Program joins encoded records into the bytes of a program file.
 * The tests cover rendering to Targa and PNG, layer selection, the QGEN_VECTOR_LEVEL setting, the
 * dump listing, error exits and help. The last test checks that the committed example programs
 * match what the example builder writes.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>

#include "program/opcodes.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

using enum Opcode;

// exitCode is the process's exit status, or -1 when it did not exit normally, for example when a
// signal killed it.
struct RunResult {
  int exitCode;
  std::string out;
  std::string err;
};

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The arguments reach the shell as they stand, so they split on spaces and may begin with an
// environment assignment, as the vector-level test uses. Each call overwrites the same two output
// files, so the result must be read before the next call.
RunResult RunCommand(const std::string& binary, const std::string& args, const test::TempDir& dir) {
  const auto out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string command = binary + " " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

RunResult Qgen(const std::string& args, const test::TempDir& dir) { return RunCommand(QGEN_BINARY, args, dir); }

// Records are encoded in the order given and placed end to end; an empty list gives an empty
// program.
std::vector<uint8_t> Program(std::initializer_list<Record> records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) {
    auto b = EncodeRecord(r);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

// Two renders of the same program into different directories must match byte for byte; a third
// render checks that --layers writes only the chosen files.
TEST(Qgen, RenderIsRepeatableAndWritesTheChosenLayers) {
  test::TempDir dir;
  const std::string program = std::string(QGEN_EXAMPLES_DIR) + "/showcase.bin";
  const RunResult first = Qgen("render " + program + " -o " + (dir / "a").string(), dir);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("41 bytes, 9 records"), std::string::npos) << first.out;
  ASSERT_EQ(Qgen("render " + program + " -o " + (dir / "b").string(), dir).exitCode, 0);
  // Every one of the 64 layers is checked: 18 header bytes plus 256 × 256 pixels × 4 bytes =
  // 262144 pixel bytes.
  for (int n = 0; n < 64; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "layer%02d.tga", n);
    const auto a = test::ReadBytes(dir / "a" / name);
    ASSERT_EQ(a.size(), 18u + 262144u) << name;
    ASSERT_EQ(a, test::ReadBytes(dir / "b" / name)) << name;
  }

  // "0,5,10-12" names five layers, with 10-12 counted inclusively; comparing the whole directory
  // listing also proves that no other layer file was written.
  ASSERT_EQ(Qgen("render " + program + " -o " + (dir / "c").string() + " --layers 0,5,10-12", dir).exitCode, 0);
  std::set<std::string> written;
  for (auto& entry : std::filesystem::directory_iterator(dir / "c")) written.insert(entry.path().filename());
  EXPECT_EQ(written, (std::set<std::string>{"layer00.tga", "layer05.tga", "layer10.tga",
                                            "layer11.tga", "layer12.tga"}));
}

TEST(Qgen, PngFilesHoldTheTargaFilesPixels) {
  test::TempDir dir;
  const std::string program = std::string(QGEN_EXAMPLES_DIR) + "/noise.bin";
  ASSERT_EQ(Qgen("render " + program + " -o " + (dir / "tga").string() + " --layers 2,4", dir).exitCode, 0);
  const RunResult png = Qgen("render " + program + " -o " + (dir / "png").string() + " --layers 2,4 --format png", dir);
  ASSERT_EQ(png.exitCode, 0) << png.err;
  for (const char* layer : {"layer02", "layer04"}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Uses libpng's simplified API; asking for PNG_FORMAT_RGBA gives 4 bytes per pixel, matching
    // the Targa pixel data.
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "png" / (std::string(layer) + ".png")).c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    const std::vector<uint8_t> tga = test::ReadBytes(dir / "tga" / (std::string(layer) + ".tga"));
    // Equal sizes mean the Targa file is its 18-byte header followed by exactly as many pixel
    // bytes as the PNG decodes to.
    ASSERT_EQ(tga.size(), 18 + rgba.size());
    // Both start with the layer's row 0: the PNG shows it at the top, as the
    // generator's views do; the Targa file's lower-left origin shows it at
    // the bottom.
    for (size_t row = 0; row < 256; ++row)
      for (size_t x = 0; x < 256; ++x) {
        const uint8_t* p = &rgba[(row * 256 + x) * 4];
        const uint8_t* t = &tga[18 + (row * 256 + x) * 4];
        // The Targa pixels are stored blue, green, red, alpha, so bytes 0 and 2 swap against the
        // PNG's RGBA.
        ASSERT_TRUE(p[0] == t[2] && p[1] == t[1] && p[2] == t[0] && p[3] == t[3]) << layer << " " << x << "," << row;
      }
  }
  // A format other than the ones rendered above must give a failing exit.
  EXPECT_NE(Qgen("render " + program + " -o " + (dir / "x").string() + " --format jpg", dir).exitCode, 0);
}

// QGEN_VECTOR_LEVEL lowers the vector level without changing a byte; a
// value it does not know is reported once and ignored.
TEST(Qgen, VectorLevelSettingChangesNoPixel) {
  test::TempDir dir;
  // Builds a blurs/median record for the given layer, mask, matrix and iteration count.
  auto median = [](int layer, int mask, int matrix, int iterations) {
    return MakeRecord(BlursMedian, {{"layer", layer}, {"mask", mask}, {"matrix", matrix}, {"iterations", iterations}});
  };
  // Perlin noise on layer 0 and cells on layer 1, then median blurs with several matrix sizes, so
  // that each vector path has real work to do.
  test::WriteBytes(
      dir / "p.bin",
      Program({MakeRecord(CreatePerlin, {{"layer", 0}, {"mask", 15}, {"octaves", 6}, {"multiplier", 160}, {"seed", 3}}),
               MakeRecord(CreateCells, {{"layer", 1}, {"mask", 15}, {"points", 40}, {"strength", 200}, {"seed", 7}}),
               median(0, 15, 2, 2), median(1, 15, 12, 1), median(1, 6, 100, 1)}));
  const std::string args = "render " + (dir / "p.bin").string() + " --layers 0,1 -o ";
  const RunResult plain = Qgen(args + (dir / "default").string(), dir);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // avx1024 is the only setting this test treats as unknown; the others must run silently.
  for (const char* setting : {"sse2", "avx2", "avx512", "avx1024"}) {
    const std::string out = (dir / setting).string();
    const RunResult r = RunCommand(std::string("QGEN_VECTOR_LEVEL=") + setting + " " + QGEN_BINARY, args + out, dir);
    ASSERT_EQ(r.exitCode, 0) << setting << ": " << r.err;
    const bool known = std::string(setting) != "avx1024";
    size_t mentions = 0;
    // Counts every place the variable's name appears in stderr, so a warning printed twice fails
    // the check below.
    for (size_t at = r.err.find("QGEN_VECTOR_LEVEL"); at != std::string::npos; at = r.err.find("QGEN_VECTOR_LEVEL", at + 1))
      ++mentions;
    EXPECT_EQ(mentions, known ? 0u : 1u) << setting << ": " << r.err;
    // Every setting, known or not, must give the same bytes as the run with no setting.
    for (const char* name : {"layer00.tga", "layer01.tga"})
      EXPECT_EQ(test::ReadBytes(dir / setting / name), test::ReadBytes(dir / "default" / name)) << setting << " " << name;
  }
}

// One zeroed record per opcode, then an unknown byte and a record cut short, so the dump must name
// every opcode and report both faults.
TEST(Qgen, DumpNamesEveryOpcodeAndMarksCutAndUnknownRecords) {
  test::TempDir dir;
  std::vector<uint8_t> bytes;
  for (const OpcodeInfo& info : Opcodes()) {
    Record zeros;  // every operand 0, the text empty
    zeros.opcode = info.opcode;
    auto b = EncodeRecord(zeros);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  // The test expects 200 to be listed as an unknown byte.
  bytes.push_back(200);
  bytes.push_back(6);  // create/cells with five of its six bytes missing
  test::WriteBytes(dir / "all.bin", bytes);
  const RunResult r = Qgen("dump " + (dir / "all.bin").string(), dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // 28 lines means one per opcode, then the unknown byte at index 26 and the cut record at 27; so
  // Opcodes() must hold 26 entries.
  ASSERT_EQ(all.size(), 28u) << r.out;
  for (size_t i = 0; i < Opcodes().size(); ++i)
    EXPECT_NE(all[i].find(std::string("  ") + std::string(Opcodes()[i].name) + "  "), std::string::npos) << all[i];
  EXPECT_NE(all[26].find("unknown  byte=200"), std::string::npos) << all[26];
  EXPECT_NE(all[27].find("create/cells"), std::string::npos);
  EXPECT_NE(all[27].find("cut short: 1 of 6 bytes"), std::string::npos) << all[27];
}

TEST(Qgen, DumpShowsOperandsByName) {
  test::TempDir dir;
  test::WriteBytes(dir / "p.bin", Program({MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 1},
                                                                    {"strength", 8}, {"seed", 0}}),
                                           MakeRecord(ColorScale, {{"layer", 1}, {"mask", 3}, {"low", -5000},
                                                                   {"high", 5000}}),
                                           MakeRecord(CreateText, {{"layer", 2}, {"mask", 1},
                                                                   {"text", "Hi\r\n\"x\""}, {"size", 32},
                                                                   {"font", 3}})}));
  const RunResult r = Qgen("dump " + (dir / "p.bin").string(), dir);
  // The offsets show the cells record takes 6 bytes and the scale record 7. Text operands appear
  // quoted, with carriage return, line feed and quotes written as backslash escapes.
  EXPECT_EQ(r.out,
            "000000  create/cells  layer=0 mask=15 points=1 strength=8 seed=0\n"
            "000006  color/scale  layer=1 mask=3 low=-5000 high=5000\n"
            "000013  create/text  layer=2 mask=1 text=\"Hi\\r\\n\\\"x\\\"\" size=32 font=3\n");
}

TEST(Qgen, BadInputGetsAClearMessageAndAFailingExit) {
  test::TempDir dir;
  test::WriteBytes(dir / "p.bin", test::Encoded(CreateClear, {{"layer", 0}, {"mask", 15}}));
  // Each row gives the arguments, and a piece of text that stderr must contain when the exit
  // fails.
  struct Row { const char* name; std::string args; const char* says; };
  const Row rows[] = {
      {"no command", "", "no command"},
      {"unknown command", "play x.bin", "unknown command"},
      {"missing program", "dump " + (dir / "none.bin").string(), "No such file or directory"},
      {"directory as program", "render " + dir.path().string() + " -o " + (dir / "o").string(), "directory"},
      {"no output directory", "render " + (dir / "p.bin").string(), "-o DIR"},
      {"bad layer list", "render " + (dir / "p.bin").string() + " -o " + (dir / "o").string() + " --layers 3-70", "bad layer selection"},
      {"output is a file", "render " + (dir / "p.bin").string() + " -o " + (dir / "p.bin").string(), "p.bin"},
  };
  for (const Row& row : rows) {
    const RunResult r = Qgen(row.args, dir);
    EXPECT_NE(r.exitCode, 0) << row.name;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << row.name << ": " << r.err;
  }
  // Help is the one case here that must succeed, and it prints its usage to stdout.
  const RunResult help = Qgen("--help", dir);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("qgen render"), std::string::npos);
}

// Regenerates the example programs into a temporary directory and compares each .bin file with the
// committed copy of the same name.
TEST(Examples, CommittedProgramsAreWhatTheBuilderWrites) {
  test::TempDir dir;
  const RunResult r = RunCommand(MAKE_EXAMPLES_BINARY, dir.path().string(), dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int count = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".bin") continue;
    ++count;
    EXPECT_EQ(test::ReadBytes(entry.path()),
              test::ReadBytes(std::filesystem::path(QGEN_EXAMPLES_DIR) / entry.path().filename()))
        << entry.path().filename() << " is out of date: run build/make_examples examples";
  }
  // Guards against the builder writing nothing, which would let the loop pass without comparing
  // anything.
  EXPECT_GE(count, 2);
}

}  // namespace
}  // namespace qgen
