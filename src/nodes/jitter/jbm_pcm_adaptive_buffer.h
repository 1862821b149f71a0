// jbm_pcm_adaptive_buffer.h: the jitter node's playout buffer. The node writes decoded 20 ms PCM
// frames into a ring of 16 and pulls one frame per render period. Each pull time-scales queued frames
// (faster when the smoothed level is above the delay manager's upper limit, slower below its lower
// one, never on a frame the decoder concealed or the one after it), conceals missing audio in 10 ms
// blocks for up to five pulls and then plays silence, keeps the delay estimators up to date with the
// minimum delays that FEC and retransmissions need, and every 4 s reports the jitter statistics to
// the engine status and, as event 3004, to the receiver-report notifier.
// Threads: plain object owned by the jitter node, which calls it only under its node lock.
// Memory is taken by Init and SetDataFormat (a format change, on the receive thread) and kept for
// the next format; pulls never allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/parser/parser_event_notify.h"
#include "nodes/jitter/buffer_level_filter.h"
#include "nodes/jitter/delay_manager.h"
#include "nodes/jitter/delay_peak_detector.h"
#include "nodes/jitter/jitter_info.h"
#include "nodes/jitter/pyxo_apa.h"
#include "nodes/jitter/pyxo_lowc_fe.h"
#include "nodes/jitter/statistics_calculator.h"

namespace PX {

// What the buffer reads of its owner (the jitter node); each getter may be called on every pull.
class IJbmPcmBufferOwner {
 public:
  virtual uint64_t GetJbmUid() = 0;
  virtual int GetJbmMinDelayMs() = 0;
  virtual int GetJbmMaxDelayMs() = 0;
  virtual int GetJbmMaxArqDelayMs() = 0;
  virtual bool IsJbmArqEnabled() = 0;
  virtual int GetJbmFecGroupLength() = 0;
  virtual int GetJbmFecParityCount() = 0;
  virtual int GetJbmParserId() = 0;
  // The receiver-report notifier, or null.
  virtual CParserEventNotify* GetJbmRRStatNotify() = 0;

 protected:
  virtual ~IJbmPcmBufferOwner() = default;
};

class CJbmPcmAdaptiveBuffer {
 public:
  static constexpr int kSlotCount = 16;
  static constexpr int kMaxInitSlots = kSlotCount - 1;
  static constexpr int kMaxPacketsInBuffer = 200;
  static constexpr int kWarmUpPulls = 25;
  static constexpr int kMaxConcealedPulls = 5;
  static constexpr int kReportIntervalMs = 4000;
  static constexpr int kFecHistory = 10;
  static constexpr uint32_t kEventJitterInfo = 3004;
  static constexpr int kScaleAccelerate = 75;
  static constexpr int kScaleStretch = 150;

  CJbmPcmAdaptiveBuffer();
  ~CJbmPcmAdaptiveBuffer();
  CJbmPcmAdaptiveBuffer(const CJbmPcmAdaptiveBuffer&) = delete;
  CJbmPcmAdaptiveBuffer& operator=(const CJbmPcmAdaptiveBuffer&) = delete;

  // 16 slots of frameBytes, of which min((initMs + 10) / 20, 15) start full of silence; 0, or -1 for
  // frameBytes below 1 (or no memory). The owner must outlive the buffer.
  int Init(int frameBytes, IJbmPcmBufferOwner* owner, int initMs);
  void Uninit();
  // Format of the frames and the time-scale settings for it; marks the buffer initialised. 0, or -1
  // when no memory.
  int SetDataFormat(int channels, int rate, int frameMs);
  bool IsInitialised() const { return m_bInitialised; }
  // The filtered level corresponding to ms of audio.
  void InitBufferLevelFilter(int ms);
  // Queues bytes of one frame (concealed: flag 1, made by the decoder's concealment); a full ring
  // drops its oldest quarter first. The full slots, or -1.
  int PutDataToBufferFix(const uint8_t* data, int bytes, int flag, int ignored, uint32_t timeStamp);
  // One frame of exactly the frame bytes: 0 real audio, 1 concealed or silent, -1 for a bad request.
  int GetDataToPlayFix(uint8_t* out, int bytes, uint32_t* timeStamp);
  // Before every pull, with the samples of the coded frames the node still holds; -1 when not
  // initialised.
  int UpdateBufferFilter(int listSamples);
  // Empties the ring and the staging buffer; the next Init sets the frame size again.
  void ClearAll();
  // Back to the start of a stream: statistics, estimators, report time.
  void ResetAdaptivePlayBuff();
  void FillAllFrameSilent();
  void CountReceivedPacket() { ++m_nPacketsSinceReport; }

  void StatLost(uint32_t n) { m_oStats.LostSamples(n); }
  void StatDiscard(uint32_t n) { m_oStats.PacketsDiscarded(n); }
  void StatWaitTime(uint32_t ms) { m_oStats.StoreWaitingTime(ms); }

