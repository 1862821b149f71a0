// Feeds arbitrary bytes to the audio packet reader and walks everything it hands out: the frames
// through the payload cursor (and the terminator step), the frame count, the predicates and the
// time conversion. Every frame and every cursor position must lie inside the packet, and the frame
// count must match what the cursor yields for the prefixed versions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engineos/pyxo_log.h"
#include "packet/format/pyxo_fmt_dec.h"

namespace {

bool Inside(const uint8_t* p, int n, const uint8_t* start, size_t size) {
  return n >= 0 && p >= start && p + n <= start + size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  // An exact copy, so that any read past the packet meets the allocator's red zone.
  const std::vector<uint8_t> packet(data, data + size);
  pyxo_fmt_info_t info;
  const int r = pyxo_fmt_decode(packet.data(), static_cast<int>(packet.size()), &info);
  if (r != info.result) __builtin_trap();
  pyxo_fmt_is_audio(&info);
  pyxo_fmt_is_merge(&info);
  pyxo_fmt_is_eos(&info);
  pyxo_fmt_is_arq(&info);
  pyxo_fmt_ts_100n(&info, info.ts);
  if (info.payload && !Inside(info.payload, info.payload_left, packet.data(), packet.size()))
    __builtin_trap();
  const int count = pyxo_fmt_payload_cnt(&info);
  pyxo_fmt_info_t again = info;
  int frames = 0;
  const uint8_t* frame = nullptr;
  int length = 0;
  while (pyxo_fmt_payload(&info, &frame, &length) == 0) {
    if (!Inside(frame, length, packet.data(), packet.size()) || length == 0) __builtin_trap();
    if (++frames > static_cast<int>(size)) __builtin_trap();  // the cursor must move
  }
  if (r == 0 && (info.version == 2 || info.version == 3) && count != frames && count != 1) __builtin_trap();
  pyxo_fmt_dec_end(&info);
  if (info.payload && !Inside(info.payload, info.payload_left, packet.data(), packet.size()))
    __builtin_trap();
  // The terminator step on a cursor that was never moved.
  pyxo_fmt_dec_end(&again);
  if (again.payload && !Inside(again.payload, again.payload_left, packet.data(), packet.size()))
    __builtin_trap();
  return 0;
}
