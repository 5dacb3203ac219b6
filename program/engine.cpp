#include "program/engine.h"

namespace qgen {

Engine::Engine() { layers.initialise(63, 256, 256); }

bool Engine::Execute(const Record& record) {
  const OpcodeInfo* info = FindOpcode(record.opcode);
  if (!info || !OperandsInRange(record, layers.layerCount())) return false;
  info->execute(*this, record);
  return true;
}

Record Engine::DecodeAt(int64_t position) {
  const OpcodeInfo* info = FindOpcode(stream.at(position));
  if (!info) return Record{stream.at(position), {}, {}};
  return DecodeRecordWith(*info, [&](int k) -> int { return stream.at(position + k); });
}

void Engine::replay(const ProgressCallback& progress) {
  int64_t p = 0;
  while (p < stream.length()) {
    const uint8_t opcode = stream.at(p);
    int64_t end = p;
    if (const OpcodeInfo* info = FindOpcode(opcode)) {
      Execute(DecodeRecordWith(*info, [&](int k) -> int { return stream.at(p + k); }));
      end = p + stream.RecordLength(p) - 1;
    }
    p = end + 1;
    // 64-bit: the product passes 32 bits once a stream is over 2 MiB.
    if (progress) progress(static_cast<int32_t>(p * 1024 / stream.length()));
  }
  stream.setLength(p);
}

void Engine::ClearAllLayers() {
  for (int n = 0; n < layers.layerCount(); ++n) layers.ClearLayer(static_cast<uint8_t>(n), 15);
}

}  // namespace qgen
