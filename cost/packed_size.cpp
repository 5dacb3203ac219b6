#include "cost/packed_size.h"

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/fatal.h"

namespace qgen {
namespace {

// Input is fed in slices so that a stop request is seen between them.
constexpr size_t kSlice = size_t{64} << 10;

[[noreturn]] void Failed(lzma_ret code) {
  if (code == LZMA_MEM_ERROR) Fatal("tex_gen memory");
  // Any other refusal means the options above are wrong.
  std::fprintf(stderr, "PackedSize: liblzma refused the stream (code %d)\n", static_cast<int>(code));
  std::abort();
}

// Packs `bytes`, handing every piece of output to `sink`; false when stopped.
template <typename Sink>
bool Pack(std::span<const uint8_t> bytes, const std::atomic<bool>* stop, Sink sink) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME)) Failed(LZMA_OPTIONS_ERROR);
  options.dict_size = static_cast<uint32_t>(
      std::clamp<size_t>(bytes.size(), LZMA_DICT_SIZE_MIN, options.dict_size));
  // The extended LZMA1 filter with no flags writes no end marker.
  options.ext_flags = 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  lzma_stream stream = LZMA_STREAM_INIT;
  struct Ender {
    lzma_stream* s;
    ~Ender() { lzma_end(s); }
  } ender{&stream};
  if (const lzma_ret r = lzma_raw_encoder(&stream, filters); r != LZMA_OK) Failed(r);

  uint8_t out[kSlice];
  size_t fed = 0;
  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    if (stream.avail_in == 0 && fed < bytes.size()) {
      stream.next_in = bytes.data() + fed;
      stream.avail_in = std::min(kSlice, bytes.size() - fed);
      fed += stream.avail_in;
    }
    stream.next_out = out;
    stream.avail_out = sizeof out;
    const lzma_ret r = lzma_code(&stream, fed == bytes.size() ? LZMA_FINISH : LZMA_RUN);
    sink(out, sizeof out - stream.avail_out);
    if (r == LZMA_STREAM_END) return true;
    if (r != LZMA_OK) Failed(r);
  }
}

}  // namespace

int64_t PackedSize(std::span<const uint8_t> bytes, const std::atomic<bool>* stop) {
  if (bytes.empty()) return 0;
  int64_t size = 0;
  if (!Pack(bytes, stop, [&size](const uint8_t*, size_t n) { size += static_cast<int64_t>(n); }))
    return -1;
  return size;
}

std::vector<uint8_t> PackedBytes(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> packed;
  if (bytes.empty()) return packed;
  try {
    Pack(bytes, nullptr, [&packed](const uint8_t* p, size_t n) { packed.insert(packed.end(), p, p + n); });
  } catch (const std::bad_alloc&) {
    Fatal("tex_gen memory");
  }
  return packed;
}

}  // namespace qgen
