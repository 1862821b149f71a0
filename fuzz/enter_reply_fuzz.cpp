// The enter reply body (GroupVideoBodyRes with CreateRoomAndInRes) over arbitrary bytes: what
// decodes has frame-skip tables whose counts match their entries and the account type's low byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/enter/cs0x109_0x10a.h"

// Decodes the input twice, through the codec and directly as a protobuf message, and aborts when
// the codec's record disagrees with the message. Input the codec refuses ends the run without a
// comparison.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x20000) return 0;
  nskyz::av::CScopePtr<Cs0x109_0x10A::tagDataSend> send;
  send.Attach(new Cs0x109_0x10A::tagDataSend());
  Cs0x109_0x10A::CCmdCodec codec;
  nskyz::av::tag_pt_obj* raw = nullptr;
  const bool ok =
      codec.DecodeBuffer(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), &raw, send.Get());
  nskyz::av::CScopePtr<Cs0x109_0x10A::tagDataReply> reply;
  reply.Attach(static_cast<Cs0x109_0x10A::tagDataReply*>(raw));
  if (!ok || !reply) return 0;
  nskyz::im::groupvideo::access::GroupVideoBodyRes body;
  // Bytes the codec accepted must parse as the message too.
  if (!body.ParseFromArray(data, static_cast<int>(size))) abort();
  const auto& res = body.create_room_and_in_res();
  // Just the low byte is compared: a field value of 0x1234 requires 0x34.
  if (res.has_field_12() && reply->cAccType != (res.field_12() & 0xFFu)) abort();
  if (const tagAbilityOptionRes* a = reply->pAbilityOptionRes.get()) {
    const auto& m = res.ability_option_res();
    if (a->nSkipTableCount != m.skip_table_size() || a->nMicSkipTableCount != m.mic_skip_table_size())
      abort();
    if ((a->nSkipTableCount > 0) != (a->pSkipTable != nullptr)) abort();
    // Checks the last entry, which is the one a table filled too short would get wrong. The count
    // test comes first, so an empty table is not indexed at -1.
    if (a->nMicSkipTableCount > 0 && a->pMicSkipTable[a->nMicSkipTableCount - 1].DataLen !=
                                         m.mic_skip_table(a->nMicSkipTableCount - 1).data_len())
      abort();
  }
  return 0;
}
