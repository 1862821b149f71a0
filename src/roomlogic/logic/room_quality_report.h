// room_quality_report.h: IRoomQualityReport, what the room logic hands to the quality reporting
// built above it: the send figures of each heartbeat, the per-member receive and room-entry
// values, the audio/video sync counters, the user states that gate the bit-rate samples, the
// report level, the room part of the node report, and the statistics' three pairs of reference
// time maps that the sync measurement reads and clears. Until the reporting installs one (through
// CRoomLogicHooks), a default answers with nothing recorded, no user state set and level 1.
// Threads: the room logic calls from its worker task and the processor's network task; an
// installed report guards its own state and must live until unload.
#pragma once

#include <cstdint>
#include <map>

// The statistics' six time maps as three reference pairs, copied at one moment.
struct tagAVSyncReferences {
  static constexpr int kPairs = 3;
  std::map<uint64_t, uint32_t> first[kPairs];
  std::map<uint64_t, uint32_t> second[kPairs];
};

class IRoomQualityReport {
 public:
  static constexpr int kSyncBuckets = 6;

  virtual ~IRoomQualityReport() = default;
  // Send value `dataType` (0 loss before retransmission, 1 sender loss, 2 resent share, 3 round
  // trip, 4 unsent, 5 window, 6 total kbit/s, 8 skip rate).
  virtual void SetSendValue(uint32_t /*dataType*/, uint32_t /*value*/) {}
  virtual void SetRecvReportValue(uint64_t /*tinyId*/, uint32_t /*channel*/, uint32_t /*dataType*/,
                                  uint32_t /*value*/) {}
  virtual void SetEnterReportValue(uint64_t /*tinyId*/, uint32_t /*channel*/, uint32_t /*dataType*/,
                                   uint32_t /*value*/) {}
  // Sample counts of the sync offset up to 199, 200-399, 400-599, 600-799, 800-999 and 1000 ms or
  // more; the longest runs above 399 ms of the three pairs; the number of samples.
  virtual void SetAVSyncInfo(const uint32_t (&/*buckets*/)[kSyncBuckets], const uint32_t (&/*runs*/)[3],
                             uint32_t /*count*/) {}
  // User state 0 own audio sent, 1 own video sent, 2 audio received, 3 video received.
  virtual bool GetUserState(int /*event*/) { return false; }
  virtual int GetReportLevel() { return 1; }
  // Stores the node report's current room part.
  virtual void SaveRoomNodeReport() {}
  virtual void GetSyncReferences(tagAVSyncReferences& /*out*/) {}
  virtual void ClearSyncReferences() {}
};
