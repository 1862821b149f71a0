// Feeds arbitrary bytes to the FEC block reader: a block it accepts must hold its whole length,
// header, parity and end markers, inside the bytes given, with a header the coding engine accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engineos/pyxo_log.h"
#include "packet/fec/rs_data_group_receive.h"
#include "packet/fec/rs_data_group_send.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  // An exact copy, so that any read past the block meets the allocator's red zone.
  const std::vector<uint8_t> block(data, data + size);
  PX::FECHeader h;
  const int usable =
      PX::CRSDataGroupReceive::vFmtDecodeHeader(block.data(), static_cast<int>(block.size()), &h);
  if (!usable) return 0;
  if (static_cast<size_t>(h.usLen) + PX::kFECBlockOverhead > size) __builtin_trap();
  if (PX::CRSDataGroupReceive::CheckRSParameters(&h) != 0) __builtin_trap();
  // What the writer makes of the header reads back the same.
  std::vector<uint8_t> again(static_cast<size_t>(h.usLen) + PX::kFECBlockOverhead);
  PX::CRSDataGroupSend::vFmtEncodeHeader(h, h.usLen, again.data(), block.data() + PX::kFECBlockHeaderBytes);
  PX::FECHeader back;
  if (!PX::CRSDataGroupReceive::vFmtDecodeHeader(again.data(), static_cast<int>(again.size()), &back))
    __builtin_trap();
  if (back.usLen != h.usLen || back.ucId != h.ucId || back.ucN != h.ucN || back.ucM != h.ucM ||
      back.usSn != h.usSn)
    __builtin_trap();
  return 0;
}
