// dwk_session_report_content.h: the records of the quality statistics' content that the room
// session adds to on each heartbeat and at the end of the room: the bucket records (eight buckets
// with seven bounds, four buckets with three bounds), the audio quality values and the session's
// part of the content, each record under its name in the full content. The reporting subsystem
// keeps the record; the session reaches it only through AVReportHook::WithQualityContent.
// Threads: plain values, read and written only under the hook's content lock.
#pragma once

#include <cstdint>

namespace DWKReportContent {

// Eight counters: a value goes to the first bucket whose bound is at least the value, to the
// eighth when it is above all seven bounds; every value counts in the total.
struct tagJVCPUUsagRate {
  static constexpr int kBuckets = 8;
  static constexpr int kBounds = 7;
  tagJVCPUUsagRate(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b4, uint32_t b5, uint32_t b6);
  tagJVCPUUsagRate() : tagJVCPUUsagRate(10, 20, 30, 40, 50, 70, 90) {}
  void AddValue(uint32_t v);

  uint32_t counters[kBuckets] = {};
  uint32_t total = 0;
  uint32_t bounds[kBounds] = {};
};

// The same with four counters and three bounds.
struct tagAudioJitter {
  static constexpr int kBuckets = 4;
  static constexpr int kBounds = 3;
  tagAudioJitter(uint32_t b0, uint32_t b1, uint32_t b2);
  tagAudioJitter() : tagAudioJitter(60, 120, 300) {}
  void AddValue(uint32_t v);

  uint32_t counters[kBuckets] = {};
  uint32_t total = 0;
  uint32_t bounds[kBounds] = {};
};

struct tagDWKAudioQualityRate {
  static constexpr int kValues = 7;
  // Value i takes byte (6 - i) of `first` as its bits 8 to 15 and byte (6 - i) of `second` as its
  // bits 0 to 7.
  void SetAAudioQuality(uint64_t first, uint64_t second);

  uint32_t values[kValues] = {};
};

// What the room session writes of the content, in the order it lists it.
struct tagDWKSessionReportContent {
  uint32_t dwUpdateCount = 0;  // the audio basic info's count: one per heartbeat
  tagJVCPUUsagRate audioLinkDelay{50, 100, 200, 300, 500, 700, 1000};  // round-trip time, ms
  tagAudioJitter audioJitter{60, 120, 300};
  uint32_t dwMicOnTimeMs = 0;      // connection info field 13
  uint32_t dwSpeakerOnTimeMs = 0;  // connection info field 14
  // The three member-count records and the room count record.
  tagJVCPUUsagRate jvCpuUsagRate{10, 20, 30, 40, 50, 70, 90};
  tagJVCPUUsagRate sysCpuUsageRate{10, 20, 30, 40, 50, 70, 90};
  tagJVCPUUsagRate roomMemberCount{5, 10, 30, 50, 100, 500, 1000};
  tagJVCPUUsagRate intServerDelay{50, 100, 150, 300, 500, 1000, 1500};
  // Behind connection info fields 35 (delay sum / sample count) and 34 (loss sum / sample count).
  uint64_t ddwServerDelaySum = 0;
  uint64_t ddwLossRateSum = 0;
  uint32_t dwRoomStatCount = 0;
  // The four loss-rate records (1/10000).
  tagJVCPUUsagRate audioVideoSendLossPackRate{0, 200, 500, 1000, 1500, 2000, 3000};
  tagJVCPUUsagRate audioVideoRecvLossPackRate{0, 200, 500, 1000, 1500, 2000, 3000};
  tagJVCPUUsagRate audioVideoSendLossPackMode{100, 200, 300, 500, 700, 1000, 2000};
  tagJVCPUUsagRate audioVideoRecvLossPackMode{100, 200, 300, 500, 700, 1000, 2000};
  // The audio basic info's second and third values.
  uint32_t dwBigBreakCount = 0;
  uint32_t dwSmallBreakCount = 0;
  tagDWKAudioQualityRate audioQualityRate;
};

}  // namespace DWKReportContent
