// The quit reply body over arbitrary bytes: it decodes exactly when it holds the four-byte value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "signalling/quit/cs0x11_0x12.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x20000) return 0;
  nskyz::av::CScopePtr<Cs0x11_0x12::tagDataSend> send;
  send.Attach(new Cs0x11_0x12::tagDataSend(0));
  Cs0x11_0x12::CCmdCodec codec;
  nskyz::av::tag_pt_obj* raw = nullptr;
  const bool ok =
      codec.DecodeBuffer(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), &raw, send.Get());
  nskyz::av::CScopePtr<Cs0x11_0x12::tagDataReply> reply;
  reply.Attach(static_cast<Cs0x11_0x12::tagDataReply*>(raw));
  // Three bytes must be refused and four accepted; bytes after the fourth change nothing.
  if (ok != (size >= 4)) abort();
  // The value is big-endian: 00 00 01 02 must read as 258. Testing ok first keeps reply and
  // data[3] untouched after a refused decode.
  if (ok && reply->dwReplyValue !=
                (uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3]))
    abort();
  return 0;
}
