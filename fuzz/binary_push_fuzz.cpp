// The binary push bodies over arbitrary bytes (the first byte picks the member, multi-part,
// network-state or kick-out push): a body decodes exactly when it holds every field its counts
// announce, the records hold as many entries as were announced, and a handler without a sink takes
// what decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "signalling/push/sc0x19_0x1a.h"
#include "signalling/push/sc0x23_0x24.h"
#include "signalling/push/sc0x2d_0x2e.h"
#include "signalling/push/sc0x62_0x63.h"

namespace {

// Picks a codec by the first byte modulo 4, decodes the rest as one push body and aborts when the
// codec's verdict differs from the length worked out here from the big-endian counts in the same
// bytes. The pushes of cases 1 to 3 then go through their handler with a fresh reply; the case 0
// body is only decoded.
uint32_t U16At(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

// A success without a record aborts, so callers may dereference the result whenever ok is true.
template <class Codec, class Recv>
nskyz::av::CScopePtr<Recv> Decode(const uint8_t* data, size_t size, bool& ok) {
  Codec codec;
  nskyz::av::tag_pt_obj* raw = nullptr;
  ok = codec.DecodeBuffer(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), &raw, nullptr);
  nskyz::av::CScopePtr<Recv> recv;
  recv.Attach(static_cast<Recv*>(raw));
  if (ok && !recv) abort();
  return recv;
}

template <class Handler, class Recv, class Reply>
void Handle(Recv* recv) {
  AVScopePtr<Handler> handler;
  handler.Attach(new Handler());
  nskyz::av::CScopePtr<Reply> reply;
  reply.Attach(new Reply());
  if (!handler->HandleRecvData(recv, reply.Get())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x20000) return 0;
  const uint8_t pick = data[0] % 4;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  bool ok = false;
  switch (pick) {
    case 0: {
      auto r = Decode<Sc0x19_0x1A::CCmdCodec, Sc0x19_0x1A::tagDataRecv>(body, n, ok);
      // Ten fixed bytes plus 12 per user: a count of 2 needs n >= 34. The first test
      // short-circuits, so U16At does not read the count of a shorter body.
      if (ok != (n >= 6 && n >= 10 + 12 * U16At(body))) abort();
      if (ok && r->users.size() != r->wCount) abort();
      break;
    }
    case 1: {
      auto r = Decode<Sc0x23_0x24::CCmdCodec, Sc0x23_0x24::tagDataRecv>(body, n, ok);
      // The count is in bytes 8 and 9, hence the n >= 10 guard; a count of 5 needs 15 bytes.
      if (ok != (n >= 10 && n >= 10 + U16At(body + 8))) abort();
      if (ok)
        Handle<Sc0x23_0x24::CScPushHandler, Sc0x23_0x24::tagDataRecv, Sc0x23_0x24::tagDataReply>(r.Get());
      break;
    }
    case 2: {
      auto r = Decode<Sc0x2D_0x2E::CCmdCodec, Sc0x2D_0x2E::tagDataRecv>(body, n, ok);
      // Six fixed bytes plus 14 per state, so a count of 1 needs 20.
      if (ok != (n >= 2 && n >= 6 + 14 * U16At(body))) abort();
      if (ok && r->states.size() != U16At(body)) abort();
      if (ok)
        Handle<Sc0x2D_0x2E::CScPushHandler, Sc0x2D_0x2E::tagDataRecv, Sc0x2D_0x2E::tagDataReply>(r.Get());
      break;
    }
    default: {
      auto r = Decode<Sc0x62_0x63::CCmdCodec, Sc0x62_0x63::tagDataRecv>(body, n, ok);
      if (ok != (n >= 11)) abort();
      if (ok && r->cClientType != body[6]) abort();
      if (ok)
        Handle<Sc0x62_0x63::CScPushHandler, Sc0x62_0x63::tagDataRecv, Sc0x62_0x63::tagDataReply>(r.Get());
      break;
    }
  }
  return 0;
}
