#include "signalling/framing/tcp_packet_length.h"

#include <cinttypes>

#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"
#include "signalling/framing/group_video_head_codec.h"
#include "signalling/framing/room_framing.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

namespace {
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
}  // namespace

unsigned char TcpGetPacketLength1(const unsigned char* data, unsigned int length, unsigned int& totalLength) {
  if (data == nullptr || length < kTcpPacketHeadBytes) return 0;
  if (data[0] == roomframing::kPBStart) {
    const uint64_t total =
        DWKRoomLogic::PBCmdCodec::CalcPacketLength(BigEndian32(data + 1), BigEndian32(data + 5));
    if (total >= roomframing::kMaxTcpPacketBytes) {
      KYZ_LOGE("room packet of %" PRIu64 " bytes refused", total);
      return 0;
    }
    totalLength = static_cast<unsigned int>(total);
    return 1;
  }
  if (data[0] == roomframing::kBinaryStart) {
    totalLength = (unsigned{data[1]} << 8) | data[2];
    return 1;
  }
  KYZ_LOGE("room packet framing error: first byte 0x%02x", data[0]);
  KYZ_ASSERT_FAILED();
  return 0;
}

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
