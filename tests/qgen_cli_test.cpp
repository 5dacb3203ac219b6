// qgen as people use it from a shell: numbers and escapes in listings, what
// messages show of bad input, outputs checked before a long replay, -o -,
// the size limit, and the progress bar on a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "cli/progress.h"
#include "program/assembler.h"
#include "program/file_io.h"
#include "program/opcodes.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// True when part occurs anywhere in text. An empty part always matches.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads a whole file as binary into a string. A file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Exit status and standard error of one qgen run.
struct RunResult {
  int exitCode;
  std::string err;
};

// Runs `HEAD { qgen ARGS; } TAIL` through the shell, e.g. with TAIL
// "| cat > f" to write into a pipe; standard error is kept. A run that hangs
// is ended after 20 seconds and fails with 124.
RunResult Qgen(const std::string& args, const test::TempDir& dir, const std::string& tail = "> /dev/null",
               const std::string& head = "") {
  // Both files are fixed names in dir, so each run in a test overwrites what the previous run left
  // there.
  const auto err = dir / "stderr.txt", status = dir / "status.txt";
  // The braces group qgen with the echo. Tail's redirection or pipe then takes qgen's standard
  // output, while $? is still qgen's own status rather than the pipeline's.
  const std::string command = head + "{ timeout 20 " + std::string(QGEN_BINARY) + " " + args + " 2>" +
                              err.string() + "; echo $? > " + status.string() + "; } " + tail;
  std::system(command.c_str());
  // Putting "0" in front turns an empty status file into 0 instead of an exception from std::stoi.
  // A status of 1 followed by a newline reads as "01", which parses as 1.
  return {std::stoi("0" + Slurp(status)), Slurp(err)};
}

// Disassembles a program with qgen dump and returns the listing it printed.
std::string Listing(const Bytes& program, const test::TempDir& dir) {
  test::WriteBytes(dir / "in.bin", program);
  Qgen("dump " + (dir / "in.bin").string(), dir, "> " + (dir / "listing.txt").string());
  return Slurp(dir / "listing.txt");
}

TEST(AsmNumbers, OneSignAtMostDirectlyBeforeTheDigits) {
  struct Row {
    const char* value;
    const char* says;  // nullptr: accepted
  };
  // Each message quotes the token that was rejected. In "- 5" the space ends the operand, so only
  // "-" is quoted.
  const Row rows[] = {
      {"5", nullptr},     {"+5", nullptr},     {"-5", nullptr},     {"0x10", nullptr},  {"+0x10", nullptr},
      {"-0x10", nullptr}, {"0X1f", nullptr},   {"--5", "\"--5\""},  {"+-5", "\"+-5\""}, {"-+5", "\"-+5\""},
      {"++5", "\"++5\""}, {"0x-5", "\"0x-5\""}, {"0x+5", "\"0x+5\""}, {"-0x-5", "\"-0x-5\""}, {"- 5", "\"-\""},
      {"0x", "\"0x\""},   {"5-", "\"5-\""},     {"-", "\"-\""},
  };
  for (const Row& row : rows) {
    // The value is a signed word, so that negative values are in range; the
    // bad one is on line 2.
    const std::string listing = "create/clear layer=0 mask=1\ncolor/scale layer=0 mask=1 low=" +
                                std::string(row.value) + " high=0\n";
    const AssembleResult r = Assemble(listing);
    EXPECT_EQ(r.ok, row.says == nullptr) << row.value << ": " << r.error;
    if (row.says) {
      EXPECT_EQ(r.line, 2) << row.value;
      EXPECT_TRUE(Contains(r.error, "the value of low, " + std::string(row.says) + ", is not a number"))
          << row.value << ": " << r.error;
    }
  }
}

TEST(AsmNumbers, TextEscapesTakeExactlyTwoHexDigits) {
  struct Row {
    const char* escape;
    bool accepted;
  };
  // Only \x followed by exactly two hex digits, in either case, is accepted. Signs, a space, a
  // single digit, no digit or a non-hex character are all rejected.
  const Row rows[] = {{"\\x41", true}, {"\\xfF", true}, {"\\x-1", false}, {"\\x+1", false},
                      {"\\x 1", false}, {"\\x1", false}, {"\\x", false},   {"\\xg0", false}};
  for (const Row& row : rows) {
    // Two blank lines come first, so the record sits on the listing's third line. This checks that
    // blank lines are counted.
    const std::string listing =
        "\n\ncreate/text layer=0 mask=1 text=\"a" + std::string(row.escape) + "\" size=8 font=0\n";
    const AssembleResult r = Assemble(listing);
    EXPECT_EQ(r.ok, row.accepted) << row.escape << ": " << r.error;
    if (!row.accepted) {
      EXPECT_EQ(r.line, 3) << row.escape;
      EXPECT_TRUE(Contains(r.error, "two hexadecimal digits")) << row.escape << ": " << r.error;
    }
  }
}

