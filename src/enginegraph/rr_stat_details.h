// rr_stat_details.h: the engine graph's per-user statistics table: for each remote user the latest
// receiver report of its FEC decoder, the latest jitter information and the latest retransmission
// statistics, kept in one 200-byte record per user, and handed to the facade's client as receiver
// report, FEC, jitter and ARQ statistics.
// Record layout (little-endian): 0-63 the receiver report (0-3 its kind, 1 for an entry another
// update created; 4-11 the user id, low and high word), 64-99 the jitter information, 100-199 the
// retransmission statistics (100-107 the user id again; 108-147 and 180-191 its common part,
// 148-179 its special part).
// The table is bounded: past 4 x the channel count a new user replaces the one updated least
// recently. Below the bound, users who left stay until the table holds as many users as there are
// channels; then each further leave removes the oldest of them.
// Threads: updates arrive on the receive, network and demultiplexer threads, getters on the
// client's threads; every operation runs under the table's lock. Nothing is allocated after
// construction.
#pragma once

#include <cstdint>
#include <vector>

#include "enginegraph/fw_nodes.h"
#include "engineos/sys_lock.h"

namespace PX {

// Receiver-report statistics: record bytes 4-35.
struct SERReport_t {
  uint32_t uidLow;
  uint32_t uidHigh;
  uint32_t dwJitterMs;
  uint32_t dwWord4;
  uint32_t dwWindowMs;
  uint32_t dwCumLoss;
  uint32_t dwLossRate;
  uint32_t dwLossBurst;
};
static_assert(sizeof(SERReport_t) == 32, "receiver-report statistics are 32 bytes");

// FEC statistics: the user id, record bytes 36-47 and 32-35, and the words at 12, 56 and 60.
struct RSFECReport_t {
  uint32_t uidLow;
  uint32_t uidHigh;
  uint32_t lRecoverRatio;
  uint32_t lRedunUseRatio;
  uint32_t lRSLossRate;
  uint32_t dwLossBurst;
  uint32_t dwJitterMs;
  uint32_t lBrokenGroupSum;
  uint32_t lGroupSum;
};
static_assert(sizeof(RSFECReport_t) == 36, "FEC statistics are 36 bytes");

// Retransmission statistics: record bytes 100-199, the 25 words of the ARQ record.
struct ArqReport_t {
  uint32_t w[25];
};
static_assert(sizeof(ArqReport_t) == 100, "ARQ statistics are 100 bytes");

// Jitter statistics: record bytes 64-99, the jitter information record.
struct JITTERInfo_t {
  uint32_t uidLow;
  uint32_t uidHigh;
  int32_t nLeastMs;
  int32_t nTargetMs;
  int32_t nBufferedMs;
  uint32_t nAccelerateRate;
  uint32_t nPreemptiveRate;
  uint32_t nExpandRate;
  uint32_t nLossRate;
};
static_assert(sizeof(JITTERInfo_t) == 36, "jitter statistics are 36 bytes");

class CRRStatDetails {
 public:
  static constexpr int kRecordBytes = 200;
  static constexpr int kBoundPerChannel = 4;
  // Receiver reports whose loss rate (1/10000) reaches this are taken as outliers, not averaged.
  static constexpr uint32_t kLossOutlier = 7500;

  // capacity: the channel count of the graph.
  explicit CRRStatDetails(int capacity);
  CRRStatDetails(const CRRStatDetails&) = delete;
  CRRStatDetails& operator=(const CRRStatDetails&) = delete;

  // -1 for null; 0.
  int UpdateRRDetails(const RReport_t* report);
  int UpdateJitterStatisticInfo(const tagJitterInfo* info);
  int UpdateArqStatCommonInfo(const tagArqInfo* info) { return UpdateArq(info, true); }
  int UpdateArqStatSpecialInfo(const tagArqInfo* info) { return UpdateArq(info, false); }

  // The entry count (one count for all three kinds); -1 for null.
  int GetRRDetailsSize(int* size);
  int GetPyxoArqInfoSize(int* size) { return GetRRDetailsSize(size); }
  int GetJitterStatSize(int* size) { return GetRRDetailsSize(size); }
  // The first *n entries in table order, *n set to the number copied; -1 for null or *n below 1.
  int GetRRDetails(SERReport_t* out, int* n);
  // As GetRRDetails; *rate = sum of the broken-group counts x 100 / sum of the group counts of the
  // copied entries when that sum is not 0 (otherwise *rate is left alone).
  int GetFECStatistics(RSFECReport_t* out, int* n, unsigned* rate);
  // The user's entry among the first *n into out[0]; *n is 1 when found, else 0.
  int GetFECStatisticsUID(unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n);
  int GetPyxoArqStat(ArqReport_t* out, int* n);
  int GetJitterStatisticInfo(JITTERInfo_t* out, int* n);

  int EraseRRDetails(unsigned uidLow, unsigned uidHigh);
  // Empties the table; users queued for purging stay queued.
  int ClearRRDetails();
  // A user left its channel (see the header comment).
  int PurgeRRDetails(unsigned uidLow, unsigned uidHigh);

  int Capacity() const { return m_nCapacity; }
  int Bound() const { return m_nBound; }

 private:
  struct Entry {
    uint32_t w[kRecordBytes / 4];
    uint64_t nStamp;  // of the last update, for the bound
  };

  // Lock held: the entry of the user, or null.
  Entry* Find(uint32_t uidLow, uint32_t uidHigh);
  // Lock held: a new zeroed entry at the end, the least recently updated one going when the table
  // is full.
  Entry* Append();
  // Lock held: a new entry of kind 1 for the user.
  Entry* AppendForUser(uint32_t uidLow, uint32_t uidHigh);
  void Erase(const Entry* e);
  // Merges the common (words 2-11 and 20-22) or the special part (words 12-19) of the record.
  int UpdateArq(const tagArqInfo* info, bool common);
  static void Copy(void* dst, const Entry& e, int fromByte, int bytes);
  static void ToFEC(const Entry& e, RSFECReport_t* out);

  const int m_nCapacity;
  const int m_nBound;
  CSysLock m_oLock;               // guards everything below
  std::vector<Entry> m_vEntries;  // in insertion order; capacity m_nBound
  uint64_t m_nClock = 0;          // update stamps
  // Users who left, oldest first: a ring of m_nBound slots.
  std::vector<uint64_t> m_vPurge;
  int m_nPurgeHead = 0;
  int m_nPurgeCount = 0;
};

}  // namespace PX
