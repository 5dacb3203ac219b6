// qgen: the headless player. Replays a .bin program exactly as the
// generator's Open does and writes layers as Targa files, or lists the
// program's records.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/cost_report.h"
#include "cli/layer_list.h"
#include "cli/progress.h"
#include "cli/stop_conditions.h"
#include "cli/until.h"
#include "cost/packed_size.h"
#include "export/c_header.h"
#include "export/png.h"
#include "export/targa.h"
#include "program/assembler.h"
#include "program/disassembler.h"
#include "program/project.h"
#include "program/quote.h"
#include "program/record_walker.h"

namespace {

// A listing is some 30 times longer than its program.
constexpr int64_t kMaxListingSize = int64_t{1} << 30;
// The usage text and the asm error message spell out 64 MiB, and this check ties them to the
// constant.
static_assert(qgen::kMaxProgramSize == int64_t{64} << 20, "the usage text and messages name the limit");

// Printed to standard error after a usage error and to standard output for --help. Its --runs
// default of 5, the range rules and the 64 MiB limit repeat what the code enforces.
constexpr const char* kUsage =
    "usage: qgen render PROGRAM.bin -o DIR [--layers LIST] [--format tga|png] [--until N]\n"
    "                   [--max-seconds N]\n"
    "       qgen dump PROGRAM.bin\n"
    "       qgen asm LISTING.txt -o PROGRAM.bin\n"
    "       qgen stats PROGRAM.bin [--json] [--runs N]\n"
    "       qgen export-c PROGRAM.bin -o NAME.h [--name NAME]\n"
    "       qgen --help\n"
    "\n"
    "render  replays the program and writes DIR/layer00.tga ... DIR/layer63.tga\n"
    "        (--layers selects some, e.g. 0,5,10-12; --format png writes 8-bit RGBA\n"
    "        PNG files instead); prints the program's length\n"
    "        in bytes and its number of records. -o - writes the one layer that\n"
    "        --layers selects to standard output. --until N writes the layers as\n"
    "        they stand after the program's first N records (counted from 1;\n"
    "        0: all clear; more records than the program has is an error).\n"
    "        --max-seconds stops a replay that takes longer, and Ctrl+C stops it\n"
    "        at once; either way nothing is written\n"
    "dump    prints one line per record: offset, operation, operands by name\n"
    "asm     turns such a listing (also written by hand) back into a program;\n"
    "        -o - writes it to standard output\n"
    "stats   prints per record its offset, operation, bytes, packed bytes (what\n"
    "        keeping it adds to the program packed with LZMA, xz preset 9e) and\n"
    "        replay time (median of N runs, 5 unless --runs says), then totals\n"
    "        per operation and for the program; --json prints one JSON object:\n"
    "        runs, unknown_bytes, cut_short, records, operations, total\n"
    "export-c writes the program as a C header: the array NAME, its length\n"
    "        NAME_LENGTH (upper case) and QGEN_USES_<OPERATION> for each\n"
    "        operation used; NAME comes from the output file's name unless\n"
    "        given. -o - writes it to standard output\n"
    "\n"
    "Programs are at most 64 MiB.\n";

// The whole line is built first and written with one fwrite, so prefix, message and newline go out
// together.
void PrintMessage(const std::string& message) {
  const std::string line = "qgen: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Status 1 marks a failed job, apart from 2 for bad usage and 130 for an interrupted render.
int Fail(const std::string& message) {
  PrintMessage(message);
  return 1;
}

// The extra newline leaves a blank line between the message and the usage text.
int UsageError(const std::string& message) {
  PrintMessage(message + "\n");
  std::fputs(kUsage, stderr);
  return 2;
}

// A file name as given, or quoted with its control bytes escaped if it has
// any.
std::string Shown(const std::string& path) {
  // If QuotePath's result is just the name between plain double quotes, nothing was escaped, so
  // the bare name is shown instead.
  const std::string quoted = qgen::QuotePath(path);
  return quoted == "\"" + path + "\"" ? path : quoted;
}

// Standard output takes binary data only when it is not a terminal.
bool StandardOutputTakesBytes(std::string& error) {
  // Binary output is refused when standard output is a terminal; a file or a pipe passes.
  if (!::isatty(STDOUT_FILENO)) return true;
  error = "standard output is a terminal: redirect it to a file or a pipe to write -o -";
  return false;
}

int WriteToStandardOutput(std::span<const uint8_t> bytes) {
  // The bytes bypass stdout's buffer through write(2), so anything still buffered is flushed first
  // to keep it ahead of them.
  std::fflush(stdout);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at done. A call cut off by a
    // signal (EINTR) is retried.
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The output directory of a render, made before the replay and removed
// again, as far as it was made, if nothing is written to it.
class OutputDirectory {
 public:
  // A path ending in a separator such as "out/" has an empty file name, so its parent "out" is
  // used instead. This lets the destructor's walk compare against the real directory.
  explicit OutputDirectory(std::filesystem::path path) : path_(std::move(path)) {
    if (!path_.has_filename()) path_ = path_.parent_path();
  }
  // Unless Keep was called, this removes directories from path_ upward through created_, innermost
  // first. It stops at the first one that cannot be removed, such as a non-empty one. With
  // created_ empty, nothing is removed.
  ~OutputDirectory() {
    if (keep_) return;
    std::error_code ec;
    for (auto dir = path_; !created_.empty() && dir != created_.parent_path(); dir = dir.parent_path())
      if (!std::filesystem::remove(dir, ec)) break;
  }

  // Returns an empty string on success and a message otherwise. A directory that already exists is
  // accepted as it is.
  std::string Create() {
    std::error_code ec;
    if (std::filesystem::exists(path_, ec) && !std::filesystem::is_directory(path_, ec))
      return "cannot use " + qgen::QuotePath(path_.string()) + " as the output directory: it is not a directory";
    // The outermost directory that is missing, to know what to take back.
    for (auto dir = path_; !dir.empty() && !std::filesystem::exists(dir, ec); dir = dir.parent_path()) {
      created_ = dir;
      if (dir == dir.parent_path()) break;
    }
    std::filesystem::create_directories(path_, ec);
    if (ec) {
      // Clearing created_ makes the destructor remove nothing after a failed create.
      created_.clear();
      return "cannot create directory " + qgen::QuotePath(path_.string()) + ": " + ec.message();
    }
    return {};
  }
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  std::filesystem::path created_;
  bool keep_ = false;
};

// Any format other than "png" is written as Targa, and Render has already limited the format to
// tga or png.
qgen::FileResult WriteLayer(const qgen::LayerSet& layers, int n, const std::string& format,
                            const std::filesystem::path& path) {
  return format == "png" ? qgen::WritePng(layers, n, path) : qgen::WriteTarga(layers, n, path);
}

// The image is encoded in memory and written in one piece. A PNG encoding error returns 1 before
// any byte reaches standard output.
int WriteLayerToStandardOutput(const qgen::LayerSet& layers, int n, const std::string& format) {
  std::vector<uint8_t> bytes;
  if (format == "png") {
    std::string error;
    if (!qgen::EncodePng(layers.layer(n), bytes, error)) return Fail(error);
  } else {
    bytes = qgen::EncodeTarga(layers.layer(n));
  }
  return WriteToStandardOutput(bytes);
}

std::string LayerFileName(int n, const std::string& format) {
  char name[32];
  // Numbers are two digits with zero padding, so layer 5 as png becomes "layer05.png".
  std::snprintf(name, sizeof name, "layer%02d.%s", n, format.c_str());
  return name;
}

int Render(const std::vector<std::string>& args) {
  // The defaults select all 64 layers as Targa; until and maxSeconds stay empty unless given.
  std::string program, output, layerList = "0-63", format = "tga", until, maxSeconds;
  bool untilGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--layers" || args[i] == "--format" || args[i] == "--until" ||
        args[i] == "--max-seconds") {
      if (i + 1 >= args.size()) return UsageError(args[i] + " needs a value");
      // A given but empty --until value still reaches ParseRecordCount rather than counting as
      // absent.
      untilGiven = untilGiven || args[i] == "--until";
      // Picks the string this option fills, so a repeated option overwrites its earlier value.
      std::string& value = args[i] == "-o"         ? output
                           : args[i] == "--layers" ? layerList
                           : args[i] == "--until"  ? until
                           : args[i] == "--format" ? format
                                                   : maxSeconds;
      value = args[++i];
    } else if (args[i].starts_with("-")) {
      return UsageError("unknown option " + qgen::QuoteForMessage(args[i]));
    } else if (program.empty()) {
      program = args[i];
    } else {
      return UsageError("more than one program given");
    }
  }
  if (program.empty()) return UsageError("render needs a program file");
  if (output.empty()) return UsageError("render needs an output directory (-o DIR)");
  if (format != "tga" && format != "png")
    return UsageError("unknown format " + qgen::QuoteForMessage(format) + ": use tga or png");
  std::string error;
  const auto layers = qgen::ParseLayerList(layerList, error);
  if (!layers) return UsageError(error);
  std::optional<int64_t> records;
  // The assignment inside the condition both stores the count and tests it. records stays empty
  // only when --until was not given.
  if (untilGiven && !(records = qgen::ParseRecordCount(until, error))) return UsageError(error);
  std::optional<double> limit;
  if (!maxSeconds.empty() && !(limit = qgen::ParseSeconds(maxSeconds, error))) return UsageError(error);

  // Every output is checked before the replay, which may take long.
  const bool toStandardOutput = output == "-";
  // For -o -, the directory gets an empty path and Create is never called, so its destructor
  // removes nothing.
  OutputDirectory directory(toStandardOutput ? std::filesystem::path() : std::filesystem::path(output));
  if (toStandardOutput) {
    // Standard output carries one image, so the selection must name exactly one layer.
    if (layers->size() != 1)
      return UsageError("-o - writes one layer to standard output, and " + std::to_string(layers->size()) +
                        " are selected: choose one with --layers");
    if (!StandardOutputTakesBytes(error)) return UsageError(error);
  } else {
    if (error = directory.Create(); !error.empty()) return Fail(error);
    // Each layer file is checked now, so an unwritable one fails before the replay. Because Keep
    // has not been called yet, the directory made by Create is removed again on that return.
    for (int n : *layers)
      if (const qgen::FileResult allowed = qgen::CheckWritable(std::filesystem::path(output) / LayerFileName(n, format));
          !allowed)
        return Fail(allowed.message);
  }

  // project is built on this engine, and the engine's layers are what gets written after the
  // replay.
  auto engine = std::make_unique<qgen::Engine>();
  qgen::Project project(*engine);
  std::unique_ptr<qgen::ProgressBar> bar;
  qgen::ProgressCallback progress;
  // A bar exists only when standard error is a terminal; otherwise progress stays an empty
  // callback.
  if (::isatty(STDERR_FILENO)) {
    bar = std::make_unique<qgen::ProgressBar>(stderr);
    // The lambda captures bar by reference, and both live until Render returns, past the replay
    // that calls it.
    progress = [&bar](int32_t value) { bar->Report(value); };
  }
  std::vector<uint8_t> bytes;
  const qgen::FileResult opened = qgen::Project::ReadProgram(program, bytes);
  if (!opened) return Fail(opened.message);
  // A successful read can still carry a message, which is printed while the render goes on.
  if (!opened.message.empty()) PrintMessage(opened.message);
  std::span<const uint8_t> replayed = bytes;
  // FirstRecords gives nothing when the program has fewer records than asked. For example, --until
  // 12 on a 10-record program fails and reports the count of 10.
  if (records) {
    const auto first = qgen::FirstRecords(bytes, *records);
    if (!first)
      return Fail(qgen::QuotePath(program) + " has " + std::to_string(qgen::CountRecords(bytes)) +
                  " records: --until " + std::to_string(*records) + " is past its end");
    replayed = *first;
  }
  {
    // This scope ends the StopConditions right after the replay, so the timer is joined and
    // default signal handling restored before any file is written.
    const qgen::StopConditions stop(limit);
    const qgen::ReplayEnd end = project.Load(replayed, progress, stop.flag());
    if (bar) bar->Finish();
    // A stop from the time limit exits with 1. Any other stop came from a signal and exits with
    // 130, and either return leaves the new directory to be removed.
    if (end == qgen::ReplayEnd::Stopped) {
      if (stop.timedOut())
        return Fail("the replay went past --max-seconds " + maxSeconds + " and was stopped; nothing was written");
      PrintMessage("the replay was interrupted; nothing was written");
      return 130;
    }
  }

  if (toStandardOutput) {
    if (const int status = WriteLayerToStandardOutput(engine->layers, layers->front(), format); status != 0)
      return status;
  } else {
    // Keep comes before the writes, so a write failure part way leaves the directory and the files
    // already written in place.
    directory.Keep();
    for (int n : *layers)
      if (const qgen::FileResult written =
              WriteLayer(engine->layers, n, format, std::filesystem::path(output) / LayerFileName(n, format));
          !written)
        return Fail(written.message);
  }
  // With -o -, the summary goes to standard error, so standard output carries only the image
  // bytes.
  const std::string summary = Shown(program) + ": " + std::to_string(project.byteCount()) + " bytes, " +
                              std::to_string(project.commandCount()) + " records, " +
                              std::to_string(layers->size()) + " layers written to " +
                              (toStandardOutput ? "standard output" : Shown(output)) + "\n";
  std::fputs(summary.c_str(), toStandardOutput ? stderr : stdout);
  return 0;
}

int Dump(const std::vector<std::string>& args) {
  // dump takes exactly one argument and no options at all.
  if (args.size() != 1 || args[0].starts_with("-"))
    return UsageError("dump needs exactly one program file");
  std::vector<uint8_t> program;
  if (const qgen::FileResult read = qgen::ReadWholeFile(args[0], program); !read)
    return Fail(read.message);
  // A write error sets std::cout's state, which is tested after the flush so that a failure in the
  // buffered tail is caught too.
  qgen::Disassemble(program, std::cout);
  std::cout.flush();
  return std::cout ? 0 : Fail("cannot write the listing");
}

int Asm(const std::vector<std::string>& args) {
  std::string listing, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return UsageError("-o needs a value");
      output = args[++i];
    } else if (args[i].starts_with("-")) {
      return UsageError("unknown option " + qgen::QuoteForMessage(args[i]));
    } else if (listing.empty()) {
      listing = args[i];
    } else {
      return UsageError("more than one listing given");
    }
  }
  if (listing.empty()) return UsageError("asm needs a listing file");
  if (output.empty()) return UsageError("asm needs an output file (-o PROGRAM.bin)");
  std::string error;
  // The terminal check comes before reading and assembling, so a refused -o - fails early.
  if (output == "-" && !StandardOutputTakesBytes(error)) return UsageError(error);
  std::vector<uint8_t> text;
  // Listings may reach kMaxListingSize, 1 GiB, well above the program limit, since a listing is
  // much longer than its program.
  if (const qgen::FileResult read = qgen::ReadWholeFile(listing, text, kMaxListingSize); !read)
    return Fail(read.message);
  const qgen::AssembleResult program =
      qgen::Assemble(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  // Errors take the form name:line: message, using the line number that Assemble reports.
  if (!program.ok) return Fail(Shown(listing) + ":" + std::to_string(program.line) + ": " + program.error);
  // The assembled size is checked against kMaxProgramSize, so a program over 64 MiB is never
  // written.
  if (static_cast<int64_t>(program.bytes.size()) > qgen::kMaxProgramSize)
    return Fail(Shown(listing) + ": the program would be " + std::to_string(program.bytes.size()) +
                " bytes, more than the limit of 64 MiB");
  if (output == "-") return WriteToStandardOutput(program.bytes);
  if (const qgen::FileResult written = qgen::WriteWholeFile(output, program.bytes); !written)
    return Fail(written.message);
  return 0;
}

