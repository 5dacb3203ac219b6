// qgen: the headless player. Replays a .bin program exactly as the
// generator's Open does and writes layers as Targa files, or lists the
// program's records.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/layer_list.h"
#include "export/png.h"
#include "export/targa.h"
#include "program/assembler.h"
#include "program/disassembler.h"
#include "program/project.h"

namespace {

constexpr const char* kUsage =
    "usage: qgen render PROGRAM.bin -o DIR [--layers LIST] [--format tga|png]\n"
    "       qgen dump PROGRAM.bin\n"
    "       qgen asm LISTING.txt -o PROGRAM.bin\n"
    "       qgen --help\n"
    "\n"
    "render  replays the program and writes DIR/layer00.tga ... DIR/layer63.tga\n"
    "        (--layers selects some, e.g. 0,5,10-12; --format png writes 8-bit RGBA\n"
    "        PNG files instead); prints the program's length\n"
    "        in bytes and its number of records\n"
    "dump    prints one line per record: offset, operation, operands by name\n"
    "asm     turns such a listing (also written by hand) back into a program\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "qgen: %s\n", message.c_str());
  return 1;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qgen: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

void DrawProgress(int32_t value) {
  const int width = 40;
  const int clamped = value > 1024 ? 1024 : value;
  const int filled = clamped * width / 1024;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
               width - filled, "", clamped * 100 / 1024);
}

int Render(const std::vector<std::string>& args) {
  std::string program, outDir, layerList = "0-63", format = "tga";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--layers" || args[i] == "--format") {
      if (i + 1 >= args.size()) return UsageError(args[i] + " needs a value");
      std::string& value = args[i] == "-o" ? outDir : args[i] == "--layers" ? layerList : format;
      value = args[++i];
    } else if (args[i].starts_with("-")) {
      return UsageError("unknown option " + args[i]);
    } else if (program.empty()) {
      program = args[i];
    } else {
      return UsageError("more than one program given");
    }
  }
  if (program.empty()) return UsageError("render needs a program file");
  if (outDir.empty()) return UsageError("render needs an output directory (-o DIR)");
  if (format != "tga" && format != "png") return UsageError("unknown format \"" + format + "\": use tga or png");
  std::string error;
  const auto layers = qgen::ParseLayerList(layerList, error);
  if (!layers) return UsageError(error);

  auto engine = std::make_unique<qgen::Engine>();
  qgen::Project project(*engine);
  const bool bar = ::isatty(STDERR_FILENO);
  qgen::ProgressCallback progress;
  if (bar) progress = DrawProgress;
  const qgen::FileResult opened = project.Open(program, progress);
  if (bar) std::fputc('\n', stderr);
  if (!opened) return Fail(opened.message);
  if (!opened.message.empty()) std::fprintf(stderr, "qgen: %s\n", opened.message.c_str());

  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) return Fail("cannot create directory \"" + outDir + "\": " + ec.message());
  for (int n : *layers) {
    char name[32];
    std::snprintf(name, sizeof name, "layer%02d.%s", n, format.c_str());
    const auto path = std::filesystem::path(outDir) / name;
    const qgen::FileResult written = format == "png" ? qgen::WritePng(engine->layers, n, path)
                                                     : qgen::WriteTarga(engine->layers, n, path);
    if (!written) return Fail(written.message);
  }
  std::printf("%s: %lld bytes, %lld records, %zu layers written to %s\n", program.c_str(),
              static_cast<long long>(project.byteCount()),
              static_cast<long long>(project.commandCount()), layers->size(), outDir.c_str());
  return 0;
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].starts_with("-"))
    return UsageError("dump needs exactly one program file");
  std::vector<uint8_t> program;
  if (const qgen::FileResult read = qgen::ReadWholeFile(args[0], program); !read)
    return Fail(read.message);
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
      return UsageError("unknown option " + args[i]);
    } else if (listing.empty()) {
      listing = args[i];
    } else {
      return UsageError("more than one listing given");
    }
  }
  if (listing.empty()) return UsageError("asm needs a listing file");
  if (output.empty()) return UsageError("asm needs an output file (-o PROGRAM.bin)");
  std::vector<uint8_t> text;
  if (const qgen::FileResult read = qgen::ReadWholeFile(listing, text); !read)
    return Fail(read.message);
  const qgen::AssembleResult program =
      qgen::Assemble(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  if (!program.ok) return Fail(listing + ":" + std::to_string(program.line) + ": " + program.error);
  if (const qgen::FileResult written = qgen::WriteWholeFile(output, program.bytes); !written)
    return Fail(written.message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "render") return Render(args);
  if (command == "dump") return Dump(args);
  if (command == "asm") return Asm(args);
  return UsageError("unknown command \"" + command + "\"");
}
