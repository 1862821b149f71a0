// The ability option's binary form over arbitrary bytes: read into a record, then the record is
// written again and read back; the buffer items it kept survive the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "signalling/ability/dwk_ability_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x20000) return 0;
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  DWKRoomLogic::CmdCodec::CDWKAbilityCodec reader;
  if (!reader.DecodeBuffer(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), option.Get(), nullptr))
    return 0;
  DWKRoomLogic::CmdCodec::CDWKAbilityCodec writer;
  nskyz::av::CBIBuffer out;
  if (!writer.CodeST(option.Get(), out)) return 0;
  nskyz::av::CScopePtr<tagDWKAbilityOption> again;
  again.Attach(new tagDWKAbilityOption());
  DWKRoomLogic::CmdCodec::CDWKAbilityCodec back;
  if (!back.DecodeBuffer(out.GetNativeBuf(), out.GetSize(), again.Get(), nullptr)) abort();
  for (int i = 0; i < 8; ++i) {
    if ((option->dwMask & (tagDWKAbilityOption::kMaskItem2 << i)) &&
        !(again->bufItems2To9[i] == option->bufItems2To9[i]))
      abort();
  }
  return 0;
}
