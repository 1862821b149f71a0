// fec_dec_rr_stat.h: the receiver-report measurement of one received audio stream, kept by its FEC
// decoder: loss rate, mean loss-burst length and inter-arrival jitter over report windows of
// 1500 ms worth of packets (75 at 20 ms), with the FEC statistics of the group receiver. At the end
// of each window the record (RReport_t) is filled and raised as event 3001 {0, record} through the
// sink; the nodes downstream are told where the next window lies (StatSyncData_t).
// Sequence numbers are 16-bit and compared wrap-aware, the downstream sync number too (so that it
// keeps advancing after the numbers wrap at 65536). Report word 1 carries the full 32-bit source id
// of a packet without user ids.
// Threads: the FEC decoder's thread (the network receive thread); the statistics switch and the
// reset request may come from the control thread and are atomic words.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/stream/dat_buf.h"
#include "packet/fec/fec_dec_sink.h"
#include "packet/fec/rs_data_list.h"
#include "packet/format/pyxo_fmt.h"
#include "packet/format/rreport.h"

namespace PX {

class CFECDecRRStat {
 public:
  static constexpr int kWindowSlots = 75;
  static constexpr uint32_t kPeriodMs = 1500;
  static constexpr int64_t kMinDuration = 200000;  // 20 ms in 100 ns
  static constexpr uint32_t kHighLossRate = 6999;

  CFECDecRRStat();

  void SetSink(CFECDecSink* sink) { m_pSink = sink; }
  void EnableRRStat(bool on) { m_bEnabled.store(on, std::memory_order_relaxed); }
  bool IsRRStatEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
  // The next audio packet restarts the measurement (end of stream, decoder reset).
  void SetResetPending() { m_bResetPending.store(true, std::memory_order_relaxed); }

  // Per kept audio packet, with its description and the group receiver's statistics.
  void DoAudioStatisProcess(CDatBuf* packet, const pyxo_fmt_info_t& info, const RSFecStatistics& fec);
  int PLDReset(uint16_t sn);
  void SetRReport(CDatBuf* packet, const pyxo_fmt_info_t& info, const RSFecStatistics& fec);
  int DetectPacketloss(uint16_t sn);
  int DetectJitterms(CDatBuf* packet, uint16_t sn);
  // Advances the windows by one.
  void CalcCountTime();

  uint32_t GetLossRate() const { return m_uLastLoss.load(std::memory_order_relaxed); }
  const RReport_t& GetRecord() const { return m_oRecord; }
  int64_t GetDuration() const { return m_llDuration; }
  uint16_t GetS0() const { return m_usS0; }
  uint16_t GetS1() const { return m_usS1; }
  uint16_t GetS2() const { return m_usS2; }
  uint32_t GetNextSync() const { return m_uNextSync; }
  uint32_t GetCurrentJitter() const { return m_uCurJitter; }
  uint32_t GetMaxJitter() const { return m_uMaxJitter; }

 private:
  // a - b of 16-bit numbers, corrected by 65536 across the wrap.
  static int Diff(uint16_t a, uint16_t b);
  int ExpectedInWindowA() const;
  bool ReportDue(uint16_t sn) const;
  void SendSync(uint32_t first, uint32_t end);

  CFECDecSink* m_pSink = nullptr;
  std::atomic<bool> m_bEnabled{true};
  bool m_bPrevEnabled = true;
  bool m_bStartPending = true;
  std::atomic<bool> m_bResetPending{false};
  int64_t m_llPrevTs = 0;
  int64_t m_llDuration = kMinDuration;
  int64_t m_llPrevDuration = kMinDuration;
  bool m_bDurationChanged = false;
  uint16_t m_usPrevSn = 0;
  uint32_t m_uPeriod = kPeriodMs;
  uint16_t m_usS0 = 0;
  uint16_t m_usS1 = 0;
  uint16_t m_usS2 = 0;
  uint8_t m_aA[kWindowSlots] = {};
  uint8_t m_aB[kWindowSlots] = {};
  int m_nCountA = 0;
  int m_nCountB = 0;
  int m_nCounted = 0;
  uint32_t m_uPrevSync = 0;
  uint32_t m_uNextSync = 0;
  uint16_t m_usJitterSn = 0;
  int64_t m_llJitterArrival = 0;
  uint32_t m_uCurJitter = 0;
  uint32_t m_uMaxJitter = 0;
  bool m_bFirstPacket = true;
  int m_nHighLoss = 0;
  uint8_t m_ucCumLoss = 0;
  std::atomic<uint32_t> m_uLastLoss{0};
  RReport_t m_oRecord;
  RRStatEvent_t m_oEvent;
};

}  // namespace PX