// The options of a command: its one file and `-o`-style options that take
// a value, and flags that do not. Fills `values` by option name.
int ParseArguments(const std::vector<std::string>& args, const std::string& command,
                   const std::vector<std::string>& withValue, const std::vector<std::string>& flags,
                   std::string& file, std::map<std::string, std::string>& values) {
  // Returns 0 on success, or 2 after printing a usage message. values maps each option seen to its
  // value, or to "" for a flag, and the last occurrence wins. Listed options are matched before
  // the generic dash test, so "-o" passes where "-x" is rejected.
  for (size_t i = 0; i < args.size(); ++i) {
    if (std::find(withValue.begin(), withValue.end(), args[i]) != withValue.end()) {
      if (i + 1 >= args.size()) return UsageError(args[i] + " needs a value");
      values[args[i]] = args[i + 1];
      ++i;
    } else if (std::find(flags.begin(), flags.end(), args[i]) != flags.end()) {
      values[args[i]] = "";
    } else if (args[i].starts_with("-")) {
      return UsageError("unknown option " + qgen::QuoteForMessage(args[i]));
    } else if (file.empty()) {
      file = args[i];
    } else {
      return UsageError("more than one program given");
    }
  }
  if (file.empty()) return UsageError(command + " needs a program file");
  return 0;
}

