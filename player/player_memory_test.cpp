// The player library when memory runs out, or when a C++ host's progress
// function throws: a status, never an exit and never an exception into the
// host; the next replay works.
// Memory is taken away by replacing the global allocation functions of this
// program, which the library's own allocations go through.
#include <qgen/player.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool g_refuse = false;  // refuse every allocation of at least 256 bytes

void* Allocate(std::size_t size) {
  if (g_refuse && size >= 256) return nullptr;
  return std::malloc(size ? size : 1);
}

int g_failures = 0;
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "failed: %s\n", what);
  ++g_failures;
}

}  // namespace

// The replacements allocate with malloc and free with free, as a set; gcc
// cannot see that and warns about the pairing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main() {
  // No memory at all: no player, and the process goes on.
  g_refuse = true;
  Check(qgen_player_create() == nullptr, "create without memory gives no player");
  g_refuse = false;

  struct Case {
    const char* name;
    std::vector<uint8_t> program;
  };
  const Case cases[] = {
      // blurs/normal takes a temporary layer.
      {"a temporary layer", {2, 0, 15, 16, 7, 20, 0, 15, 4, 1}},
      // create/perlin keeps its lattice rows in buffers of its own.
      {"an operation's buffers", {5, 0, 15, 8, 200, 3}},
      // A program longer than the stream's buffer makes it grow.
      {"the stream", std::vector<uint8_t>(4096, 4)},
  };
  std::vector<uint8_t> expected(256 * 256 * 4), actual(256 * 256 * 4);
  for (const Case& c : cases) {
    std::fprintf(stderr, "case: %s\n", c.name);
    qgen_player* reference = qgen_player_create();
    Check(qgen_player_replay(reference, c.program.data(), c.program.size(), nullptr, nullptr) == QGEN_OK,
          "replay with memory");
    Check(qgen_player_read_rgba(reference, 0, expected.data()) == QGEN_OK, "read");
    qgen_player_free(reference);

    qgen_player* player = qgen_player_create();
    Check(player != nullptr, "create with memory");
    if (!player) return 1;
    g_refuse = true;
    const qgen_status status = qgen_player_replay(player, c.program.data(), c.program.size(), nullptr, nullptr);
    g_refuse = false;
    Check(status == QGEN_ERROR_OUT_OF_MEMORY, "out of memory is a status");
    Check(std::strstr(qgen_player_last_error(player), "memory") != nullptr, "the message says so");

    Check(qgen_player_replay(player, c.program.data(), c.program.size(), nullptr, nullptr) == QGEN_OK,
          "the next replay works");
    Check(qgen_player_read_rgba(player, 0, actual.data()) == QGEN_OK, "read again");
    Check(actual == expected, "and gives the same layers");
    qgen_player_free(player);
  }

  // A progress function that throws stops the replay with its own status.
  qgen_player* player = qgen_player_create();
  const uint8_t program[] = {4, 0, 15, 2, 0, 15, 16, 7, 4, 1, 15};
  const qgen_status thrown = qgen_player_replay(
      player, program, sizeof program, [](int32_t, void*) { throw 42; }, nullptr);
  Check(thrown == QGEN_ERROR_CALLBACK, "a throwing progress function is its own status");
  Check(std::strstr(qgen_player_last_error(player), "exception") != nullptr, "and says so");
  Check(qgen_player_replay(player, program, sizeof program, nullptr, nullptr) == QGEN_OK,
        "the next replay works");
  qgen_player_free(player);

  std::printf("%s\n", g_failures ? "FAILED" : "passed");
  return g_failures ? 1 : 0;
}
