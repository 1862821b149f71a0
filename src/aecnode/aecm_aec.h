// aecm_aec.h: the echo-canceller node "CAecmAec", the first processing node of the send graph. The
// capture node pushes 20 ms microphone frames (the near end) into input 0; the tee at the end of the
// receive graph pushes the mixed playout (the far end, the echo reference) into input 1, where it
// waits in a queue of at most 20 buffers. Every near-end frame leaves output 0 as one frame of the
// output format: cleaned by the canceller library (echo cancellation only while the shared audio
// unit is in a high-quality state and the engine has switched it on, noise suppression as EnableANS
// says), or only converted when both are off or the library fails on it.
// Threads: near-end frames arrive on the capture thread, far-end frames on the render thread; the
// far-end queue (its own lock) is all they share. The switches, options, SetOutputFormat and the
// statistics come from the engine's control thread: the switches are atomic words read once per
// frame, and the requested output format waits under the format lock until the next near-end frame
// takes it (without waiting for the lock). Linking, typing, start and stop run on the control thread
// while the graph is stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "aec/aecmaec/aecmaec.h"
#include "dsp/mix/nature_mix.h"
#include "engine/parser/parser_base.h"
#include "engine/stream/buf_queue.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/sys_lock.h"
#include "foundation/log/log_every.h"
#include "nodes/pcm_strm_type_list.h"
#include "pcm/pcm_format_convert.h"

namespace PX {

constexpr int kAecmaecInTypesCount = 10;
constexpr int kAecmaecOutTypesCount = 6;
extern const PCMStrmTypeList_t AECMAEC_IN_TYPES[kAecmaecInTypesCount];    // both inputs
extern const PCMStrmTypeList_t AECMAEC_OUT_TYPES[kAecmaecOutTypesCount];  // output 0

// The echo canceller's statistics as the node fills them.
struct tagAECInfo_t {
  uint64_t nReserved0;
  uint32_t nReserved1;
  uint32_t nUntouched;  // left as the caller had it
  uint64_t nReserved2;
  uint32_t nAecState;  // 1 on, 2 off
  uint32_t nNsState;   // 1 on, 2 off
  uint32_t aStats[6];
};

// True for 8000, 16000, 32000, 44100 and 48000.
bool IsSampleRateValid(int rate);

class CAecmAec : public CParserBase {
 public:
  static constexpr const char* kName = "CAecmAec";
  static constexpr int kMaxFarendQueue = 20;
  static constexpr int kFarendBufCount = 5;
  static constexpr int kMaxNearBytes = 3840;      // one 20 ms frame of 48 kHz stereo
  static constexpr int kMaxMono2Stereo = 7717;    // samples Mono2Stereo doubles at most
  static constexpr int kFarendResetGapMs = 1001;  // a capture-time jump that empties the far-end queue
  static constexpr int kExSetUnset = -1;

  // Error word bits, accumulated while the node exists.
  static constexpr uint32_t kErrCreatePart = 0x1;        // the instance could not be made (-1)
  static constexpr uint32_t kErrCreateSuppressor = 0x2;  // the instance could not be made (-8)
  static constexpr uint32_t kErrNull = 0x4;              // Init at start or BufferFarend answered -3
  static constexpr uint32_t kErrRate = 0x8;              // Init answered -2
  static constexpr uint32_t kErrFarEmpty = 0x10;         // the current far-end buffer had no data
  static constexpr uint32_t kErrLength = 0x20;           // BufferFarend or Process answered -5
  static constexpr uint32_t kErrFarCoreRate = 0x40;      // BufferFarend answered -6
  static constexpr uint32_t kErrProcessNull = 0x80;      // Process answered -3
  static constexpr uint32_t kErrProcessPart = 0x100;     // Process answered -1

  CAecmAec();
  ~CAecmAec() override;

  // Framework operations.
  int GetInputCount(int* count) override;   // 2
  int GetOutputCount(int* count) override;  // 2; only output 0 carries data
  // Entry index of AECMAEC_IN_TYPES; 3 past it.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  // -1 for null or a type outside AECMAEC_IN_TYPES, otherwise 0. Pin 1 keeps the far-end type, pin 0
  // the near-end type (one with the kept rate and channels is skipped, except the first after a
  // start). Each change, and every set on another pin, re-initialises the library for the current
  // rates (it acts only when a rate changed).
  int SetInputType(int pin, CParStrmType* type) override;
  // Index 0: the AECMAEC_OUT_TYPES entry closest to the near-end type; index i: entry i - 1.
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  // -1 for null or a type outside AECMAEC_OUT_TYPES, kFWErrInvalidArgument for pin > 2, otherwise 0.
  int SetOutputType(int pin, CParStrmType* type) override;
  // Pin 0 holds the near-end frame and answers 0; pin 1 queues the far end and answers 6.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // Pin 0: 3 with a frame made, 0 for a copied end of stream, 4 for no output.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;
  // 0, or -1 when the library instance cannot be made.
  int StartParser() override;
  int StopParser() override;

