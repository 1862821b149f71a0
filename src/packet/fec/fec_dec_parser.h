// fec_dec_parser.h: the FEC decoder node "FEC Dec" of a receive channel, between the receive
// demultiplexer and the packet decoder node. It splits merged audio packets (type 5) into the audio
// packet and the FEC packet riding on it, hands every packet to its FEC decoder (fec_dec.h), and
// queues what the decoder passes on for output 0: each audio packet, received or rebuilt, at most
// once (the sequence numbers of the last 40 are remembered), and each end of stream once. Output 0
// carries the FEC parameters, the received bit rate and the retransmission delay on every packet;
// output 1 the 8 bytes of report data. The statistics events (3001, 3005 to 3009) go to the
// callback the graph registers.
// Threads: ProcessInput and ProcessOutput run on the thread that pushes the receive graph (the
// network receive thread); the output queue is used by that thread only. The setters come from the
// control thread: the callback, its context, the round trip and the bandwidth notifier are atomic
// words; the rest is passed to the decoder's atomic words. The jitter node's feedback reaches the
// retransmission object (GetArqNotify) on the thread that pulls it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/arq_param.h"
#include "engine/parser/band_width_notify.h"
#include "engine/parser/parser_base.h"
#include "engine/stream/buf_queue.h"
#include "engineos/rate_statistics.h"
#include "packet/fec/bit_rate_smoother.h"
#include "packet/fec/fec_dec.h"

namespace PX {

class CFECDecParser : public CParserBase, public CFECDecSink {
 public:
  static constexpr const char* kName = "FEC Dec";
  static constexpr int kBufBytes = 2560;
  static constexpr int kNothingQueued = static_cast<int>(0x80001001u);
  static constexpr int kRecentSeqs = 40;
  static constexpr int64_t kRiseWindowMs = 2000;
  static constexpr int kNotifySync = 2;

  CFECDecParser();
  ~CFECDecParser() override;

  int GetInputCount(int* count) override;   // 1
  int GetOutputCount(int* count) override;  // 2
  // Pin 0 (and outputs 0 and 1) offer one type each: packets (0x3001) in and out of pin 0, report
  // data (0x3002) out of pin 1.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  int SetInputType(int pin, CParStrmType* type) override;
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputType(int pin, CParStrmType* type) override;
  int GetInputBufReq(int pin, ParBufReq_t* req) override;   // pin 0: 1 x 2560 bytes
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;  // pins 0, 1: 1 x 2560 bytes
  // 5 when packets wait for output 0, 6 otherwise.
  int ProcessInput(int pin, CDatBuf* packet) override;
  // Pin 0: the oldest queued packet: 2 more wait, 3 the last, 0x80001001 none. Pin 1: the report
  // data once (3), else 0x80001001.
  int ProcessOutput(int pin, CDatBuf* out) override;
  int StartParser() override;
  int StopParser() override;

  // CFECDecSink.
  int SendPacket(CDatBuf* packet) override;
  int AllocOutputBuffer(CDatBuf** out) override;
  int SendRR(RRData_s* data) override;
  int NotifyRRStat(unsigned int event, void* data) override;
  int SyncDecoderRRState(StatSyncData_t* record) override;
  int NotifyBwEstimatorState(unsigned int event, void* a, void* b) override;

  // Control thread.
  int EnablePyxoArq(bool on) { return m_oDec.EnablePyxoArq(on); }
  int SetPyxoArqParam(stArqParam* param) { return m_oDec.SetPyxoArqParam(param); }
  int SetPyxoArqMode(int mode) { return m_oDec.SetPyxoArqMode(mode); }
  int RegisterARQFunc(FECARQ_CBFunction function, void* context) {
    return m_oDec.RegisterARQFunc(function, context);
  }
  // -1 when either is null.
  int RegisterRRStatCallback(RRStatNotifyFunc callback, void* context);
  int SetRRStatCallback(RRStatNotifyFunc callback, void* context) {
    return RegisterRRStatCallback(callback, context);
  }
  void* GetRRStatCallbackContext() const { return m_pCallbackCtx.load(); }
  int EnableRRStat(bool on);
  int SetRRStatisticsEnabled(bool on) { return EnableRRStat(on); }
  // The round trip the graph keeps smoothed for this channel, handed to the retransmission object.
  int SetRttValue(uint32_t ms);
  uint32_t GetRttValue() const { return m_uRtt.load(std::memory_order_relaxed); }
  // The user whose packets the channel carries (0, 0 before the first); 0.
  int GetChannelUid(uint32_t* uidLow, uint32_t* uidHigh) const;
  uint32_t GetError() const { return m_oDec.GetError(); }
  int GetReturnError(int* error) const { return m_oDec.GetReturnError(error); }
  int JitterBufferEmptyReset() { return m_oDec.JitterBufferEmptyReset(); }
  int UpdateLastDecodedPacket(unsigned seq, unsigned ts) { return m_oDec.UpdateLastDecodedPacket(seq, ts); }
  int GetUinParam(unsigned int& a, unsigned int& b) const { return m_oDec.GetUinParam(a, b); }
  ARQNotify* GetArqNotify() { return m_oDec.GetArqNotify(); }
  // The graph's route for retransmission traffic of its own; kept for it.
  void SetBandWidthNotify(IBandWidthNotify* notify) { m_pBandWidth.store(notify); }
  IBandWidthNotify* GetBandWidthNotify() const { return m_pBandWidth.load(); }
  uint32_t GetPublishedBitRate() const { return m_uPublishedRate.load(std::memory_order_relaxed); }
  // Packets put out on pin 0 so far.
  uint64_t GetPassedCount() const { return m_nPassed.load(std::memory_order_relaxed); }
  CFECDec& Decoder() { return m_oDec; }

 private:
  void SplitPacket(CDatBuf* packet, pyxo_fmt_info_t* info, uint8_t* data, int len);
  void SplitMerged(CDatBuf* packet, pyxo_fmt_info_t& info, uint8_t* data, int len);
  // info: the packet read once by ProcessInput (null when it did not read).
  void CalcBitRateValue(const pyxo_fmt_info_t* info, int len);
  // True for an end-of-stream command repeating the last one.
  bool CheckMultipleEos(CDatBuf* packet);
  bool SeenRecently(uint16_t seq) const;
  void Remember(uint16_t seq);
  void ClearRecent() { m_nRecentCount = 0; }

  CBufQueue m_oQueue;  // packets for output 0; the pushing thread only
  CFECDec m_oDec;
  bool m_bReportPending = true;
  RRData_s m_oReport{};
  uint16_t m_aRecent[kRecentSeqs] = {};
  int m_nRecentHead = 0;  // oldest
  int m_nRecentCount = 0;
  bool m_bEosSeen = false;
  uint32_t m_uEosTs = 0;
  uint16_t m_usEosSn = 0;
  RateStatistics m_oRate;
  std::atomic<uint32_t> m_uPublishedRate{0};
  CBitRateSmoother m_oSmooth;
  bool m_bRateStarted = false;
  int64_t m_llFirstMs = 0;
  int64_t m_llWindowStartMs = 0;
  int m_nWindow = 0;
  uint32_t m_aWindowMax[2] = {};
  int m_nMerged = 0;
  std::atomic<RRStatNotifyFunc> m_pCallback{nullptr};
  std::atomic<void*> m_pCallbackCtx{nullptr};
  std::atomic<uint32_t> m_uRtt{0};
  std::atomic<IBandWidthNotify*> m_pBandWidth{nullptr};
  std::atomic<uint64_t> m_nPassed{0};
};

}  // namespace PX
