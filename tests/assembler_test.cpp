/*
 * Checks the text assembler against the disassembler and against hand-written listings. Round
 * trips disassemble a byte program with Listing and require Assemble to give back identical bytes,
 * both for every stored .bin program and for random byte strings. The other tests pin down three
 * things: the exact encoding of one listing, the line number and message for each kind of mistake,
 * and the built binary's asm command, which must leave no output file when a listing fails.
 */
#include <gtest/gtest.h>

#include <random>
#include <fstream>
#include <sstream>

#include "program/assembler.h"
#include "program/disassembler.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

// Renders a program as the disassembler's text, which is the only input the round trips give to
// Assemble.
std::string Listing(const std::vector<uint8_t>& program) {
  std::ostringstream out;
  Disassemble(program, out);
  return out.str();
}

// ASSERT ends this helper at a failed assembly and reports the listing line Assemble blamed, so
// the byte comparison only runs on a successful result; `what` names the program in every message.
void ExpectRoundTrip(const std::vector<uint8_t>& program, const std::string& what) {
  const AssembleResult r = Assemble(Listing(program));
  ASSERT_TRUE(r.ok) << what << ": line " << r.line << ": " << r.error;
  EXPECT_TRUE(r.bytes == program) << what;
}

TEST(Assembler, ListingOfEveryStoredProgramAssemblesToTheSameBytes) {
  // Hostile programs are included so that the disassembler's notes for cut or odd records must
  // also assemble back; only files ending in .bin are read.
  for (const char* dir : {QGEN_EXAMPLES_DIR, HOSTILE_DIR})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".bin") ExpectRoundTrip(test::ReadBytes(entry.path()), entry.path().filename());
}

TEST(Assembler, RandomBytesRoundTrip) {
  // The fixed seed of 7 makes the 400 programs the same on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    // Lengths run from 0 to 119 bytes, so the empty program can occur; about three bytes in four
    // are then drawn from 0..27, the rest from the whole byte range.
    std::vector<uint8_t> program(random() % 120);
    // Mostly opcodes, so that records (and cut records) are common.
    for (uint8_t& b : program) b = static_cast<uint8_t>(random() % 4 ? random() % 28 : random());
    ExpectRoundTrip(program, "random program " + std::to_string(i));
  }
}

TEST(Assembler, HandWrittenListing) {
  // The listing has a '#' comment line, a blank line, leading and repeated spaces, operands out of
  // their encoded order, text escapes, a trailing ';' note, a negative and a hex value, and a raw
  // byte.
  const AssembleResult r = Assemble(
      "# a plasma, then its text\n"
      "create/sub layer=1 mask=15 lattice=8 seed=0x10\n"
      "\n"
      "  create/text  mask=1 layer=1 text=\"A\\r\\nB\\x21\" size=32 font=3   ; two lines\n"
      "color/scale layer=1 mask=3 low=-5000 high=0xFFFF\n"
      "unknown byte=200\n");
  ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
  // Worked encoding: seed=0x10 becomes 16, create/text puts layer before mask whatever the listing
  // order, "A\r\nB\x21" is preceded by 0, 5, low=-5000 is 0xEC 0x78 and high=0xFFFF is 0xFF 0xFF
  // (high byte first), and unknown byte=200 emits the single byte 200.
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{2, 1, 15, 8, 16, 26, 1, 1, 0, 5, 'A', '\r', '\n', 'B', '!', 32,
                                           3, 16, 1, 3, 0xEC, 0x78, 0xFF, 0xFF, 200}));
}

TEST(Assembler, MistakesNameTheLine) {
  // Each row is a listing with one mistake, the 1-based line that must be blamed (a leading blank
  // line counts) and a fragment the message must contain.
  struct Row { const char* name; const char* listing; int line; const char* says; };
  const Row rows[] = {
      {"unknown operation", "create/clear layer=0 mask=1\ncreate/foo layer=1\n", 2, "unknown operation \"create/foo\""},
      {"wrong operand name", "create/sub layer=0 mask=1 lattice=2 sed=4\n", 1, "no operand \"sed\""},
      {"byte too large", "\ncreate/sine layer=0 mask=1 periods_x=256 periods_y=0\n", 2, "periods_x=256 is out of range"},
      {"negative byte", "create/clear layer=-1 mask=0\n", 1, "out of range"},
      {"word too large", "object/select object=65536\n", 1, "out of range"},
      {"signed word too small", "color/scale layer=0 mask=1 low=-32769 high=0\n", 1, "out of range"},
      {"missing operand", "create/clear layer=0\n", 1, "operand mask is missing"},
      {"operand twice", "create/clear layer=0 mask=1 mask=2\n", 1, "given twice"},
      {"not a number", "create/clear layer=zero mask=1\n", 1, "not a number"},
      {"unclosed text", "create/text layer=0 mask=1 text=\"abc size=1 font=0\n", 1, "no closing double quote"},
      {"bad escape", "create/text layer=0 mask=1 text=\"\\q\" size=1 font=0\n", 1, "unknown escape"},
      {"unknown byte that is an operation", "unknown byte=4\n", 1, "is the operation create/clear"},
      {"wrong cut note", "create/clear layer=0 mask=1  ; cut short: 1 of 9 bytes\n", 1, "says 9 bytes"},
      {"record after a cut one", "create/clear layer=0 mask=0 ; cut short: 2 of 3 bytes\nunknown byte=0\n", 2, "nothing can follow"},
  };
  for (const Row& row : rows) {
    const AssembleResult r = Assemble(row.listing);
    EXPECT_FALSE(r.ok) << row.name;
    EXPECT_EQ(r.line, row.line) << row.name;
    EXPECT_NE(r.error.find(row.says), std::string::npos) << row.name << ": " << r.error;
    // A failed assembly hands back no bytes at all, not even those of the good records before the
    // bad line.
    EXPECT_TRUE(r.bytes.empty()) << row.name;
  }
}

TEST(Assembler, PlayerWritesNothingForABadListing) {
  test::TempDir dir;
  std::ofstream(dir / "bad.txt") << "create/clear layer=0 mask=1\ncreate/clear layer=0 mask=300\n";
  std::ofstream(dir / "good.txt") << "create/clear layer=0 mask=1\n";
  const std::string qgen = QGEN_BINARY;
  // stderr goes to a file so the message, prefixed with the listing's file name and line, can be
  // read back.
  const std::string bad = qgen + " asm " + (dir / "bad.txt").string() + " -o " + (dir / "bad.bin").string() +
                          " 2>" + (dir / "err.txt").string();
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));
  std::ifstream err(dir / "err.txt");
  std::string message((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(message.find("bad.txt:2: mask=300 is out of range"), std::string::npos) << message;

  const std::string good = qgen + " asm " + (dir / "good.txt").string() + " -o " + (dir / "good.bin").string();
  EXPECT_EQ(std::system(good.c_str()), 0);
  // create/clear layer=0 mask=1 encodes as opcode 4 followed by its two operand bytes.
  EXPECT_EQ(test::ReadBytes(dir / "good.bin"), (std::vector<uint8_t>{4, 0, 1}));
}

}  // namespace
}  // namespace qgen
