// The member list reply 0x0C over arbitrary bytes: it decodes exactly when it holds the 14 bytes and
// the ten per member its count announces, with that many members in wire order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "signalling/fetch/cs0x0b_0x0c.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x20000) return 0;
  nskyz::av::CScopePtr<Cs0x0B_0x0C::tagDataSend> send;
  send.Attach(new Cs0x0B_0x0C::tagDataSend());
  Cs0x0B_0x0C::CCmdCodec codec;
  nskyz::av::tag_pt_obj* raw = nullptr;
  const bool ok =
      codec.DecodeBuffer(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), &raw, send.Get());
  nskyz::av::CScopePtr<Cs0x0B_0x0C::tagDataReply> reply;
  reply.Attach(static_cast<Cs0x0B_0x0C::tagDataReply*>(raw));
  const size_t count = size >= 10 ? (size_t{data[8]} << 8 | data[9]) : 0;
  if (ok != (size >= 14 + 10 * count)) abort();
  if (!ok) return 0;
  if (reply->users.size() != count) abort();
  for (size_t i = 0; i < count; ++i) {
    if (reply->users[i].cFlag != data[10 + 10 * i + 8] || reply->users[i].wUpdateKind != 0) abort();
  }
  return 0;
}
