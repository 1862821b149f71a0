// jitter.h: the jitter node "jitter" of each remote user's receive channel, between the packet
// decoder node (which pushes one coded frame per buffer) and the decoder node (which pulls one PCM
// frame per call). It orders the coded frames by time stamp, drops duplicates and late ones, decodes
// them with a decoder made from the decoder table, and on every pull hands out exactly one 20 ms PCM
// frame scaled by the user's volume, taken from its adaptive PCM buffer, which time-scales and
// conceals. It waits for a missing frame while audio is queued and otherwise gives it up to the
// decoder's concealment; it buffers up to its initial target before it plays, resets itself when
// the stream ends, runs dry for 500 ms, falls far behind or the device switches, and reports the
// retransmission feedback to the graph and its statistics to the engine status.
// Threads:
// - network receive thread: ProcessInput;
// - the thread that pulls the mixer: ProcessOutput;
// - any thread: the control setters (volume, retransmission switch and parameters, delays,
//   delegate, notifier), each a single atomic word or taken under the node lock;
// - the thread that signals a device switch: SwitchDeviceReady, which only sets two atomic words;
// - engine control thread, graph stopped: start, stop, typing and buffer requirements.
// Locks: each guards the members marked.
// - m_oLock (the node lock): the frame list, the adaptive buffer, the decode state and the
//   multi-word records;
// - m_oDecLock: the decoder against its replacement; taken under the node lock or alone, never
//   the other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codecs/dec_base.h"
#include "engine/parser/arq_param.h"
#include "engine/parser/jitter_nack_delegate.h"
#include "engine/parser/parser_event_notify.h"
#include "engine/parser/xform_parser_base.h"
#include "engineos/sys_lock.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/jitter/jbm_pcm_adaptive_buffer.h"
#include "nodes/jitter/jitter_buffer.h"

namespace PX {

// Speech-break statistics of one remote user (GetSpeechBreakStat).
struct STSB_JitterStat {
  uint64_t nReserved;  // 0
  uint32_t nLongBreakCount;
  uint64_t nUid;
  uint32_t nPeakLevel;
  float fAccelerateTotal;
  float fPreemptiveTotal;
  float fContiAccelerate;
  float fContiPreemptive;
  uint32_t nPlcRunCount;
  uint32_t nPlcBlockCount;
  uint32_t nBitRate;  // received, of the last input frame
};

// Frames the decoder concealed.
struct St_SB_PlcNum {
  uint32_t nBurstCount;
  uint32_t nConcealed10ms;
  uint32_t nSampleRate;
};

class CJitter : public CXFormParserBase, public IJbmPcmBufferOwner, public IJitterBufferOwner {
 public:
  static constexpr const char* kName = "jitter";
  static constexpr int kNoOutput = static_cast<int>(0x80001001u);
  static constexpr int kInputBufBytes = 512;
  static constexpr int kDefaultMinDelayMs = 80;
  static constexpr int kOtherSceneMinDelayMs = 120;
  static constexpr int kDefaultMaxDelayMs[3] = {1600, 2000, 100};
  static constexpr int kDefaultInitTargetMs = 80;
  static constexpr int kMaxInitTargetMs = 1600;
  static constexpr int kEmptyPullsBeforeReset = 25;
  static constexpr int kFarLateFrames = 10;
  static constexpr int kMaxGapMs = 1000;
  static constexpr int kLongBreakPulls = 10;
  static constexpr int kMaxGetDecodedCalls = 5;

  CJitter();
  ~CJitter() override;

  // Input pin 0 offers push only, output pin 0 pull only.
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  // One buffer of 512 bytes.
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  // One buffer of the largest PCM frame of the decoder rows (3840 bytes).
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;

  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // Index 0: Opus of the other side's format when that is audio, else 8000 Hz mono; kParNoMoreEntries past
  // it.
  int GetInputType(int index, CParStrmType** out) override;
  // Accepts a type that matches the other side in rate, bits and channels, or any when either has
  // no audio format.
  int CheckInputType(CParStrmType* type) override;
  int GetOutputType(int index, CParStrmType** out) override;
  int CheckOutputType(CParStrmType* type) override;

  int StartParser() override;
  int StopParser() override;
  // One coded frame; 0, or kFWErrInvalidArgument without a decoder, kFWErrOutOfMemory when one cannot be
  // made, -1 without a stream type.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // One PCM frame into buf: 0, or 0x80001001 when none is given.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int HandleDownstreamNotify(int pin, int event, SysGenericType_t a, SysGenericType_t b) override;

  // Stores the volume (percent) when uid is the node's remote user; 0.
  virtual int SetSpeakerVolumeByOpenID(uint64_t uid, int volume);
  virtual int GetSpeakerVolumeByOpenID(uint64_t uid);  // 100
  virtual int EnablePyxoArq(bool on);
  // Back to buffering, keeping the decoded audio.
  virtual int Reset();