// Text goes to standard output for "-" without the terminal check that binary output gets, and
// otherwise to the named file.
int WriteText(const std::string& text, const std::string& output) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (output == "-") return WriteToStandardOutput(bytes);
  if (const qgen::FileResult written = qgen::WriteWholeFile(output, bytes); !written) return Fail(written.message);
  return 0;
}

// --runs: a number of runs from 1 to 100, or nothing.
std::optional<int> ParseRuns(const std::string& value) {
  // Allowing at most three digits keeps stoi from overflowing and from seeing signs or spaces. So
  // "007" gives 7, while "1000" and "-1" are refused.
  const bool digits = !value.empty() && value.size() <= 3 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Text with non-digits becomes 0, which the range test then rejects.
  const int runs = digits ? std::stoi(value) : 0;
  if (runs < 1 || runs > 100) return std::nullopt;
  return runs;
}

// The program's records with their packed costs and replay times. The time
// of a long program goes into packing it once per record and replaying it:
// on a terminal, bars follow both.
qgen::CostReport MeasureCosts(std::span<const uint8_t> bytes, int runs) {
  qgen::CostReport report;
  report.bytes = static_cast<int64_t>(bytes.size());
  report.runs = runs;
  // The record list is filled first, since both measurement phases below are given report.records.
  report.records = qgen::ListRecords(bytes);
  report.packed = qgen::PackedSize(bytes);
  const bool onTerminal = ::isatty(STDERR_FILENO);
  // measure runs one phase under its own bar and scales the phase's done-of-total onto the bar's
  // 0..1024 range. For example, 3 of 12 gives 256, and max with 1 keeps a total of 0 from dividing
  // by zero.
  const auto measure = [&](const char* label, auto&& run) {
    std::unique_ptr<qgen::ProgressBar> bar;
    if (onTerminal) bar = std::make_unique<qgen::ProgressBar>(stderr, label);
    run([&bar](int64_t done, int64_t total) {
      if (bar) bar->Report(static_cast<int32_t>(done * 1024 / std::max<int64_t>(total, 1)));
    });
    if (bar) bar->Finish();
  };
  // hardware_concurrency may return 0 when unknown, so at least one thread is used.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  measure("packing   ", [&](const qgen::CostProgress& progress) {
    qgen::MeasurePackedCosts(bytes, report.records, threads, progress);
  });
  // One engine is made once and given to every replay run.
  const auto engine = std::make_unique<qgen::Engine>();
  measure("replaying ", [&](const qgen::CostProgress& progress) {
    qgen::MeasureReplayTimes(bytes, report.records, runs, *engine, progress);
  });
  return report;
}

