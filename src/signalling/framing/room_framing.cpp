#include "signalling/framing/room_framing.h"

#include <cinttypes>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {
namespace roomframing {

bool FitsBinaryLength(uint64_t total, const char* what) {
  if (total <= kMaxBinaryPacketBytes) return true;
  KYZ_LOGE("%s of %" PRIu64 " bytes is refused: its 16-bit length cannot describe it", what, total);
  return false;
}

bool BeginBinaryPacket(CBIPack& out, uint64_t total, uint16_t& lengthField, const char* what) {
  if (!FitsBinaryLength(total, what)) return false;
  lengthField = static_cast<uint16_t>(total);
  out.SetGrowLen(static_cast<uint32_t>(total));  // one allocation of the packet's size
  return true;
}

bool ReadBodyToEnd(CBIPack& in, tag_bi_buf& body, uint8_t& end) {
  const uint32_t left = in.GetBufferByteLeft();
  if (left == 0) return false;
  if (!ReadBytes(in, left - 1, body)) return false;
  return in.Getuint8(&end, 1) != 0;
}

bool ReadBytes(CBIPack& in, uint32_t n, tag_bi_buf& out) {
  if (n > in.GetBufferByteLeft()) return false;
  if (n == 0) {
    out.empty();
    return true;
  }
  unsigned char* p = nullptr;
  if (!in.GetBuf(&p, static_cast<int>(n), 1)) return false;
  return bi_put_buf(out, p, n) != 0;
}

}  // namespace roomframing
}  // namespace av
}  // namespace nskyz