  int SetNackSink(IJitterNackDelegate* delegate);  // null ignored
  int SetRRStatNotify(CParserEventNotify* notify);
  // 0 or values up to 80 give 80.
  int JSetJitterMinDelay(int ms);
  // Any 0 gives all three their defaults; the second is the maximum delay.
  int JSetJitterMaxDelayThreshold(int a, int b, int c);
  // Null: -1. Stores the two groups of the block, clamped; 0.
  int SetPyxoArqParam(stArqParam* param);
  // Fills both records (each may be null) and starts the speech-break statistics again; 0.
  int GetSpeechBreakStat(STSB_JitterStat* jitter, St_SB_PlcNum* plc);
  // GetSpeechBreakStat and GetCurrentBufferSizeMs under one hold of the node lock. With wait false
  // it does not wait for a lock held elsewhere: -1, nothing read or started again; otherwise 0.
  int ReadSpeechBreak(STSB_JitterStat* jitter, St_SB_PlcNum* plc, int* bufferMs, bool wait);
  // True while a speech-break read would find no remote user and leave every record as it is: a
  // read that finds no user sets it, and every node-lock hold that may change the records or the
  // user clears it before it changes anything. The speech-break detector skips such a node without
  // taking its lock (any thread).
  bool IsSpeechBreakIdle() const { return m_bSpeechBreakIdle.load(std::memory_order_acquire); }
  // Peak output level since the last speech-break read.
  int GetDecMaxVolume_12sNum() const { return m_nPeakLevel.load(std::memory_order_relaxed); }
  int GetCurrentBufferSizeMs();
  // The device switch finished (engine status signal).
  void SwitchDeviceReady();

  // ---- A pull with nothing to give ----
  // True only while a pull would give no frame and change nothing: a pull that finds the node not
  // ready, or no frame received and no audio buffered, sets it; an input frame and a start clear it
  // under the node lock before they change anything. Any thread, without the lock.
  bool HasNothingToGive() const { return m_bNothingToGive.load(std::memory_order_acquire); }

  // Makes the decoder of a decoder-table row in place of the row's own factory (null restores it);
  // for tests and tools that need a decoder of their own. Set it while the graph is stopped.
  typedef CDecBase* (*DecoderFactory)(int row);
  void SetDecoderFactory(DecoderFactory factory) { m_pDecoderFactory = factory; }

  // Diagnostics for the graph and tests.
  int GetVolume() const { return m_nVolume.load(std::memory_order_relaxed); }
  int GetMinDelayMs() const { return m_nMinDelayMs.load(std::memory_order_relaxed); }
  int GetMaxDelayMs() const { return m_aMaxDelayMs[1].load(std::memory_order_relaxed); }
  int GetMaxArqDelayMs() const { return m_nMaxArqDelayMs.load(std::memory_order_relaxed); }
  stArqParam GetPyxoArqParam();
  bool IsPlaying();
  int GetDecoderRow();
  uint64_t GetRemoteUid() const { return m_nUid.load(std::memory_order_relaxed); }
  // The adaptive buffer, or null before start; use only while no frame is pushed or pulled.
  CJbmPcmAdaptiveBuffer* AdaptiveBuffer() { return m_pAdaptive.get(); }
  const CJitterBuffer& FrameList() const { return m_oJB; }

  // IJbmPcmBufferOwner.
  uint64_t GetJbmUid() override { return GetRemoteUid(); }
  int GetJbmMinDelayMs() override { return GetMinDelayMs(); }
  int GetJbmMaxDelayMs() override { return GetMaxDelayMs(); }
  int GetJbmMaxArqDelayMs() override { return GetMaxArqDelayMs(); }
  bool IsJbmArqEnabled() override { return m_bArqEnable.load(std::memory_order_relaxed); }
  int GetJbmFecGroupLength() override { return m_nFecGroupLength; }
  int GetJbmFecParityCount() override { return m_nFecParityCount; }
  int GetJbmParserId() override { return GetParserId(); }
  CParserEventNotify* GetJbmRRStatNotify() override {
    return m_pRRStatNotify.load(std::memory_order_acquire);
  }

  // IJitterBufferOwner.
  bool CanDoDecode() override;
  int GetBufferedMs() override { return BufferedMs(); }
  void OnLongBreak() override { ++m_nLongBreakCount; }

 private:
  static constexpr int kDecoderRows = 8;

