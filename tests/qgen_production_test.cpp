// qgen's commands for productions, from a shell: `stats` adds up to the
// program it read, says what it saw and fails cleanly; `export-c` writes a
// header that compiles as C99 with every warning an error, holds the
// program's bytes and names the operations used, whatever the file is
// called.
#include <gtest/gtest.h>

#include <cctype>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cost/packed_size.h"
#include "export/c_header.h"
#include "program/record_walker.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The example and hostile programs are read from the source tree.
const fs::path kSource = QGEN_SOURCE_DIR;

// Reads a whole file as binary. A file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Exit status and both captured outputs of one shell command.
struct ShellRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs a command line through the shell in `dir`, keeping both outputs.
ShellRun Shell(const std::string& command, const test::TempDir& dir) {
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  // Changing into dir first makes relative outputs such as program.h, user and copy.bin land in
  // the temporary directory. The quotes keep paths with spaces whole.
  const int status = std::system(("cd '" + dir.path().string() + "' && " + command + " >'" + out.string() +
                                  "' 2>'" + err.string() + "'")
                                     .c_str());
  // std::system returns a wait status. A run ended by a signal rather than an exit gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

ShellRun Qgen(const std::string& args, const test::TempDir& dir) { return Shell(std::string(QGEN_BINARY) + " " + args, dir); }

struct ProgramCase {
  const char* name;
  fs::path path;
};

// Two example programs and four hostile files, as the case names say: unknown bytes only, a last
// record cut short, a text past the end, and an empty file.
std::vector<ProgramCase> Programs() {
  return {
      {"realistic set", kSource / "examples/texture_set.bin"},
      {"showcase", kSource / "examples/showcase.bin"},
      {"unknown bytes only", kSource / "tests/data/hostile/all-ff.bin"},
      {"a record cut short", kSource / "tests/data/hostile/cut-scale.bin"},
      {"a text past the end", kSource / "tests/data/hostile/text-300-past-the-end.bin"},
      {"empty", kSource / "tests/data/hostile/empty.bin"},
  };
}

// The number after the first `key` (e.g. "\"bytes\": "), or -1.
int64_t Number(const std::string& text, const std::string& key) {
  // Only digits are read after the key, so a signed value gives -1 just like a missing key. For
  // example, the key "bytes": followed by 41, gives 41.
  const size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  size_t end = at + key.size();
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == at + key.size()) return -1;
  return std::stoll(text.substr(at + key.size(), end - at - key.size()));
}

TEST(Stats, TotalsAddUpToTheProgramRead) {
  test::TempDir dir;
  for (const ProgramCase& c : Programs()) {
    const Bytes bytes = test::ReadBytes(c.path);
    const ShellRun run = Qgen("stats '" + c.path.string() + "' --json --runs 1", dir);
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    const std::string& json = run.out;
    // CountRecords on the same bytes is the reference the JSON must match.
    const auto records = static_cast<int64_t>(CountRecords(bytes));
    // Number returns the first match, so the search starts at "total" to reach the totals' fields.
    const std::string total = json.substr(json.find("\"total\""));
    EXPECT_EQ(Number(total, "\"records\": "), records) << c.name;
    EXPECT_EQ(Number(total, "\"bytes\": "), static_cast<int64_t>(bytes.size())) << c.name;
    EXPECT_EQ(Number(total, "\"packed\": "), PackedSize(bytes)) << c.name;
    // One line per record, whose bytes add up to the file's.
    int64_t listed = 0, listedBytes = 0, unknown = 0;
    const size_t list = json.find("\"records\": [");
    // The record list is the text between "records": [ and "operations". Each record is one line
    // that starts with {"offset".
    std::istringstream lines(json.substr(list, json.find("\"operations\"") - list));
    for (std::string line; std::getline(lines, line);) {
      if (!Contains(line, "{\"offset\"")) continue;
      ++listed;
      listedBytes += Number(line, "\"bytes\": ");
      // Each line marked unknown is counted once, and the total must equal unknown_bytes.
      unknown += Contains(line, "\"unknown\"");
    }
    EXPECT_EQ(listed, records) << c.name;
    EXPECT_EQ(listedBytes, static_cast<int64_t>(bytes.size())) << c.name;
    EXPECT_EQ(Number(json, "\"unknown_bytes\": "), unknown) << c.name;
    std::optional<RecordView> last;
    // The last record decides cut_short: it is null exactly when there is no record or the last
    // one is complete.
    for (const RecordView& r : Records(bytes)) last = r;
    EXPECT_EQ(Contains(json, "\"cut_short\": null"), !(last && last->cutShort())) << c.name;
  }
}

