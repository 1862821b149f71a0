// sc0x199_0x200.h: the relayed-data push 0x199 (body GroupVideoBodyReq field 37,
// C2CSignalTransferReq): data another member sent through the room server. It is never
// acknowledged. The data and receiver list are another client's: untrusted, bounded by the packet.
// Threads: the codec is used on the processor's network task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signalling/base/sc_push_data.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"

namespace Sc0x199_0x200 {

constexpr uint32_t kSubCmd = 0x199;

struct tagDataRecv : tagScPushDataRecv {
  uint32_t dwFlag = 0;  // the delivery flag (KYZ_AV_C2C_DATA_FLAG)
  uint64_t u64SrcUin = 0;
  std::vector<uint64_t> dstUins;
  uint64_t u64Value5 = 0;    // field 5
  uint64_t u64SendTime = 0;  // field 4, not interpreted
  std::string data;

 protected:
  ~tagDataRecv() override = default;
};

// The push has no acknowledgement; the record only completes the codec's pair.
struct tagDataReply : tagScPushDataReply {
 protected:
  ~tagDataReply() override = default;
};

class CCmdCodec : public CDWKPBCmdCodecT<tagDataReply, tagDataRecv> {
 public:
  // Never acknowledged: false.
  bool CodePBBuffer(nskyz::av::CBIBuffer& out) override;
  // False (failed-check line) without fields 1, 2 and 7, or with flag 0 and no receivers.
  bool DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* reply) override;
};

}  // namespace Sc0x199_0x200