  // Node lock held by all of these.
  void ResetJitter(const char* reason, bool clear);
  int CheckDecFormatChange(CDatBuf* buf);
  int RecreateDecoder(CDatBuf* buf, CParStrmType* type);
  // The frame's time stamp in samples: the packet's, plus the frames before it in the packet.
  uint32_t FrameTimeStamp(CDatBuf* buf) const;
  void CalaMaxARQandDisOrderDepthDelay(int arqDelayMs, uint16_t seq, int packetMs);
  bool CheckInitDataEnough();
  bool NeedClearBuffer(uint32_t now);
  void ClearExtraBuffer();
  void DoDecodingPackets();
  // Hands one frame (or a loss) to the decoder and queues what it gives; counts the calls made.
  void DecodeOne(CDatBuf* frame, uint32_t captureStamp, int* calls);
  void DoLastDecodePacketProcess(bool force, CDatBuf* buf);
  int BufferedMs();
  // GetSpeechBreakStat with the node lock held.
  void TakeSpeechBreakStat(STSB_JitterStat* jitter, St_SB_PlcNum* plc);
  uint32_t TickMs() const;
  IJitterNackDelegate* Delegate() const { return m_pDelegate.load(std::memory_order_acquire); }

  // Node lock held: the records or the user may change from here on.
  void LeaveSpeechBreakIdle() { m_bSpeechBreakIdle.store(false, std::memory_order_release); }

  CSysLock m_oLock;     // the node lock
  CSysLock m_oDecLock;  // the decoder against its replacement
  // Written under the node lock, read by any thread.
  std::atomic<bool> m_bSpeechBreakIdle{false};

  bool m_bStarted = false;
  bool m_bFirstFrameReceived = false;
  bool m_bPlaying = false;
  uint32_t m_nFirstFrameMs = 0;
  CRefPtr<CDatBuf> m_pLastInBuf;
  CRefPtr<CDatBuf> m_pSpareBuf;

  std::unique_ptr<CDecBase> m_pDecoder;
  int m_nDecoderRow = -1;  // the codec row m_pDecoder was made for
  DecoderFactory m_pDecoderFactory = nullptr;
  int m_nRow = -1;
  bool m_bRecreate = false;
  bool m_bJustRecreated = false;
  int m_nFrameBytes = 0;
  std::unique_ptr<uint8_t[]> m_pScratch;
  int m_nScratchBytes = 0;
  int m_nFrameMs = 20;
  int m_nSampleRate = 8000;
  int m_nPacketSamples = 0;
  uint32_t m_nFormatFailures = 0;

  std::atomic<uint64_t> m_nUid{0};
  uint32_t m_nSenderHigh = 0;
  uint32_t m_nSenderLow = 0;
  std::atomic<int> m_nVolume{0};
  std::atomic<int> m_nPeakLevel{0};
  std::atomic<uint32_t> m_nBitRate{0};

  std::atomic<int> m_nMinDelayMs{kDefaultMinDelayMs};
  std::atomic<int> m_aMaxDelayMs[3];
  int m_nInitTargetMs = kDefaultInitTargetMs;
  uint16_t m_nFecGroupLength = 1;
  uint16_t m_nFecParityCount = 0;

  uint16_t m_nPrevSeq = 0;
  uint32_t m_nPrevTs = 0;
  uint32_t m_nLastResetMs = 0;
  uint32_t m_nLastCapStamp = 0;
  uint32_t m_nLastPlayedStamp = 0;
  uint32_t m_nPrevPlayTs = 0;
  int m_nEmptyPulls = 0;
  uint32_t m_nLastPullMs = 0;
  std::atomic<bool> m_bDevSwitchReady{false};
  std::atomic<uint32_t> m_nDevSwitchMs{0};
  uint32_t m_nLastLostMs = 0;

  std::atomic<bool> m_bArqEnable{false};
  std::atomic<IJitterNackDelegate*> m_pDelegate{nullptr};
  std::atomic<int> m_nMaxArqDelayMs{0};
  std::unique_ptr<uint32_t[]> m_pArqWindow;  // ring of recent per-frame retransmission delays
  int m_nArqWindowHead = 0;
  int m_nArqWindowCount = 0;
  stArqParam m_oArqParam = kDefaultArqParam;  // node lock
  std::atomic<CParserEventNotify*> m_pRRStatNotify{nullptr};

  int m_nConcealedPulls = 0;
  uint32_t m_nLongBreakCount = 0;
  uint32_t m_nPlcBurstCount = 0;
  uint32_t m_nPlc10msUnits = 0;
  int m_nPlcRun = 0;
  bool m_bFecFrame = false;
  uint32_t m_nPlcRate = 0;

  std::unique_ptr<CJbmPcmAdaptiveBuffer> m_pAdaptive;
  CJitterBuffer m_oJB;

  // A pull with nothing to give (HasNothingToGive); written under the node lock.
  void SetNothingToGive(bool on) { m_bNothingToGive.store(on, std::memory_order_release); }
  std::atomic<bool> m_bNothingToGive{false};
};

}  // namespace PX
