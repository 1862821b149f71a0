// dwk_ability_option.h: tagDWKAbilityOption, what the client tells the room server it is and can do
// when it enters a room or changes its abilities, with its sub-records: the general limit (device,
// client, link and CPU), the audio capability, the video limits and the special UDT, video and audio
// parameters in force. The protocol-message converters (ability_option_pb_codec.h) write the four
// sub-records; the presence mask and the binary items serve only the record's binary form
// (dwk_ability_codec.h).
// Threads: a counted record; the session fills it on the worker task and hands it on by reference.
// Whoever sends it (the enter handler, the ability change) owns its fields until the send returns;
// the converters lower-case texts of the record in place while they encode it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/str/strutf8.h"
#include "protocol/groupvideo_access/ability_values.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"

struct tagCPULimit {
  uint32_t dwMHz = 0;
  uint64_t u64ID = 0;    // CPU type number
  uint32_t dwCount = 0;  // physical cores
  uint64_t u64InstSet = 0;
  uint32_t dwCacheL2 = 0;          // bytes
  uint32_t dwCacheL3 = 0;          // bytes
  nskyz::av::xp::strutf8 strName;  // brand text
  // The five further texts; the session puts the device name into the second.
  nskyz::av::xp::strutf8 strText8;
  nskyz::av::xp::strutf8 strDeviceName;
  nskyz::av::xp::strutf8 strText10;
  nskyz::av::xp::strutf8 strText11;
  nskyz::av::xp::strutf8 strText12;
  uint32_t dwReserved = 0;  // no conversion uses it
};

struct tagGeneralLimit {
  uint8_t bTCP = 0;         // the server entry in use is reached over TCP; set before each send
  uint8_t cPeer = 0;        // network type of the device
  uint8_t cClientType = 0;  // terminal type
  uint32_t dwDevice = 0;    // operating system type number
  // Derived from the room type; not given (kAbilityValueNotGiven) by default. Every value of the
  // special parameters below that is not given stays off the wire too.
  uint32_t dwGeneralRoleType = nskyz::im::groupvideo::access::kAbilityValueNotGiven;
  nskyz::av::xp::strutf8 strOS;  // name and version, one space between
  nskyz::av::xp::strutf8 strClientVersion;
  tagCPULimit cpuLimit;
};

struct tagAudioLimit {
  uint32_t dwCheckInfo = 0;
  uint32_t dwVersion = 0;
  uint32_t dwChannel = 0;
  nskyz::av::tag_bi_buf bufEncode;
  nskyz::av::tag_bi_buf bufDecode;
};

// The video sub-records carry no names for their numbers: the conversions copy them in order.
struct tagVideoFormat {
  uint32_t dwValues[3] = {0, 0, 0};
};

