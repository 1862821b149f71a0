// hello_data.h: tagHelloSend and tagHelloReply, the send and reply records of the heartbeat
// command 0x115/0x116, and the job's record types Cs0x115_0x116::tagDataSend and tagDataReply.
// The comment of each field names the LostDataUploadReq / LostDataUploadRes field it travels in.
// Threads: counted records; the room logic fills a send record on the worker task and hands it to
// the job, the network task codes it and decodes the reply, the completion reads both there.
#pragma once

#include <cstdint>
#include <vector>

#include "signalling/base/cs_cmd_data.h"
#include "signalling/reports/report_state.h"
#include "transport/binary/bi_buf.h"

struct tagHelloSend : tagCsCmdDataSend {
  static constexpr uint16_t kSubCmd = 0x115;
  static constexpr uint16_t kReplySubCmd = 0x116;
  static constexpr uint32_t kTryCount = 1;
  static constexpr uint32_t kTimeOutMs = 2000;

  tagHelloSend(uint16_t subCmd = kSubCmd, uint16_t replySubCmd = kReplySubCmd) {
    wSubCmd = subCmd;
    wReplySubCmd = replySubCmd;
    dwTryCount = kTryCount;
    dwResendIntervalMs = kTimeOutMs;
    // Made here, not by the codec: the packet coder takes the extension before it codes the body,
    // and the codec fills it in place.
    pSimpleBodyExt.Attach(new tagSimpleBodyExt());
  }

  uint32_t dwTimeBegin = 0;              // 1: UTC seconds at the start of the period
  uint32_t dwUTimeBegin = 0;             // 2: tick (ms) at the start of the period
  uint32_t dwTimeEnd = 0;                // 3: UTC seconds now
  uint32_t dwUTimeEnd = 0;               // 4: tick now
  uint32_t dwExpectPackets = 0;          // 6
  uint32_t dwRecvPackets = 0;            // 5
  uint32_t dwRecvBytes = 0;              // 7
  uint32_t dwRTT = 0;                    // 8, and value 1 of the head's simple body extension
  uint32_t dwSpare11 = 0;                // 11, not written by the room layer
  uint32_t dwCpuFreq = 0;                // 14
  uint16_t wExeCpuRate = 0;              // 15: 1/100 %, at most 10000
  uint16_t wSysCpuRate = 0;              // 16: 1/100 %, at most 10000
  uint8_t cFlag = 0;                     // 13: at most 7
  uint16_t wJitter = 0;                  // 12: the gap statistic's average x 100
  uint32_t dwSendLoss[3] = {};           // the sender's loss report in its order; sent as 20, 18, 19
  uint32_t dwRecvLoss[3] = {};           // the receiver's; sent as 23, 21, 22
  tagAudioReportState audioReportState;  // 26
  tagVideoReportState videoReportState;  // 27
  uint32_t dwAudioBandwidth = 0;         // 28: the downlink estimate, bits per second
  uint32_t dwAudioBandwidthStatus = 0;   // 40: the estimator's over-use state
  uint32_t dwSendPackets = 0;            // not sent
  uint32_t dwSendBytes = 0;              // 29 as bytes x 8 / 2000 (kbit/s over the 2 s period)
  uint32_t dwSpare30 = 0;                // 30, not written by the room layer
  int32_t nAVSyncMax = 0;                // not sent
};

struct tagHelloReply : tagCsCmdDataReply {
  explicit tagHelloReply(uint16_t subCmd = tagHelloSend::kReplySubCmd) : tagCsCmdDataReply(subCmd) {}

  uint16_t wUpLoss = 0;                 // 1: the server's figure of the upstream loss
  nskyz::av::tag_bi_buf bufSignature;   // 2: the room's new credential when not empty; never logged
  uint16_t wUpLoss2 = 0;                // 3
  std::vector<tagReportRes> reportRes;  // 4
  uint32_t dwReportResCount = 0;
  uint32_t dwServerValue = 0;  // 6
  uint32_t dwRoomType = 0;     // 7; 0 when absent
  uint32_t dwAllUsers = 0;     // 501
  uint32_t dwAccUsers = 0;     // 502
  uint32_t dwProxyUsers = 0;   // 503
};

namespace Cs0x115_0x116 {

struct tagDataSend : tagHelloSend {};

struct tagDataReply : tagHelloReply {};

}  // namespace Cs0x115_0x116