  float GetScaleFactorAcTotal() const { return m_fAccelerateTotal; }
  float GetScaleFactorPeTotal() const { return m_fPreemptiveTotal; }
  float GetScaleFactorContiAcTotal() const { return m_fContiAccelerate; }
  float GetScaleFactorContiPeTotal() const { return m_fContiPreemptive; }
  uint32_t GetAPB_PLCNum() const { return m_nPlcRunCount; }
  uint32_t GetSilencePLC() const { return m_nConcealedBlocks; }
  void SB_APB_ResetStat();
  // The largest least required delay of the last ten reports, or 0 unless all ten came with a FEC
  // parity count of 0 or 1.
  int CalMinimumEstimateDelayWithFECParam() const;

  // Queued audio: whole frames and the samples per channel pending in the staging buffer.
  int GetFullFrames() const { return m_nFullCount; }
  int GetPendingSamples() const;
  int GetFrameBytes() const { return m_nFrameBytes; }
  int GetSampleRate() const { return m_nSampleRate; }
  int GetChannels() const { return m_nChannels; }
  int GetFrameMs() const { return m_nFrameMs; }
  int GetLastTargetMs() const { return m_nLastTargetMs; }
  int GetLastLeastMs() const { return m_nLastLeastMs; }
  int GetConsecutiveConcealedPulls() const { return m_nConcealedPulls; }
  int GetCurrentScale() const { return m_nScale; }

  PyxoJBM::StatisticsCalculator& Stats() { return m_oStats; }
  PyxoJBM::DelayManager& Delay() { return *m_oDelayManager; }
  PyxoJBM::DelayPeakDetector& Peaks() { return m_oPeakDetector; }
  PyxoJBM::BufferLevelFilter& LevelFilter() { return m_oLevelFilter; }

 private:
  struct Slot {
    uint8_t* data;
    uint16_t filled;
    uint32_t full;
    uint8_t plc;
    uint32_t timeStamp;
  };

  bool Reserve(int frameBytes);
  void PutFrame(const uint8_t* data, int bytes, int flag, uint32_t timeStamp);
  // 1 to speed up, 2 to slow down, 0 to play as it is.
  int ExpectedPacketAvailable(const Slot& slot) const;
  void SetScale(int scale);
  // Time-scales the slot at the read index into the staging buffer and frees the slot.
  void PlaySlot(uint32_t* timeStamp);
  // Fills out (frame bytes) when the queue ran dry; returns 1.
  int Conceal(uint8_t* out, int bytes);
  void ConcealBlocks(int16_t* out, int blocks);
  void Do10msPcmPlc(int16_t* out);
  void SavePLCHistoryData(int16_t* samples, int samplesPerChannel);
  void Report(int listSamples, uint32_t now);
  int LevelToMs(int level) const;

  IJbmPcmBufferOwner* m_pOwner = nullptr;
  bool m_bInitialised = false;

  // Ring.
  Slot m_aSlots[kSlotCount] = {};
  std::unique_ptr<uint8_t[]> m_pSlotMemory;
  int m_nCapacityBytes = 0;  // frame bytes the memory was made for
  int m_nReadIndex = 0;
  int m_nWriteIndex = 0;
  int m_nFrameBytes = 0;
  int m_nTotalBytes = 0;
  int m_nFullCount = 0;

  // Format.
  int m_nChannels = 1;
  int m_nSampleRate = 8000;
  int m_nFrameMs = 20;

  // Staging buffer of time-scaled audio waiting to be played.
  std::unique_ptr<uint8_t[]> m_pStaging;
  int m_nPending = 0;
  int m_nReadOffset = 0;
  int m_nWriteOffset = 0;

  PYXO_APA_HANDLE m_pApa = nullptr;
  std::unique_ptr<PyxoLowcFE> m_pPlc;
  std::unique_ptr<int16_t[]> m_pWorkFrame;  // mono, frame bytes

  int m_nScale = 100;
  int m_nConcealedPulls = 0;
  int m_nPullDelta = 0;  // samples removed (> 0) or added (< 0) by time scaling during this pull
  uint8_t m_nLastPlayedPlc = 0;
  int m_nWarmUp = kWarmUpPulls;
  uint32_t m_nLastReportMs = 0;
  uint32_t m_nPacketsSinceReport = 0;

  int m_aFecHistory[kFecHistory][2];  // {parity count, least required ms}
  int m_nLastLeastMs = 0;
  int m_nLastTargetMs = 0;
  int m_nInitMs = 0;
  int m_nArqHoldMs = 0;

  PyxoJBM::StatisticsCalculator m_oStats;
  PyxoJBM::DelayPeakDetector m_oPeakDetector;
  // Made again in place at each Init (a stream's start or return, on the receive thread): no heap.
  std::optional<PyxoJBM::DelayManager> m_oDelayManager;
  PyxoJBM::BufferLevelFilter m_oLevelFilter;

  float m_fAccelerateTotal = 0.0f;
  float m_fPreemptiveTotal = 0.0f;
  float m_fContiAccelerate = 0.0f;
  float m_fContiPreemptive = 0.0f;
  uint32_t m_nConsecutiveBlocks = 0;
  uint32_t m_nConcealedBlocks = 0;
  uint32_t m_nPlcRunCount = 0;
};

}  // namespace PX