TEST(Stats, TheTableSaysWhatItSaw) {
  test::TempDir dir;
  struct Row {
    const char* file;
    std::vector<std::string> says;
  };
  const Row rows[] = {
      {"examples/showcase.bin", {"41 bytes, 9 records", "create/sub", "median of 2 runs", "program "}},
      {"tests/data/hostile/all-ff.bin", {"bytes are no operation", "unknown"}},
      {"tests/data/hostile/cut-scale.bin", {"the last record (color/scale at 000015) is cut short: 4 of 7 bytes"}},
      {"tests/data/hostile/empty.bin", {"0 bytes, 0 records, 0 bytes packed", "empty program: no records"}},
  };
  for (const Row& row : rows) {
    // With --runs 2, the table must report a median of 2 runs.
    const ShellRun run = Qgen("stats '" + (kSource / row.file).string() + "' --runs 2", dir);
    ASSERT_EQ(run.exitCode, 0) << row.file << ": " << run.err;
    for (const std::string& part : row.says) EXPECT_TRUE(Contains(run.out, part)) << row.file << ": " << run.out;
    // Standard error is a file here, not a terminal.
    EXPECT_EQ(run.err, "") << row.file;  // no bar when standard error is no terminal
  }
}

TEST(Stats, BadArgumentsAndUnreadableFilesFailWithoutOutput) {
  test::TempDir dir;
  const std::string showcase = (kSource / "examples/showcase.bin").string();
  struct Row {
    std::string args;
    int exitCode;
    const char* says;
  };
  // Exit 1 is for files that cannot be read and 2 is for bad arguments. The directory row checks
  // only the code, because its empty fragment matches any message.
  const Row rows[] = {
      {"'" + (dir / "missing.bin").string() + "'", 1, "missing.bin"},
      {"'" + dir.path().string() + "'", 1, ""},
      {showcase + " --runs 0", 2, "--runs takes a number of runs from 1 to 100"},
      {showcase + " --runs x", 2, "--runs takes"},
      {showcase + " --runs", 2, "--runs needs a value"},
      {showcase + " --csv", 2, "unknown option"},
      {"", 2, "stats needs a program file"},
  };
  for (const Row& row : rows) {
    const ShellRun run = Qgen("stats " + row.args, dir);
    EXPECT_EQ(run.exitCode, row.exitCode) << row.args;
    EXPECT_TRUE(Contains(run.err, row.says)) << row.args << ": " << run.err;
    // No failing case prints anything to standard output.
    EXPECT_EQ(run.out, "") << row.args;
  }
  // Output that cannot be written is an error.
  const ShellRun full = Shell("sh -c '" + std::string(QGEN_BINARY) + " stats " + showcase + " > /dev/full'", dir);
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_TRUE(Contains(full.err, "cannot write to standard output")) << full.err;
}