TEST(AsmMessages, QuoteBadInputEscapedAndCut) {
  struct Row {
    const char* name;
    std::string listing;
    std::string says;
  };
  // Ten million characters: messages must quote only the start of such input and stay under 200
  // characters.
  const std::string huge(10000000, 'z');
  // The NUL row gives an explicit length so the string keeps the embedded NUL, which the
  // char-pointer constructor would stop at. The message must show it as \x00 instead of ending
  // there.
  const Row rows[] = {
      {"a huge operation name", "# x\n" + huge + "\n", "unknown operation \"zzzz"},
      {"a huge operand", "create/clear layer=0 mask=1 " + huge + "\n", "expected name=value, found \"zzz"},
      {"an escape sequence", "create/\x1b[2J layer=0\n", R"(unknown operation "create/\x1b[2J")"},
      {"a NUL byte does not end the message", std::string("create/clear layer=0 mask=1 a\0b=1\n", 35),
       R"(no operand "a\x00b" (its operands: layer, mask))"},
      {"an unknown escape", "create/text layer=0 mask=1 text=\"\\\x07\" size=8 font=0\n",
       R"(\ followed by "\x07")"},
  };
  for (const Row& row : rows) {
    const AssembleResult r = Assemble(row.listing);
    ASSERT_FALSE(r.ok) << row.name;
    EXPECT_TRUE(Contains(r.error, row.says)) << row.name << ": " << r.error;
    EXPECT_LT(r.error.size(), 200u) << row.name;
    // Every byte of the message must be printable: ESC, BEL, NUL, newline and DEL all have to
    // appear escaped.
    for (char c : r.error) ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << row.name;
  }
}

TEST(QgenCli, TheErrorsOfABadListingReachTheTerminalEscaped) {
  test::TempDir dir;
  // The listing's second line carries a bad number, a terminal title escape sequence, a BEL and a
  // NUL. The explicit length keeps the NUL in the file.
  std::ofstream(dir / "bad.txt", std::ios::binary)
      << std::string("create/clear layer=0 mask=1\ncreate/clear layer=0x-5 \x1b]0;title\x07\0 mask=1\n", 60);
  const RunResult r = Qgen("asm " + (dir / "bad.txt").string() + " -o " + (dir / "bad.bin").string(), dir);
  EXPECT_EQ(r.exitCode, 1);
  // The message is prefixed with the listing's file name and line, and the first bad value on the
  // line is the one reported.
  EXPECT_TRUE(Contains(r.err, "bad.txt:2: the value of layer, \"0x-5\", is not a number")) << r.err;
  // Newlines may end messages, but no other control byte may reach the terminal.
  for (char c : r.err) ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << r.err;
  // A listing that fails to assemble leaves no output file.
  EXPECT_FALSE(fs::exists(dir / "bad.bin"));
}

TEST(QgenCli, RenderChecksItsOutputsBeforeReplaying) {
  test::TempDir dir;
  // The program is a named pipe no one writes: a render that opened it to
  // replay would wait until the run's time is up.
  const fs::path program = dir / "program.fifo";
  ASSERT_EQ(::mkfifo(program.c_str(), 0600), 0);
  test::WriteBytes(dir / "file.txt", {1});
  fs::create_directories(dir / "read_only");
  // An existing layer file is made read-only, and a directory sits where layer 5's PNG would go.
  test::WriteBytes(dir / "read_only" / "layer00.tga", {1});
  ::chmod((dir / "read_only" / "layer00.tga").c_str(), 0444);
  fs::create_directories(dir / "taken" / "layer05.png");
  struct Row {
    const char* name;
    std::string args;
    int exitCode;
    const char* says;
  };
  // Exit code 1 is for outputs the file system refuses and 2 is for bad arguments. All rows fail
  // without the program being read.
  const Row rows[] = {
      {"output is a file", "-o " + (dir / "file.txt").string(), 1, "it is not a directory"},
      {"output below a file", "-o " + (dir / "file.txt" / "sub").string(), 1, "cannot create directory"},
      {"a layer file is read-only", "-o " + (dir / "read_only").string(), 1, "layer00.tga\": Permission denied"},
      {"a layer file is a directory", "-o " + (dir / "taken").string() + " --layers 5 --format png", 1,
       "layer05.png\": it is a directory"},
      {"-o - with many layers", "-o - --layers 1-3", 2, "3 are selected"},
      {"bad format", "-o " + (dir / "new").string() + " --format gif", 2, "unknown format \"gif\""},
      {"bad layers", "-o " + (dir / "new").string() + " --layers 64", 2, "bad layer selection \"64\""},
  };
  for (const Row& row : rows) {
    // Standard output is a pipe, as it would be for -o - in real use.
    const RunResult r = Qgen("render " + program.string() + " " + row.args, dir, "| cat > /dev/null");
    EXPECT_EQ(r.exitCode, row.exitCode) << row.name << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, row.says)) << row.name << ": " << r.err;
  }
  // None of the rows with bad arguments created the new directory.
  EXPECT_FALSE(fs::exists(dir / "new"));
  // The read-only layer file still holds its single byte.
  EXPECT_EQ(test::ReadBytes(dir / "read_only" / "layer00.tga"), Bytes{1});

  // A program that cannot be read leaves no output directory behind.
  const RunResult missing = Qgen("render " + (dir / "none.bin").string() + " -o " + (dir / "a" / "b").string(), dir);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Contains(missing.err, "none.bin")) << missing.err;
  // Not even the first missing level, a, was created.
  EXPECT_FALSE(fs::exists(dir / "a"));
}

