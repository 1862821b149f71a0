// AbilityOptionRes over arbitrary bytes, then into the ability result: every entry of both tables
// is read, in order, and a table exists exactly when it has entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "signalling/ability/ability_option_pb_codec.h"

namespace {

template <class Entries>
void Check(const Entries& entries, const tagUDTSkipInfo* table, int32_t count) {
  if (count != entries.size() || (count > 0) != (table != nullptr)) abort();
  for (int32_t i = 0; i < count; ++i) {
    const auto& e = entries.Get(i);
    if (table[i].DataLen != e.data_len() || table[i].LeftFrm != e.left_frm() ||
        table[i].TotalFrm != e.total_frm())
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x20000) return 0;
  nskyz::im::groupvideo::access::AbilityOptionRes message;
  if (!message.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  tagAbilityOptionRes res;
  if (!DWKRoomLogic::PBCmdCodec::DecodeAbilityOptionRes(message, &res)) abort();
  Check(message.skip_table(), res.pSkipTable.get(), res.nSkipTableCount);
  Check(message.mic_skip_table(), res.pMicSkipTable.get(), res.nMicSkipTableCount);
  if (message.has_video_limit_res() != (res.pVideoLimitRes != nullptr)) abort();
  return 0;
}