int Stats(const std::vector<std::string>& args) {
  std::string program;
  std::map<std::string, std::string> options;
  if (const int status = ParseArguments(args, "stats", {"--runs"}, {"--json"}, program, options)) return status;
  // Without --runs, 5 runs are used; a given value must pass ParseRuns.
  const std::optional<int> runs = options.contains("--runs") ? ParseRuns(options["--runs"]) : 5;
  if (!runs)
    return UsageError("--runs takes a number of runs from 1 to 100, not " + qgen::QuoteForMessage(options["--runs"]));
  std::vector<uint8_t> bytes;
  if (const qgen::FileResult read = qgen::ReadWholeFile(program, bytes); !read) return Fail(read.message);
  const qgen::CostReport report = MeasureCosts(bytes, *runs);
  // The report always goes to standard output, and the table is headed with the program name as
  // Shown prints it.
  return WriteText(options.contains("--json") ? qgen::FormatCostJson(report)
                                              : qgen::FormatCostTable(report, Shown(program)),
                   "-");
}

int ExportC(const std::vector<std::string>& args) {
  std::string program;
  std::map<std::string, std::string> options;
  // export-c has no flags, and both -o and --name take values.
  if (const int status = ParseArguments(args, "export-c", {"-o", "--name"}, {}, program, options)) return status;
  if (!options.contains("-o")) return UsageError("export-c needs an output file (-o NAME.h)");
  const std::string& output = options["-o"];
  std::string name;
  if (options.contains("--name")) {
    name = options["--name"];
    if (!qgen::IsCIdentifier(name))
      return UsageError("--name " + qgen::QuoteForMessage(name) +
                        " is no C identifier: letters, digits and _, not starting with a digit, "
                        "not a keyword");
  } else {
    // Without --name, the identifier comes from the output file's stem, or from the program's stem
    // when writing to standard output. For example, "-o sky.h" works from "sky".
    name = qgen::CIdentifierFrom(std::filesystem::path(output == "-" ? program : output).stem().string());
  }
  std::vector<uint8_t> bytes;
  if (const qgen::FileResult read = qgen::ReadWholeFile(program, bytes); !read) return Fail(read.message);
  return WriteText(qgen::CHeader(bytes, name), output);
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is skipped, so args[0] is the command and the rest go to its handler.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  // Help goes to standard output with status 0, unlike usage errors, which go to standard error
  // with status 2.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "render") return Render(args);
  if (command == "dump") return Dump(args);
  if (command == "asm") return Asm(args);
  if (command == "stats") return Stats(args);
  if (command == "export-c") return ExportC(args);
  return UsageError("unknown command " + qgen::QuoteForMessage(command));
}