  // Control operations.
  int EnableAECMAEC(bool on);
  bool IsAECMAECEnabled() const { return m_bAecmAecOn.load(std::memory_order_relaxed); }
  int EnableANS(bool on);
  bool IsANSEnabled() const { return m_bAecmAecNSOn.load(std::memory_order_relaxed); }
  // The engine's echo-cancellation switch (-1 not set); takes effect at the next near-end frame in
  // a high-quality state. 0.
  int SetExSetParam(int value);
  int GetExSetParam() const { return m_nExSetParam.load(std::memory_order_relaxed); }
  // Asks for another output format from the next near-end frame on. 0.
  int SetOutputFormat(int rate, int channels);
  // "OptAecLevel" and "OptAnsLevel", a 32-bit level 0 to 3; 0 or -1 (Get also -3 without a
  // suppressor).
  int SetAecOption(const char* name, void* value, int size);
  int GetAecOption(const char* name, void* value, int size);
  // -1 for null, else 0.
  int GetAecInfoStatistic(tagAECInfo_t* info);
  int GetNewAecError(int& error);
  // An audio route changed: the next frame of any instance restarts the delay search. 0.
  static int SpeekerSwitchInform();
  // Re-initialises the library for the three current rates; -1 without instance or types.
  int InitAecmaec();

  // Utilities.
  static bool IsChannel1or2(const CPCMStrmType* type);
  // Duplicates each of count samples in place (samples must hold 2 x count) and doubles count; -1
  // (nothing changed) for a null buffer or count outside 0 ... 7717.
  static int Mono2Stereo(int16_t* samples, int& count);
  // Each of the first n / 2 samples of src twice into dst (n samples); nothing for n < 2.
  static void DuplicateChannel(const int16_t* src, int16_t* dst, int n);
  // Prepares record for the two-input down-mix of a stereo near end at rate.
  static void InitDownChannelObject(int rate, KYZ_NatureMix_memory* record);

  // What the tests read.
  int FarendQueueCount() { return static_cast<int>(m_FarendQueue.GetCount()); }
  // Far-end buffers dropped because the queue was full.
  uint32_t FarendDropCount() const { return m_nFarendDropped.load(std::memory_order_relaxed); }
  CPCMStrmType* NearType() const { return m_pInType.get(); }
  CPCMStrmType* FarType() const { return m_pRefType.get(); }
  CPCMStrmType* OutType() const { return m_pOutType.get(); }
  bool IsStarted() const { return m_hAecmaec != nullptr; }

 private:
  int ProcessFarend(CDatBuf* buf);
  int ProcessNearend(CDatBuf* buf);
  int ProcessOutputNearend(CDatBuf* out);
  int ConvertFormat(CDatBuf* out);
  // The library on the held near-end frame with the switches as read for this frame; withFar false
  // hands it no far-end frame. 0, or the library's result after the frame went through converted.
  int Process3A(CDatBuf* out, bool aecOn, bool nsOn, bool withFar);
  // The held near-end bytes through m_oFmtConv into out; the converter's answer.
  int ConvertNear(CDatBuf* out);
  void CopyNearTimes(CDatBuf* out);
  // The far end into the library (down-mixed when stereo), with the error bits of the result.
  void BufferFarend();
  // The output format SetOutputFormat asked for, when the format lock is free.
  void TakeRequestedOutFormat();
  // The interleaved pairs of samples mixed into mono over the start of samples.
  void Stereo2Mono(int16_t* samples, int pairs, KYZ_NatureMix_memory* record, int frameIndex);
  bool IsOddMic(const int16_t* left, const int16_t* right, int pairs, int frameIndex);
  int RnnMode(bool karaoke);
  // Who cancels the echo: this node, or (outside the high-quality states) the device's own voice
  // processing.
  enum class EchoCanceller { kOurs, kDevice };
  void ReportAecState(bool on, EchoCanceller canceller);
  void SetConverter();
  // A copy of type in slot, reported to the status board for its side and logged as op sets member;
  // false when no copy can be made.
  bool KeepType(CRefPtr<CPCMStrmType>* slot, CParStrmType* type, int side, const char* op,
                const char* member);
  bool Thinned(int every) const { return m_nOutFrames % static_cast<uint32_t>(every) == 0; }
  void SetError(uint32_t bit) { m_nError.fetch_or(bit, std::memory_order_relaxed); }

  CRefPtr<CPCMStrmType> m_pRefType;  // far end (pin 1)
  CRefPtr<CPCMStrmType> m_pInType;   // near end (pin 0)
  CRefPtr<CPCMStrmType> m_pOutType;
  CRefPtr<CDatBuf> m_pNearBuf;        // held until the next output call
  AecmaecInst* m_hAecmaec = nullptr;  // null while stopped
  CPCMFormatConvert m_oFmtConv;       // near-end format to output format, for pass-through frames
  bool m_bTypeChanged = false;
  CSysLock m_oFmtLock;  // guards the requested rate and channels
  std::atomic<bool> m_bAecmaecChangeOutFormat{false};
  int m_nReqSampleRate = 48000;
  int m_nReqChannels = 2;
  CSafeBufQueue m_FarendQueue;
  uint32_t m_nLastNearTimeMs = 0;
  uint32_t m_nOutFrames = 0;  // thins the log lines
  bool m_bForceInType = false;
  bool m_bForceOutType = false;
  CRefPtr<CDatBuf> m_pFarBuf;  // taken from the queue once per near-end frame
  std::atomic<bool> m_bAecmAecOn{false};
  std::atomic<bool> m_bAecmAecNSOn{false};
  int m_nOddMicFrame = 1;
  uint32_t m_nAntiPhaseFrames = 0;
  uint32_t m_nInPhaseFrames = 0;
  KYZ_NatureMix_memory m_oDownMix = {};
  std::atomic<uint32_t> m_nError{0};
  std::atomic<int> m_nExSetParam{kExSetUnset};
  nskyz::av::LogEvery m_refusedFrameLog{511};  // thins the refusal lines
  std::atomic<uint32_t> m_nFarendDropped{0};

  static std::atomic<bool> m_SpeekerSwitch;
};

}  // namespace PX
