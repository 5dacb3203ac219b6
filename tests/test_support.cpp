/*
 * Helpers shared by the tests: they snapshot whole layers, fill layers with seeded noise, make a
 * private temporary directory, and read and write raw files. They can also run a built binary with
 * its standard error on a pseudo-terminal, so output meant for a terminal can be captured. The
 * generators are seeded, so a failing test sees the same bytes on every run.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace qgen::test {

std::vector<uint8_t> Snapshot(const Engine& engine) {
  const LayerSet& layers = engine.layers;
  // One plane is width × height bytes, and each layer is four such planes.
  const size_t plane = static_cast<size_t>(layers.width()) * layers.height();
  std::vector<uint8_t> bytes;
  bytes.reserve(plane * 4 * layers.layerCount());
  // The order is layer, then channel 0 to 3, so two snapshots compare equal only if every byte
  // matches in the same place.
  for (int n = 0; n < layers.layerCount(); ++n)
    for (int c = 0; c < 4; ++c) {
      const uint8_t* p = layers.plane(n, c);
      bytes.insert(bytes.end(), p, p + plane);
    }
  return bytes;
}

void FillRandom(Engine& engine, int layer, uint32_t seed) {
  const size_t plane = static_cast<size_t>(engine.layers.width()) * engine.layers.height();
  // Seed 0 starts at state 1 and seed 1 at 2654435762.
  uint32_t state = seed * 2654435761u + 1;
  for (int c = 0; c < 4; ++c) {
    uint8_t* p = engine.layers.plane(layer, c);
    for (size_t i = 0; i < plane; ++i) {
      // A linear congruential step modulo 2^32. The top byte is kept because the low bits of such
      // a generator repeat with short periods.
      state = state * 1664525u + 1013904223u;
      p[i] = static_cast<uint8_t>(state >> 24);
    }
  }
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qgen-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory with owner-only
  // access.
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  // The error-code overloads used with ec keep the destructor from throwing when a path is gone or
  // removal fails.
  std::error_code ec;
  // Tests may have taken permissions away; give them back so removal works.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  // Keeps the low byte of each 32-bit output.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads every byte unchanged; a file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TerminalRun RunOnTerminal(const std::string& binary, const std::vector<std::string>& args,
                          const std::filesystem::path& output) {
  TerminalRun run;
  int master = -1, slave = -1;
  // Without a terminal, the run reports no output and exitedZero stays false.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  std::vector<char*> argv;
  // argv is built before fork, so the child does no allocation before exec.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, STDERR_FILENO);
    // Standard output goes to the file and standard error to the terminal.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::close(master);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  // The parent has closed its slave end, so read gives 0 or an error once the child has exited and
  // its ends of the terminal are closed, and the loop stops.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) run.shown.append(buffer, static_cast<size_t>(n));
  ::close(master);
  int status = 0;
  // Only a normal exit with status 0 counts; a failed exec's 127 or a death by signal gives false.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace qgen::test