// A program that takes minutes: a plasma, then the same heavy noise record
// thousands of times.
Bytes SlowProgram() {
  Bytes program = EncodeRecord(MakeRecord(Opcode::CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 16}, {"seed", 7}}));
  const Bytes perlin = EncodeRecord(MakeRecord(
      Opcode::CreatePerlin, {{"layer", 1}, {"mask", 15}, {"octaves", 40}, {"multiplier", 200}, {"seed", 3}}));
  // The copies make one replay take far longer than the half-second limit used below.
  for (int i = 0; i < 20000; ++i) program.insert(program.end(), perlin.begin(), perlin.end());
  return program;
}

// A replay that runs too long, or that the user interrupts, stops within a
// record, writes nothing, and says so.
TEST(QgenCli, RenderStopsOnItsTimeLimitOrCtrlCAndWritesNothing) {
  test::TempDir dir;
  test::WriteBytes(dir / "slow.bin", SlowProgram());
  const std::string render = "render " + (dir / "slow.bin").string() + " -o " + (dir / "out").string();

  const auto started = std::chrono::steady_clock::now();
  // The run must end well inside 10 s, far below the 20 s shell timeout, so it was the limit that
  // stopped it.
  RunResult r = Qgen(render + " --max-seconds 0.5", dir);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // The message repeats the limit as it was typed.
  EXPECT_TRUE(Contains(r.err, "--max-seconds 0.5")) << r.err;
  EXPECT_TRUE(Contains(r.err, "nothing was written")) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));

  // Ctrl+C: SIGINT to the process a moment after it started.
  const std::string command = "{ " + std::string(QGEN_BINARY) + " " + render + " 2>" + (dir / "err.txt").string() +
                              " & pid=$!; sleep 0.5; kill -INT $pid; wait $pid; echo $? > " +
                              (dir / "rc.txt").string() + "; }";
  // qgen runs in the background without timeout, so SIGINT reaches its own process. It is sent
  // after half a second, and the status that wait reports is kept.
  std::system(command.c_str());
  // 130 is 128 plus 2, the number of SIGINT. It is the status of a process ended by SIGINT or of
  // one that exits with that code.
  EXPECT_EQ(Slurp(dir / "rc.txt"), "130\n");
  EXPECT_TRUE(Contains(Slurp(dir / "err.txt"), "interrupted")) << Slurp(dir / "err.txt");
  EXPECT_FALSE(fs::exists(dir / "out"));

  // Zero, negative, non-numeric, huge and NaN limits are all usage errors (exit 2).
  for (const char* bad : {"0", "-1", "x", "1e99", "nan"})
    EXPECT_EQ(Qgen(render + " --max-seconds " + bad, dir).exitCode, 2) << bad;

  // Within its limit a replay goes on as usual.
  test::WriteBytes(dir / "quick.bin", {4, 0, 15});
  EXPECT_EQ(Qgen("render " + (dir / "quick.bin").string() + " -o " + (dir / "q").string() + " --max-seconds 60", dir)
                .exitCode,
            0);
  // With no --layers given, the output includes a file for layer 63.
  EXPECT_TRUE(fs::exists(dir / "q" / "layer63.tga"));
}