struct tagVideoCodecLimit {
  uint32_t dwValues[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct tagVideoPAC {
  uint32_t dwValues[4] = {0, 0, 0, 0};
};

struct tagCameraLimit {
  uint32_t dwSource = 0;
  nskyz::av::xp::strutf8 strName;
  std::vector<tagVideoFormat> formats;
};

class tagVideoLimit {
 public:
  static constexpr int kCodecLimitCount = 10;

  tagVideoLimit() = default;
  tagVideoLimit(const tagVideoLimit&) = delete;
  tagVideoLimit& operator=(const tagVideoLimit&) = delete;
  virtual ~tagVideoLimit() = default;

  std::unique_ptr<tagCameraLimit> pCameraLimit;  // may be null
  uint32_t dwWidth = 0;
  uint32_t dwHeight = 0;
  uint32_t dwArq = 0;
  uint32_t dwKalman = 0;
  uint32_t dwQStar = 0;
  uint32_t dwHwacc = 0;
  uint32_t dwFECType = 0;
  tagVideoCodecLimit codecLimits[kCodecLimitCount];
  std::vector<tagVideoPAC> pacs;
  nskyz::av::tag_bi_buf bufs[4];  // VideoLimit fields 11 to 14
};

struct tagSpeciUDTParam {
  uint32_t dwSendq = 0;
  uint32_t dwMinResend = 0;
  uint32_t dwMaxResend = 0;
  uint32_t dwRtt = 0;
  uint32_t dwReget1 = 0;
  uint32_t dwReget2 = 0;
  uint32_t dwTimeout = 0;
  uint32_t dwRecvq = 0;
  uint32_t dwFlag = 0;
  uint32_t dwResendCnt = 0;
  uint32_t dwTimerResendCnt = 0;
  uint32_t dwSwitch = 0;
  uint32_t dwField13 = 0;
  uint32_t dwField14 = 0;
};

struct tagSpeciVidParam {
  uint32_t dwProto = 0;
  uint32_t dwWidth = 0;
  uint32_t dwHeight = 0;
  uint32_t dwFps = 0;
  uint32_t dwBitrate = 0;
  uint32_t dwMaxqp = 0;
  uint32_t dwMinqp = 0;
  uint32_t dwGop = 0;
  uint32_t dwQClearswh = 0;
  uint32_t dwQCleargrade = 0;
  uint32_t dwFecswh = 0;
  uint32_t dwMaxwidth = 0;
  uint32_t dwMaxheight = 0;
  uint32_t dwMaxbitrate = 0;
  uint32_t dwMinbitrate = 0;
  uint32_t dwSmallVideSwh = 0;
  uint32_t dwAnchorType = 0;
  uint32_t dwField18 = 0;
};

struct tagSpeciAudParam {
  uint32_t dwCodec = 0;
  uint32_t dwFs = 0;
  uint32_t dwCh = 0;
  uint32_t dwDuration = 0;
  uint32_t dwBitrate = 0;
  uint32_t dwAecFlag = 0;
  uint32_t dwAgcFlag = 0;
  uint32_t dwAnsFlag = 0;
  uint32_t dwAinsFlag = 0;
  uint32_t dwVadFlag = 0;
  uint32_t dwFecFlag = 0;
  uint32_t dwSpJitterMinmaxDelayMs = 0;
  uint32_t dwSpJitterMaxmaxDelayMs = 0;
  uint32_t dwSpJitterDropScalefactor = 0;
  uint32_t dwSpJitterMinDelayMs = 0;
};

struct tagSpeciParam {
  std::unique_ptr<tagSpeciUDTParam> pUDTParam;  // may be null
  std::unique_ptr<tagSpeciVidParam> pVidParam;  // may be null
  std::unique_ptr<tagSpeciAudParam> pAudParam;  // may be null
};

struct tagDWKAbilityOption : nskyz::av::tag_pt_obj {
  // Presence mask bits of the binary form (bit n: the item of that bit is present).
  static constexpr uint32_t kMaskClientType = 1u << 0;  // item 1
  static constexpr uint32_t kMaskItem2 = 1u << 1;       // items 2 to 9: bits 1 to 8
  static constexpr uint32_t kMaskItem10 = 1u << 9;
  static constexpr uint32_t kMaskItem12 = 1u << 10;
  static constexpr uint32_t kMaskItem15 = 1u << 11;
  static constexpr uint32_t kMaskPeer = 1u << 12;  // item 16: the general limit was filled
  static constexpr uint32_t kMaskItem25 = 1u << 13;

  tagDWKAbilityOption() = default;

  uint8_t cItem10 = 0;  // the audio logic sets 3
  uint8_t cItem15 = 0;
  uint8_t cItem21 = 0;
  uint8_t cItem22 = 0;
  uint32_t dwMask = 0;
  uint32_t dwItem14 = 0;
  nskyz::av::tag_bi_buf bufItems2To9[8];  // items 2 to 9 in order; the audio logic fills 6 to 9
  nskyz::av::tag_bi_buf bufItem11;
  nskyz::av::tag_bi_stru16 strItem12;  // kept from the first enter for every redirect
  nskyz::av::tag_bi_buf bufItem13;
  nskyz::av::tag_bi_buf bufItem18;
  nskyz::av::tag_bi_buf bufItem19;
  nskyz::av::tag_bi_buf bufItem20;
  nskyz::av::tag_bi_buf bufItem25;
  tagGeneralLimit generalLimit;
  tagAudioLimit audioLimit;
  tagVideoLimit videoLimit;
  tagSpeciParam speciParam;

 protected:
  ~tagDWKAbilityOption() override = default;
};
