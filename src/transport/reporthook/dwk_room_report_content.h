// dwk_room_report_content.h: DWKReportContent::tagDWKAllReportContent as far as the room logic writes
// it: the average round-trip time, the two audio loss averages, the twelve bit-rate and loss-rate
// distributions of the session and the reliable-UDP values of the server's last quality push. The
// reporting layer keeps the record (reached through AVReportHook::WithQualityRoomContent) and turns
// it into its quality report.
// Threads: a plain value; the room logic writes the caller's record on the caller's thread.
#pragma once

#include <cstdint>

namespace DWKReportContent {

// A distribution of eight buckets: each bucket's share of the samples (0 to 255) and their sum.
struct tagDWKDistribution8 {
  static constexpr int kBuckets = 8;
  uint32_t shares[kBuckets] = {};
  uint32_t sum = 0;
};

struct tagDWKAllReportContent {
  uint32_t dwAvgRtt = 0;  // ms
  uint32_t dwAudioSendLossAvg = 0;
  uint32_t dwAudioRecvLossAvg = 0;
  tagDWKDistribution8 audioSendBitRate;
  tagDWKDistribution8 audioRecvBitRate;
  tagDWKDistribution8 audioSendLossPackRate;
  tagDWKDistribution8 audioRecvLossPackRate;
  tagDWKDistribution8 audioVideoSendBitRate;
  tagDWKDistribution8 audioVideoRecvBitRate;
  tagDWKDistribution8 audioVideoSendLossPackRate;
  tagDWKDistribution8 audioVideoRecvLossPackRate;
  tagDWKDistribution8 videoSendBitRate;
  tagDWKDistribution8 videoRecvBitRate;
  tagDWKDistribution8 videoSendLossPackRate;
  tagDWKDistribution8 videoRecvLossPackRate;
  // From the server's last quality push.
  uint32_t dwUdtSendQueue = 0;
  uint32_t dwUdtRecvQueue = 0;
  uint32_t dwUdtSendMode = 0;
  uint32_t dwUdtRecvMode = 0;
  uint32_t dwUdtEnable = 0;
};

}  // namespace DWKReportContent