TEST(QgenCli, DashWritesToStandardOutput) {
  test::TempDir dir;
  const fs::path program = fs::path(QGEN_EXAMPLES_DIR) / "showcase.bin";
  const Bytes programBytes = test::ReadBytes(program);
  // The listing comes from dump, so asm on it must give back showcase.bin byte for byte.
  std::ofstream(dir / "listing.txt") << Listing(programBytes, dir);
  const std::string listing = (dir / "listing.txt").string();
  // Reference files for layer 7, in both formats, are rendered into a directory the usual way.
  ASSERT_EQ(Qgen("render " + program.string() + " -o " + (dir / "layers").string() + " --layers 7", dir).exitCode, 0);
  ASSERT_EQ(Qgen("render " + program.string() + " -o " + (dir / "layers").string() + " --layers 7 --format png", dir)
                .exitCode,
            0);
  struct Row {
    const char* name;
    std::string args;
    fs::path expected;
  };
  const Row rows[] = {
      {"asm -o -", "asm " + listing + " -o -", program},
      {"asm -o /dev/stdout", "asm " + listing + " -o /dev/stdout", program},
      {"render a Targa layer", "render " + program.string() + " --layers 7 -o -", dir / "layers" / "layer07.tga"},
      {"render a PNG layer", "render " + program.string() + " -o - --layers 7 --format png",
       dir / "layers" / "layer07.png"},
  };
  for (const Row& row : rows) {
    // Through a pipe, where nothing can be renamed.
    const RunResult r = Qgen(row.args, dir, "| cat > " + (dir / "out").string());
    EXPECT_EQ(r.exitCode, 0) << row.name << ": " << r.err;
    // The bytes that pass through the pipe must equal the file the same command writes when given
    // a path.
    EXPECT_EQ(test::ReadBytes(dir / "out"), test::ReadBytes(row.expected)) << row.name;
  }
}

TEST(QgenCli, ProgramsOverTheLimitAreRefusedBeforeTheyAreRead) {
  test::TempDir dir;
  const fs::path big = dir / "big.bin";
  test::WriteBytes(big, {});
  // One byte over kMaxProgramSize is enough for every command to refuse the file.
  ASSERT_EQ(::truncate(big.c_str(), kMaxProgramSize + 1), 0);  // sparse: nothing on disk
  const std::string out = " -o " + (dir / "out").string();
  struct Row {
    const char* name;
    std::string command;
    std::string head;
  };
  // A regular file has a size to check. /dev/zero and a pipe have none up front, so the limit must
  // be enforced on what is read.
  const Row rows[] = {
      {"render a large file", "render " + big.string() + out, ""},
      {"dump a large file", "dump " + big.string(), ""},
      {"render an endless device", "render /dev/zero" + out, ""},
      {"render a pipe longer than the limit", "render /dev/stdin" + out, "head -c 100000000 /dev/zero 2>/dev/null | "},
  };
  for (const Row& row : rows) {
    // In the pipe row, head feeds 100000000 zero bytes into qgen's standard input. Head's own
    // errors are silenced because qgen may stop reading before the end.
    const RunResult r = Qgen(row.command, dir, "> /dev/null", row.head);
    EXPECT_EQ(r.exitCode, 1) << row.name;
    // The message states kMaxProgramSize as 64 MiB.
    EXPECT_TRUE(Contains(r.err, "larger than the limit of 64 MiB")) << row.name << ": " << r.err;
  }
}