TEST(Stats, OnATerminalBarsFollowThePackingAndTheReplay) {
  test::TempDir dir;
  const std::string program = (kSource / "examples/texture_set.bin").string();
  const std::string table = (dir / "table.txt").string();
  const test::TerminalRun run =
      test::RunOnTerminal(QGEN_BINARY, {"qgen", "stats", program, "--runs", "1"}, table);
  ASSERT_TRUE(run.exitedZero) << run.shown;
  const std::string& shown = run.shown;
  // Both stages draw a labelled bar, and each redraw starts with a carriage return.
  EXPECT_TRUE(Contains(shown, "\rpacking   [")) << shown;
  EXPECT_TRUE(Contains(shown, "\rreplaying [")) << shown;
  EXPECT_TRUE(Contains(shown, "] 100%")) << shown;
  // The table still reaches its file, with the figures for texture_set.bin.
  EXPECT_TRUE(Contains(Slurp(table), "2467 bytes, 457 records, 1899 bytes packed"));
}

// A C program that writes the header's array to a file and prints the
// operations the header says it uses, one a line.
std::string HeaderUser(const std::string& header, const std::string& name) {
  std::string upper;
  // The length macro is the array name in upper case plus _LENGTH; for example, texture gives
  // TEXTURE_LENGTH.
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The output path is the last argument. The program exits 1 if opening fails or the write is
  // short, and the final return is non-zero when fclose fails.
  std::string source = "#include <stdio.h>\n#include \"" + header + "\"\n"
                       "int main(int argc, char** argv) {\n"
                       "  FILE* f = fopen(argv[argc - 1], \"wb\");\n"
                       "  if (!f || fwrite(" + name + ", 1, " + upper + "_LENGTH, f) != " + upper +
                       "_LENGTH) return 1;\n";
  // One #ifdef per known opcode, so the program prints exactly the operations whose uses-macro the
  // header defines.
  for (const OpcodeInfo& info : Opcodes())
    source += "#ifdef " + UsesMacro(info.name) + "\n  puts(\"" + std::string(info.name) + "\");\n#endif\n";
  return source + "  return fclose(f) != 0;\n}\n";
}

TEST(ExportC, TheHeaderCompilesAsStrictC99AndHoldsTheProgram) {
  test::TempDir dir;
  for (const ProgramCase& c : Programs()) {
    const Bytes bytes = test::ReadBytes(c.path);
    // Every program, the hostile ones included, is exported as program.h with the array name
    // texture.
    const ShellRun exported = Qgen("export-c '" + c.path.string() + "' -o program.h --name texture", dir);
    ASSERT_EQ(exported.exitCode, 0) << c.name << ": " << exported.err;
    test::WriteBytes(dir / "user.c", [&] {
      const std::string s = HeaderUser("program.h", "texture");
      return Bytes(s.begin(), s.end());
    }());
    // Strict C99 with every warning an error, so any warning caused by the header fails the build.
    const ShellRun built = Shell(std::string(QGEN_C_COMPILER) + " -std=c99 -Wall -Wextra -pedantic -Werror user.c -o user", dir);
    ASSERT_EQ(built.exitCode, 0) << c.name << ": " << built.err << built.out;
    // Writing copy.bin from the header's array and length must reproduce the program's bytes.
    const ShellRun ran = Shell("./user copy.bin", dir);
    ASSERT_EQ(ran.exitCode, 0) << c.name;
    EXPECT_EQ(test::ReadBytes(dir / "copy.bin"), bytes) << c.name;
    std::set<std::string> used, printed;
    // Records without opcode info are unknown bytes and name no operation.
    for (const RecordView& r : Records(bytes))
      if (r.info) used.insert(std::string(r.info->name));
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);) printed.insert(line);
    // The defined uses-macros must match the operations the program contains, with none missing
    // and none extra.
    EXPECT_EQ(printed, used) << c.name;
    // C++ takes it too.
    EXPECT_EQ(Shell(std::string(QGEN_CXX_COMPILER) + " -std=c++17 -Wall -Wextra -Werror -fsyntax-only -x c++ program.h", dir)
                  .exitCode,
              0)
        << c.name;
  }
}

