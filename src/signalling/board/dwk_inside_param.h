// dwk_inside_param.h: CDWKInsideParam, the process-wide transport statistics board between the
// room layer and the reliable-UDP layer's own statistics object (IUDTParam). It registers as the
// transport's statistics callback and adds up what the transport reports each tick (unsent data,
// loss before retransmission, the send window), answers the heartbeat's questions with averages
// since the last question, forwards the speed, round-trip and control queries to the transport,
// hands the server's frame-skip tables on, and carries the detailed transport logging flag.
// Without the transport's statistics object every forwarded query leaves its outputs alone and
// answers 0.
// Threads: the transport reports on its network and reliable-UDP threads, the room logic reads on
// its worker task; m_lock guards the sums and averages and is held only for each update or read,
// never while the transport is called.
#pragma once

#include <cstdint>

#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "signalling/ability/ability_option_res.h"
#include "transport/rudp/udt_interface.h"

class CDWKInsideParam : public IUDTParamCallback {
 public:
  // Averages of the loss reports are taken at most this often.
  static constexpr uint64_t kLossAverageIntervalMs = 1000;

  // The process's board, made on the first call (registering it with the transport); never null.
  static CDWKInsideParam* GetInstance();

  // A board of its own over `transport` (may be null), on `clock`, not registered anywhere: the
  // process has GetInstance(); tests make their own.
  CDWKInsideParam(IUDTParam* transport, nskyz::av::TickSource clock);
  CDWKInsideParam(const CDWKInsideParam&) = delete;
  CDWKInsideParam& operator=(const CDWKInsideParam&) = delete;
  virtual ~CDWKInsideParam() = default;

  // IUDTParamCallback: the transport's reports.
  void OnSetSkipInfo(uint8_t type, uint32_t a, uint32_t b) override;
  void OnSetUnsendDataInTick(uint32_t bytes) override;
  void OnSetLostRateBeforeArq(uint32_t loss, uint32_t total, uint32_t real, uint32_t resend) override;
  void OnSetUDTSendCwnd(uint32_t cwnd) override;

  virtual bool GetSendFastFlag();
  virtual void SetSyncDiff(uint64_t tinyId, int a, int b, int c);
  virtual void DisableSyncTemp(uint64_t tinyId);

  // The heartbeat's reads. The unsent and skip averages restart after each read; the loss averages
  // are taken anew only when kLossAverageIntervalMs have passed since the last time, otherwise the
  // previous ones are answered again (all zero before the first).
  uint32_t GetUnsendDataInTick();
  uint32_t GetLostRateBeforeArq(uint32_t& total, uint32_t& real, uint32_t& resend);
  uint32_t GetUDTSendCwnd();
  uint32_t GetAvgSkipRate();

  // Forwarded to the transport.
  uint32_t GetTotalSendSpeed(uint32_t& kbps, uint32_t& pps);
  uint32_t GetSendSpeed(uint32_t& kbps, uint32_t& pps);
  uint32_t GetTotalRecvSpeed(uint32_t& kbps, uint32_t& pps);
  uint32_t GetTotalAudioSendSpeed(uint32_t& kbps, uint32_t& pps);
  uint32_t GetTotalAudioRecvSpeed(uint32_t& kbps, uint32_t& pps);
  uint32_t GetTotalVideoSendSpeed(uint32_t& kbps, uint32_t& pps);
  uint32_t GetTotalVideoRecvSpeed(uint32_t& kbps, uint32_t& pps);
  uint32_t GetUDTSendRTT();

  // Hands a frame-skip table of `type` (0, or 1 for the microphone) to the transport, which copies
  // it; nothing for a null table or a count below 1.
  void SetSkipInfoTable(tagUDTSkipInfo* table, int count, uint8_t type);
  // The frame-skip tables an ability result carries: the first as type 0, then the microphone
  // table as type 1, each only when it has an entry.
  void SetSkipInfoTables(tagAbilityOptionRes& result);

  // Zeroes every sum and average (not the logging flag) and resets the transport's parameters.
  void ResetParam();

  void SetUdtLogDetail(bool on);
  bool GetUdtLogDetail();

 private:
  IUDTParam* m_pTransport;  // not owned; null when the transport gave none
  const nskyz::av::TickSource m_clock;

  nskyz::av::CXPLock m_lock;  // guards everything below
  uint32_t m_dwUnsendSum KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwUnsendCount KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_accLoss KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwSendCwnd KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_accTotal KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_accReal KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_accResend KYZ_GUARDED_BY(m_lock) = 0;
  bool m_bUdtLogDetail KYZ_GUARDED_BY(m_lock) = false;
  uint32_t m_dwSkipSum KYZ_GUARDED_BY(m_lock) = 0;  // nothing feeds it: the skip rate reads 0
  uint32_t m_dwSkipCount KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_accCount KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_avgLoss KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_avgTotal KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_avgReal KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_avgResend KYZ_GUARDED_BY(m_lock) = 0;
  uint64_t m_ddwLastAverageMs KYZ_GUARDED_BY(m_lock) = 0;
};