TEST(QgenCli, SavesThroughAsmAndRenderKeepWhatTheUserHas) {
  test::TempDir dir;
  std::ofstream(dir / "listing.txt") << "create/clear layer=0 mask=1\n";
  const std::string listing = (dir / "listing.txt").string();
  // A read-only target and a link to target.bin check that asm writes into what the user set up.
  test::WriteBytes(dir / "read_only.bin", {9});
  ::chmod((dir / "read_only.bin").c_str(), 0444);
  test::WriteBytes(dir / "target.bin", {9});
  fs::create_symlink("target.bin", dir / "link.bin");

  // asm must fail on the read-only file rather than replace it with a new file, which the
  // directory's write permission would allow.
  const RunResult refused = Qgen("asm " + listing + " -o " + (dir / "read_only.bin").string(), dir);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.err, "Permission denied")) << refused.err;
  EXPECT_EQ(test::ReadBytes(dir / "read_only.bin"), Bytes{9});

  // Writing through the symbolic link keeps the link and puts the clear record's bytes 4, 0, 1
  // into its target.
  ASSERT_EQ(Qgen("asm " + listing + " -o " + (dir / "link.bin").string(), dir).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(test::ReadBytes(dir / "target.bin"), (Bytes{4, 0, 1}));

  // A layer file that is a link to a picture elsewhere.
  fs::create_directories(dir / "layers");
  test::WriteBytes(dir / "picture.tga", {9});
  // A layer file that is a link to a picture outside the output directory.
  fs::create_symlink(dir / "picture.tga", dir / "layers" / "layer00.tga");
  ASSERT_EQ(Qgen("render " + (dir / "target.bin").string() + " -o " + (dir / "layers").string() + " --layers 0", dir)
                .exitCode,
            0);
  EXPECT_TRUE(fs::is_symlink(dir / "layers" / "layer00.tga"));
  // The linked picture now holds the rendered layer: an 18-byte Targa header followed by the pixel
  // data.
  EXPECT_EQ(test::ReadBytes(dir / "picture.tga").size(), 18u + 262144u);
}

TEST(Progress, RedrawsAtMostOncePerIntervalAndAlwaysTheEnd) {
  using Clock = RedrawThrottle::Clock;
  RedrawThrottle throttle(std::chrono::milliseconds(100));
  // The epoch is the start, since only differences between time points matter.
  const Clock::time_point start{};
  int draws = 0;
  // 1025 reports over 1.025 seconds: the first, one every 100 ms, the last.
  for (int value = 0; value <= 1024; ++value)
    draws += throttle.shouldDraw(value, start + std::chrono::milliseconds(value));
  // Value v arrives at v ms. Draws happen at 0, at each of 100 through 1000, and at the final
  // value 1024, even though under 100 ms have passed since 1000: 1 + 10 + 1 = 12.
  EXPECT_EQ(draws, 12);
  // The final value was drawn, so nothing is pending.
  EXPECT_FALSE(throttle.pending());

  // A replay that stops short: the last value is left to draw.
  RedrawThrottle cut(std::chrono::milliseconds(100));
  EXPECT_TRUE(cut.shouldDraw(0, start));
  // 50 ms after the first draw, 500 is held back and kept as the pending value.
  EXPECT_FALSE(cut.shouldDraw(500, start + std::chrono::milliseconds(50)));
  EXPECT_TRUE(cut.pending());
  EXPECT_EQ(cut.last(), 500);
  // An unchanged value is not redrawn, however late.
  EXPECT_TRUE(cut.shouldDraw(600, start + std::chrono::seconds(1)));
  EXPECT_FALSE(cut.shouldDraw(600, start + std::chrono::seconds(2)));
}

TEST(Progress, TheBarOnATerminalIsRedrawnAboutTenTimesASecond) {
  test::TempDir dir;
  // 16 MiB of one-byte records: a few seconds of replay reporting 1024
  // different values.
  const fs::path program = dir / "zeros.bin";
  test::WriteBytes(program, {});
  // Each zero byte replays as a one-byte record of its own, as the trailing 0 does in the project
  // tests.
  ASSERT_EQ(::truncate(program.c_str(), 16 << 20), 0);
  const auto start = std::chrono::steady_clock::now();
  const test::TerminalRun run = test::RunOnTerminal(
      QGEN_BINARY, {"qgen", "render", program.string(), "-o", (dir / "out").string(), "--layers", "0"}, "/dev/null");
  // The measured time of the whole run sets how many redraws are allowed.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(run.exitedZero) << run.shown;
  const std::string& shown = run.shown;
  size_t redraws = 0;
  // Each redraw starts with a carriage return followed by the bar's opening bracket.
  for (size_t at = shown.find("\r["); at != std::string::npos; at = shown.find("\r[", at + 1)) ++redraws;
  // Ten redraws per second, plus a small allowance for the first draw and the final 100% draw.
  EXPECT_LE(redraws, 3 + static_cast<size_t>(seconds * 10)) << seconds << " s";
  // At least the first draw and the final draw.
  EXPECT_GE(redraws, 2u);
  EXPECT_TRUE(Contains(shown, "] 100%")) << shown;
}

}  // namespace
}  // namespace qgen
