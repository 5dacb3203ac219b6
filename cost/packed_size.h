#pragma once

// What a program costs where it ends up: inside an executable packed by a
// size-coding packer. The measure is a raw LZMA stream (LZMA1, no header, no
// end marker: the production knows its program's length) made with xz's
// preset 9 and the extreme flag, so that the figure is the bytes the packer's
// own LZMA would spend on the program and not a container's.
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace qgen {

// The packed size in bytes of `bytes`; 0 for no bytes (nothing is stored).
// Returns -1 when `stop` was set while packing. Memory running out is fatal
// ("tex_gen memory"), as for the layers.
//
// The dictionary is preset 9's 64 MiB cut down to the input's size (at least
// 4 KiB): a larger one finds no other matches in a shorter input, and would
// cost a 64 MiB hash table on every call.
int64_t PackedSize(std::span<const uint8_t> bytes, const std::atomic<bool>* stop = nullptr);

// The stream PackedSize counts, for whoever wants to unpack it: an LZMA1
// decoder told the unpacked length and lc 3, lp 0, pb 2.
std::vector<uint8_t> PackedBytes(std::span<const uint8_t> bytes);

}  // namespace qgen