TEST(ExportC, NamesAreCIdentifiersWhateverTheFileIsCalled) {
  struct Row {
    const char* file;  // the header's file name; the array is named after it
    const char* name;
  };
  // The rows show the rules. Characters that are not allowed become underscores. A leading digit,
  // or a keyword of C or C++ such as int or new, gets program added. Outer underscores are
  // dropped, and a stem with nothing left becomes program.
  const Row rows[] = {
      {"texture_set.h", "texture_set"},   {"tex-set.v2.h", "tex_set_v2"},  {"9 lives.h", "program_9_lives"},
      {"int.h", "int_program"},           {"__x__.h", "x"},                {"\xc4\x85\xc4\x99.h", "program"},
      {"new.h", "new_program"},           {"a$b.h", "a_b"},                {"-.h", "program"},
  };
  test::TempDir dir;
  const std::string showcase = (kSource / "examples/showcase.bin").string();
  for (const Row& row : rows) {
    // The name rule is checked directly, then through export-c.
    EXPECT_EQ(CIdentifierFrom(fs::path(row.file).stem().string()), row.name) << row.file;
    EXPECT_TRUE(IsCIdentifier(row.name)) << row.file;
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    const ShellRun exported = Qgen("export-c " + showcase + " -o 'out/" + row.file + "'", dir);
    ASSERT_EQ(exported.exitCode, 0) << row.file << ": " << exported.err;
    // Renaming to named.h keeps spaces and non-ASCII bytes of the file name out of the #include in
    // user.c.
    fs::rename(dir / "out" / row.file, dir / "named.h");
    const std::string source = HeaderUser("named.h", row.name);
    test::WriteBytes(dir / "user.c", Bytes(source.begin(), source.end()));
    const ShellRun built = Shell(std::string(QGEN_C_COMPILER) + " -std=c99 -Wall -Wextra -pedantic -Werror user.c -o user", dir);
    EXPECT_EQ(built.exitCode, 0) << row.file << ": " << built.err;
  }
  // Standard output, named after the program.
  const ShellRun toOut = Qgen("export-c " + showcase + " -o -", dir);
  EXPECT_EQ(toOut.exitCode, 0);
  // With -o -, the array takes the program's own name, showcase, and its 41 bytes.
  EXPECT_TRUE(Contains(toOut.out, "static const unsigned char showcase[41] = {")) << toOut.out;
  EXPECT_TRUE(Contains(toOut.out, "#define SHOWCASE_LENGTH 41")) << toOut.out;
}

TEST(ExportC, FailuresLeaveNoFile) {
  test::TempDir dir;
  const std::string showcase = (kSource / "examples/showcase.bin").string();
  struct Row {
    std::string args;
    int exitCode;
    const char* says;
  };
  // Usage errors exit 2, and an unreadable program or an unwritable output path exits 1. In every
  // row, out.h must never appear.
  const Row rows[] = {
      {showcase + " -o out.h --name 9x", 2, "--name \"9x\" is no C identifier"},
      {showcase + " -o out.h --name int", 2, "is no C identifier"},
      {showcase, 2, "export-c needs an output file"},
      {"'" + (dir / "missing.bin").string() + "' -o out.h", 1, "missing.bin"},
      {showcase + " -o no/such/dir/out.h", 1, "out.h"},
  };
  for (const Row& row : rows) {
    const ShellRun run = Qgen("export-c " + row.args, dir);
    EXPECT_EQ(run.exitCode, row.exitCode) << row.args;
    EXPECT_TRUE(Contains(run.err, row.says)) << row.args << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.h")) << row.args;
  }
  // An output that exists stays as it was when the program cannot be read.
  test::WriteBytes(dir / "kept.h", {'k'});
  EXPECT_EQ(Qgen("export-c '" + (dir / "missing.bin").string() + "' -o kept.h", dir).exitCode, 1);
  EXPECT_EQ(test::ReadBytes(dir / "kept.h"), Bytes{'k'});
}

}  // namespace
}  // namespace qgen
