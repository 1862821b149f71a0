// dwk_session_quality.h: CDWKSessionQuality, the room session's quality statistics: it fills each
// heartbeat with client and audio figures, runs the receive-side bandwidth estimator (fed by every
// received audio packet, processed once per heartbeat) and hands its estimate and status to the
// engine, accumulates the end-of-room figures (the quality statistics' content and the quality
// report store through the reporting hook, and twelve histograms of its own) and keeps the room's
// member counts. The session owns one and forwards its operations of the same names to it.
// Threads: the heartbeat fill and reply run on the worker task, OnRecvAudioKalman on the network
// task, DWKQuality_SetAudioStat and the count getters on the main thread; the estimator, the
// histograms and the counts each have a lock of their own.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/log/log_every.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/stat/vjv_detail_stat.h"
#include "foundation/stat/vjv_sample_stat.h"
#include "foundation/sys/xp_lock.h"
#include "roomlogic/logic/hd_logic_report8.h"
#include "session/bridge/me_audio_stat.h"
#include "session/quality/end_report_stats.h"
#include "session/quality/i_session_quality_host.h"
#include "signalling/bwe/band_estimator.h"
#include "signalling/hello/hello_data.h"

class CDWKSessionQuality {
 public:
  static constexpr uint32_t kKalmanInitialRate = 5000;
  static constexpr uint32_t kHelloPeriodMs = 2000;
  static constexpr uint32_t kLogEvery = 20;
  static constexpr uint32_t kNoMicFlag = 0x4;
  static constexpr uint32_t kAudioStateMicOn = 1;
  static constexpr uint32_t kAudioStateMicOff = 3;

  // The twelve end-of-room histograms, in the order they are filled.
  enum EHistogram {
    kSendBitRate,
    kRecvBitRate,
    kJitter,
    kPesq,
    kArqLossBefore,
    kArqLossAfter,
    kArqBitRateBefore,
    kArqBitRateAfter,
    kArqMaxReqCnt,
    kArqAvgReqCnt,
    kArqMaxCostTime,
    kArqAvgCostTime,
    kHistogramCount
  };

  // `host` outlives the object; `tick` is the millisecond clock of the estimator and of the
  // receive statistic.
  explicit CDWKSessionQuality(ISessionQualityHost* host, VJV_TickSource tick = VJV_GetTickCount);
  ~CDWKSessionQuality();
  CDWKSessionQuality(const CDWKSessionQuality&) = delete;
  CDWKSessionQuality& operator=(const CDWKSessionQuality&) = delete;

  // Heartbeat fill, while the room logic builds each heartbeat.
  void RoomLogic_OnHelloBegin(AVObject* sender, tagHelloSend* hello);
  // A heartbeat reply arrived.
  void RoomLogic_OnHelloEnd(AVObject* sender, uint32_t rttMs, uint16_t roomType);

  void OnRecvAudioKalman(uint32_t length, uint32_t timeStamp, uint32_t nowMs);
  void OnTimerProcessKalman(uint32_t nowMs, uint32_t rttMs);
  // With 1 creates the estimator once; it lives until this object goes.
  void EnableAudioKalman(uint32_t enable);
  void SetKalmanThreshold(uint32_t threshold);
  // The estimate (bits per second) and over-use status, 0 without an estimator; both also go to
  // the engine.
  uint32_t GetAudioBandwidth();
  uint32_t GetAudioBandwidthStatus();

  void DWKQuality_UpdateAudioStat(const nskyz::av::tagMEAudioStatDef& stat);
  void DWKQuality_UpdateAVStat(const nskyz::av::tagMEAudioStatDef& stat);
  void DWKQuality_UpdateDurations();
  void DWKQuality_UpdateRoomStat(uint16_t unused1, uint16_t unused2, uint32_t userCount);
  // End of room: break counters and audio quality into the content.
  void DWKQuality_SetAudioStat();
  // The eight retransmission histograms into the quality report store.
  void DWKQuality_SetAudioArqInfo();

  // Each setter stores the value and is true when it changed or its kind's first call is still
  // pending. The three user counts share one pending flag.
  bool SetaudioStreamsNum(uint32_t n);
  uint32_t GetaudioStreamsNumber();
  bool SetallUserNum(uint32_t n);
  uint32_t GetallUserNum();
  bool SetaccUserNum(uint32_t n);
  uint32_t GetaccUserNum();
  bool SetproxyUserNum(uint32_t n);
  uint32_t GetproxyUserNum();

  // Sizes of the received audio packets (manual window); the session's receive path adds to it
  // and closes its window when the room is entered.
  CVjvSampleStat& RecvStat() { return m_recvStat; }

  bool HasEstimator();
  // A copy of one histogram, for the end-of-room report and tests.
  CVjvDetailStat Histogram(EHistogram which);
  uint32_t RoomStatCount() const { return m_roomStatCount.load(); }

 private:
  bool SetUserCount(uint32_t CDWKSessionQuality::*field, uint32_t n);
  AVScopePtr<ICoreAudioLogic> QueryAudioLogic();

  ISessionQualityHost* const m_host;
  const VJV_TickSource m_tick;

  nskyz::av::CXPLock m_estimatorLock;  // guards the estimator; it has no lock of its own
  IBandEstimator* m_pEstimator KYZ_GUARDED_BY(m_estimatorLock) = nullptr;
  // Each of the three lines is written for the first call and then every kLogEvery-th.
  nskyz::av::LogEvery m_thresholdLog{kLogEvery};
  nskyz::av::LogEvery m_bandwidthLog{kLogEvery};
  nskyz::av::LogEvery m_statusLog{kLogEvery};

  nskyz::av::CXPLock m_histogramLock;
  CHDLogicAudioBitRateReport8 m_sendBitRate KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAudioBitRateReport8 m_recvBitRate KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioJitterReport8 m_jitter KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioPesqValueReport7 m_pesq KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqLossRateReport8 m_arqLossBefore KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqLossRateReport8 m_arqLossAfter KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqBitRateReport8 m_arqBitRateBefore KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqBitRateReport8 m_arqBitRateAfter KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqRequestCnt8 m_arqMaxReqCnt KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqRequestCnt8 m_arqAvgReqCnt KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqCostTime8 m_arqMaxCostTime KYZ_GUARDED_BY(m_histogramLock);
  CEndReportAudioArqCostTime8 m_arqAvgCostTime KYZ_GUARDED_BY(m_histogramLock);

  CVjvSampleStat m_recvStat;
  std::atomic<uint32_t> m_roomStatCount{0};

  nskyz::av::CXPLock m_countLock;
  uint32_t m_allUserNum KYZ_GUARDED_BY(m_countLock) = 0;
  uint32_t m_accUserNum KYZ_GUARDED_BY(m_countLock) = 0;
  uint32_t m_proxyUserNum KYZ_GUARDED_BY(m_countLock) = 0;
  uint32_t m_audioStreamsNum KYZ_GUARDED_BY(m_countLock) = 0;
  bool m_bUserNumPending KYZ_GUARDED_BY(m_countLock) = true;
  bool m_bStreamNumPending KYZ_GUARDED_BY(m_countLock) = true;
};
