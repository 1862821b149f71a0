/*
 * Holds pushed coded audio frames in a packet buffer and decodes them only when the output side
 * pulls PCM. ProcessInput chooses the decoder row, measures reordering and feeds the delay
 * estimate. ProcessOutput waits for a start level, refills the adaptive PCM buffer through the
 * decoder, applies the volume and gives out one frame. Both run under m_oLock, and m_oDecLock is
 * taken inside it around decoder and scratch memory. StartParser has to come first, as it makes
 * the adaptive buffer that both paths use. ResetJitter returns to the waiting state but keeps the
 * decoder object.
 */
#include "nodes/jitter/jitter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/auto_codecs.h"
#include "engine/device/audio_unit_generic.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/par_strm_type.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/auto_dec.h"

namespace PX {

namespace {

constexpr int kLogError = 1;
constexpr int kLogInfo = 2;
constexpr int kFrame100n = 200000;  // 20 ms
constexpr int kDefaultFrameMs = 20;
constexpr int kMaxFramesPerPacket = 10;
constexpr int kAac4107FrameSamples = 2048;
constexpr int kAac4108FrameSamples = 1024;
// A reorder depth above this counts as a jump in the sequence and is measured as 0.
constexpr int kMaxReorderMs = 2000;
// A delay is damped only when both its value and its rise over the present maximum reach this.
constexpr int kArqJumpMs = 201;
constexpr int kArqSmallMaxMs = 160;
constexpr int kArqWindowFloorMs = 20000;
// That is 5000 slots. The 100000 ms matches the cap SetPyxoArqParam puts on ulArqJitterListATh, so
// 20 ms packets can fill the ring but not outgrow it.
constexpr int kArqWindowSlots = 100000 / 20;  // the longest window at 20 ms frames
constexpr int kArqMarginMs = 80;
constexpr int kDevSwitchIdleMs = 301;
constexpr int kDevSwitchExtraMs = 300;
constexpr uint32_t kDevSwitchWindowMs = 10000;
constexpr int kMinClearMs = 80;
constexpr uint32_t kFormatLogEvery = 250;  // 5 s of frames of an unknown format

// The coded type of the other side's format when that is audio, else 8000 Hz mono.
int MakeCodedType(CParStrmType* opposite, CParStrmType** out) {
  int rate = 8000;
  int channels = 1;
  int bits = 16;
  int duration = kFrame100n;
  int bitRate = 0;
  // Without usable PCM details on the other side the defaults above stand, so a type can still be
  // offered.
  if (IsAudioWithAnyPcmDetail(opposite)) {
    const StrmTypeDetails_t* d = opposite->GetDetails();
    rate = d->nSampleRate;
    channels = d->nChannels;
    bits = d->nBitsPerSample;
    duration = opposite->GetDuration();
    bitRate = opposite->GetBitRate();
  }
  return CParStrmType::CreateAudio(out, kCodecOpus, rate, channels, bits, duration, bitRate);
}

// Returns 0 when either side lacks PCM details, as there is nothing to compare yet. Only a
// differing rate, sample width or channel count gives -1; the codec is not compared.
int CheckAgainst(CParStrmType* type, CParStrmType* opposite) {
  if (!type || !HasAnyPcmDetail(type) || !IsAudioWithAnyPcmDetail(opposite)) return 0;
  const StrmTypeDetails_t* a = type->GetDetails();
  const StrmTypeDetails_t* b = opposite->GetDetails();
  return a->nSampleRate == b->nSampleRate && a->nBitsPerSample == b->nBitsPerSample &&
                 a->nChannels == b->nChannels
             ? 0
             : -1;
}

// The signed 16-bit difference keeps the order across the wrap: 2 against 65534 gives 4, so 2 is
// newer. Equal numbers are not newer.
bool IsNewerSeq(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0; }

int16_t Saturate(int v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

uint32_t CaptureClockMs() { return SysGetTimeMS(); }

}  // namespace

CJitter::CJitter() : CXFormParserBase(kName), m_pArqWindow(new uint32_t[kArqWindowSlots]()), m_oJB(this) {
  // Relaxed order is enough here, since no other thread can know the object during construction.
  for (int i = 0; i < 3; ++i) m_aMaxDelayMs[i].store(kDefaultMaxDelayMs[i], std::memory_order_relaxed);
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  m_nMinDelayMs = unit && unit->GetScene() != 0 ? kOtherSceneMinDelayMs : kDefaultMinDelayMs;
}

// Takes this object off its signals before the members go; the node may be destroyed without a
// StopParser call.
CJitter::~CJitter() {
  disconnect_all();
  CPYXOEngineStat::GetInstance()->sigSwitchDeviceReady.disconnect(this);
}

// Callers subtract these ticks as unsigned 32-bit values, so an elapsed time survives one wrap: 5
// - 4294967290 gives 11.
uint32_t CJitter::TickMs() const { return static_cast<uint32_t>(xc_tick_count()); }

// Stream modes and buffers.

int CJitter::GetInputStreamMode(int pin, int index, int* mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!mode) return kFWErrNullPointer;
  // There is one mode to offer, so index 0 answers it and a higher index ends the caller's
  // enumeration.
  if (index != 0) return kParNoMoreEntries;
  *mode = STREAM_MODE_PUSH;
  return 0;
}

int CJitter::SetInputStreamMode(int pin, int mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  // The mode is checked but not stored.
  return mode == STREAM_MODE_PUSH || mode == STREAM_MODE_NONE ? 0 : -1;
}

int CJitter::GetOutputStreamMode(int pin, int index, int* mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!mode) return kFWErrNullPointer;
  if (index != 0) return kParNoMoreEntries;
  *mode = STREAM_MODE_PULL;
  return 0;
}

int CJitter::SetOutputStreamMode(int pin, int mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  return mode == STREAM_MODE_PULL || mode == STREAM_MODE_NONE ? 0 : -1;
}

int CJitter::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  *req = {1, kInputBufBytes, 0};
  return 0;
}

int CJitter::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  // The row in use is known only once a frame has arrived, so the request covers the largest frame
  // in the decoder table. ProcessOutput gives nothing into a buffer smaller than its frame.
  int largest = 0;
  const int r = CAutoDec::LargestRowFrameBytes(&largest);
  if (r != 0) return r;
  *req = {1, largest, 0};
  return 0;
}

// Types.

int CJitter::GetInputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index != 0) return kParNoMoreEntries;
  // Each side's type is derived from the other's, so one of them has to be set before either query
  // can answer.
  if (!CurrentOutType()) {
    PYXO_LOG(kLogError, "CJitter::GetInputType CurrentOutType null ptr");
    return -1;
  }
  return MakeCodedType(CurrentOutType(), out);
}

int CJitter::GetOutputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index != 0) return kParNoMoreEntries;
  if (!CurrentInType()) {
    PYXO_LOG(kLogError, "CJitter::GetOutputType CurrentInType null ptr");
    return -1;
  }
  return MakeCodedType(CurrentInType(), out);
}

int CJitter::CheckInputType(CParStrmType* type) {
  if (!CurrentOutType()) {
    PYXO_LOG(kLogError, "CJitter::CheckInputType CurrentOutType null ptr");
    return -1;
  }
  return CheckAgainst(type, CurrentOutType());
}

int CJitter::CheckOutputType(CParStrmType* type) {
  if (!CurrentInType()) {
    PYXO_LOG(kLogError, "CJitter::CheckOutputType CurrentInType null ptr");
    return -1;
  }
  return CheckAgainst(type, CurrentInType());
}

// Start and stop.

int CJitter::StartParser() {
  CSysAutoLock hold(&m_oLock);
  SetNothingToGive(false);
  // Set before the reset so that its log line shows the node as started.
  m_bStarted = true;
  ResetJitter("StartParser", true);
  // The allocation may fail and leave this null, which is why ProcessOutput and the statistics
  // test it. An existing buffer is kept.
  if (!m_pAdaptive) m_pAdaptive.reset(new (std::nothrow) CJbmPcmAdaptiveBuffer());
  // DoDecodingPackets passes this buffer to the decoder in place of a lost frame. It stays null if
  // Create fails, and the use there checks for that.
  CDatBuf* spare = nullptr;
  CDatBuf::Create(&spare);
  m_pSpareBuf.Attach(spare);
  CPYXOEngineStat::GetInstance()->sigSwitchDeviceReady.connect(this, &CJitter::SwitchDeviceReady);
  return 0;
}

int CJitter::StopParser() {
  CSysAutoLock hold(&m_oLock);
  // Cleared first, so that pushes and pulls which get the lock afterwards return before touching
  // what is released here.
  m_bStarted = false;
  CPYXOEngineStat::GetInstance()->sigSwitchDeviceReady.disconnect(this);
  // Has to run while the adaptive buffer still exists, because it logs the buffered time and
  // clears that buffer.
  ResetJitter("StopParser", true);
  {
    // The decoder lock is taken with m_oLock already held, the same order as on the input and
    // output paths. Taking them the other way round could deadlock.
    CSysAutoLock dec(&m_oDecLock);
    m_pDecoder.reset();
  }
  if (m_pAdaptive) m_pAdaptive->Uninit();
  m_pAdaptive.reset();
  m_pScratch.reset();
  m_nScratchBytes = 0;
  m_oJB.Flush();
  m_nRow = -1;
  m_nFrameBytes = 0;
  m_pLastInBuf.Reset();
  m_pSpareBuf.Reset();
  return 0;
}

// The callers hold m_oLock. With clear set, the adaptive buffer is also emptied by ClearAll; the
// packet buffer is flushed in both cases.
void CJitter::ResetJitter(const char* reason, bool clear) {
  LeaveSpeechBreakIdle();
  PYXO_LOG(kLogInfo, "[0x%p]ResetJitter sys:%d %s, reason: %s, left data: %d \n", static_cast<void*>(this),
           m_bStarted ? 1 : 0, clear ? "true" : "false", reason, BufferedMs());
  // Starts the period in which ProcessInput accepts a frame despite a large timestamp gap.
  m_nLastResetMs = TickMs();
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  // Needs the user id, so it comes before m_nUid is cleared below.
  stat->OnReportMeterWithUin(GetRemoteUid(), 0);
  m_oJB.FlushAll();
  if (clear && m_pAdaptive) m_pAdaptive->ClearAll();
  // With both flags down, pulls give nothing until a frame has arrived and CheckInitDataEnough has
  // passed again.
  m_bFirstFrameReceived = false;
  m_bPlaying = false;
  // The next frame with a nonzero id then counts as a new user, which makes ProcessInput ask the
  // delegate for the volume that is cleared below.
  m_nUid = 0;
  m_nPeakLevel = 0;
  m_nBitRate = 0;
  m_nVolume = 0;
  if (m_pAdaptive) m_pAdaptive->ResetAdaptivePlayBuff();
  m_nLongBreakCount = 0;
  // Forces the next frame through the row search and RecreateDecoder, which can restart the
  // decoder that is still held.
  m_nRow = -1;
  m_nLastPlayedStamp = 0;
  m_nLastCapStamp = CaptureClockMs();
  m_bDevSwitchReady = false;
}

int CJitter::Reset() {
  CSysAutoLock hold(&m_oLock);
  ResetJitter("CJitter::Reset", false);
  return 0;
}

// Controls.

int CJitter::SetSpeakerVolumeByOpenID(uint64_t uid, int volume) {
  // A volume for any user other than the present one is dropped, though the call still returns 0.
  if (uid == GetRemoteUid()) m_nVolume = volume;
  return 0;
}

int CJitter::GetSpeakerVolumeByOpenID(uint64_t /*uid*/) { return 100; }

int CJitter::EnablePyxoArq(bool on) {
  m_bArqEnable = on;
  return 0;
}

int CJitter::SetNackSink(IJitterNackDelegate* delegate) {
  // A null delegate is ignored and the earlier one stays set.
  if (delegate) m_pDelegate.store(delegate, std::memory_order_release);
  return 0;
}

int CJitter::SetRRStatNotify(CParserEventNotify* notify) {
  m_pRRStatNotify.store(notify, std::memory_order_release);
  return 0;
}

int CJitter::JSetJitterMinDelay(int ms) {
  m_nMinDelayMs = ms <= kDefaultMinDelayMs ? kDefaultMinDelayMs : ms;
  return 0;
}

int CJitter::JSetJitterMaxDelayThreshold(int a, int b, int c) {
  // A single zero brings back all three defaults, so the three limits are always replaced
  // together.
  const bool defaults = a == 0 || b == 0 || c == 0;
  m_aMaxDelayMs[0] = defaults ? kDefaultMaxDelayMs[0] : a;
  m_aMaxDelayMs[1] = defaults ? kDefaultMaxDelayMs[1] : b;
  m_aMaxDelayMs[2] = defaults ? kDefaultMaxDelayMs[2] : c;
  return 0;
}

int CJitter::SetPyxoArqParam(stArqParam* p) {
  if (!p) {
    PYXO_LOG(kLogError, "[ERROR][ARQNotify]:SetPyxoArqParam error. \n");
    return -1;
  }
  CSysAutoLock hold(&m_oLock);
  stArqParam& s = m_oArqParam;
  // The parameters form two groups, each led by one field. A zero there leaves the whole group as
  // it was; otherwise the values are capped and stored.
  if (p->ulCurJitterVarTh != 0) {
    s.ulCurJitterVarTh = std::min<uint32_t>(p->ulCurJitterVarTh, 175000);
    s.ulCurAvgJitterTh = std::min<uint32_t>(p->ulCurAvgJitterTh, 1000);
    s.ulJitterVarFactor = std::min<uint32_t>(p->ulJitterVarFactor, 25);
    // True only if a cap took effect: a ulCurJitterVarTh of 200000 is stored as 175000 and logged,
    // while 100000 passes silently.
    if (s.ulCurJitterVarTh != p->ulCurJitterVarTh || s.ulCurAvgJitterTh != p->ulCurAvgJitterTh ||
        s.ulJitterVarFactor != p->ulJitterVarFactor) {
      PYXO_LOG(kLogInfo,
               "[INFO][CJitter]: m_blArqEnable: %d, ulCurJitterVarTh: %d, ulCurAvgJitterTh: %d, "
               "ulJitterVarFactor: %d. \n",
               m_bArqEnable ? 1 : 0, static_cast<int>(s.ulCurJitterVarTh),
               static_cast<int>(s.ulCurAvgJitterTh), static_cast<int>(s.ulJitterVarFactor));
    }
  }
  if (p->ulMaxArqDelayTh != 0) {
    s.ulMaxArqDelayTh = std::min<uint32_t>(p->ulMaxArqDelayTh, 10000);
    s.ulMaxArqRequestCnTh = std::min<uint32_t>(p->ulMaxArqRequestCnTh, 100);
    s.ulBigJitterHoldFactor = std::min<uint32_t>(p->ulBigJitterHoldFactor, 75);
    s.ulNackPacketMissGapTh = std::min<uint32_t>(p->ulNackPacketMissGapTh, 10);
    s.ulArqJitterListATh = std::min<uint32_t>(p->ulArqJitterListATh, 100000);
    s.ulArqJitterListBTh = std::min<uint32_t>(p->ulArqJitterListBTh, 100000);
    if (s.ulMaxArqDelayTh != p->ulMaxArqDelayTh || s.ulMaxArqRequestCnTh != p->ulMaxArqRequestCnTh ||
        s.ulBigJitterHoldFactor != p->ulBigJitterHoldFactor ||
        s.ulNackPacketMissGapTh != p->ulNackPacketMissGapTh ||
        s.ulArqJitterListATh != p->ulArqJitterListATh || s.ulArqJitterListBTh != p->ulArqJitterListBTh) {
      PYXO_LOG(kLogInfo,
               "[INFO][CJitter]: ulMaxArqDelayTh: %d, ulMaxArqRequestCnTh: %d, ulBigJitterHoldFactor: %d, "
               "ulNackPacketMissGapTh:%d, ulArqJitterListATh: %d, ulArqJitterListBTh: %d. \n",
               static_cast<int>(s.ulMaxArqDelayTh), static_cast<int>(s.ulMaxArqRequestCnTh),
               static_cast<int>(s.ulBigJitterHoldFactor), static_cast<int>(s.ulNackPacketMissGapTh),
               static_cast<int>(s.ulArqJitterListATh), static_cast<int>(s.ulArqJitterListBTh));
    }
  }
  return 0;
}

stArqParam CJitter::GetPyxoArqParam() {
  // The whole struct is copied under the lock, so a caller cannot see one group half updated by
  // SetPyxoArqParam.
  CSysAutoLock hold(&m_oLock);
  return m_oArqParam;
}

bool CJitter::IsPlaying() {
  CSysAutoLock hold(&m_oLock);
  return m_bPlaying;
}

int CJitter::GetDecoderRow() {
  CSysAutoLock hold(&m_oLock);
  return m_nRow;
}

int CJitter::GetSpeechBreakStat(STSB_JitterStat* jitter, St_SB_PlcNum* plc) {
  CSysAutoLock hold(&m_oLock);
  TakeSpeechBreakStat(jitter, plc);
  return 0;
}

// Reads and clears in one step; the caller holds m_oLock. Either pointer may be null, but the
// counters are cleared even so, and figures that were not asked for are lost.
void CJitter::TakeSpeechBreakStat(STSB_JitterStat* jitter, St_SB_PlcNum* plc) {
  if (jitter) {
    *jitter = {};
    jitter->nLongBreakCount = m_nLongBreakCount;
    jitter->nUid = GetRemoteUid();
    jitter->nPeakLevel = static_cast<uint32_t>(GetDecMaxVolume_12sNum());
    if (m_pAdaptive) {
      jitter->fAccelerateTotal = m_pAdaptive->GetScaleFactorAcTotal();
      jitter->fPreemptiveTotal = m_pAdaptive->GetScaleFactorPeTotal();
      jitter->fContiAccelerate = m_pAdaptive->GetScaleFactorContiAcTotal();
      jitter->fContiPreemptive = m_pAdaptive->GetScaleFactorContiPeTotal();
      jitter->nPlcRunCount = m_pAdaptive->GetAPB_PLCNum();
      jitter->nPlcBlockCount = m_pAdaptive->GetSilencePLC();
    }
    jitter->nBitRate = m_nBitRate;
  }
  if (plc) {
    plc->nBurstCount = m_nPlcBurstCount;
    plc->nConcealed10ms = m_nPlc10msUnits;
    plc->nSampleRate = m_nPlcRate;
  }
  m_nLongBreakCount = 0;
  m_nPeakLevel = 0;
  m_nBitRate = 0;
  if (m_pAdaptive) m_pAdaptive->SB_APB_ResetStat();
  m_nPlcBurstCount = 0;
  m_nPlc10msUnits = 0;
  // Without a user every record now holds its start value: the next read would change nothing.
  if (GetRemoteUid() == 0) m_bSpeechBreakIdle.store(true, std::memory_order_release);
}

int CJitter::ReadSpeechBreak(STSB_JitterStat* jitter, St_SB_PlcNum* plc, int* bufferMs, bool wait) {
  // Without wait, a busy lock returns -1 with the outputs untouched and nothing cleared, so the
  // figures carry over to the next read.
  if (wait) {
    m_oLock.Acquire();
  } else if (m_oLock.TryAcquire() != 0) {
    return -1;
  }
  TakeSpeechBreakStat(jitter, plc);
  if (bufferMs) *bufferMs = m_pAdaptive ? BufferedMs() : 0;
  m_oLock.Release();
  return 0;
}

int CJitter::GetCurrentBufferSizeMs() {
  CSysAutoLock hold(&m_oLock);
  return m_pAdaptive ? BufferedMs() : 0;
}

void CJitter::SwitchDeviceReady() {
  // The time is written before the flag, because ProcessOutput tests the flag first and then
  // measures from this time. m_oLock is not taken here.
  m_nDevSwitchMs = TickMs();
  m_bDevSwitchReady = true;
}

int CJitter::HandleDownstreamNotify(int /*pin*/, int /*event*/, SysGenericType_t /*a*/,
                                    SysGenericType_t /*b*/) {
  return 0;
}

// Buffered audio.

int CJitter::BufferedMs() {
  // Before a format is known the rate is not set; 8000 keeps the division below valid.
  const int rate = m_nSampleRate > 0 ? m_nSampleRate : 8000;
  int64_t samples = m_oJB.SamplesHeld();
  if (m_pAdaptive) {
    // Adds the decoded audio to the packets held. At 48000 Hz with 20 ms frames, two full frames
    // (1920), 480 pending and 1920 held samples make 4320, or 90 ms.
    samples += static_cast<int64_t>(m_pAdaptive->GetFullFrames()) * (rate / 1000) * m_nFrameMs +
               m_pAdaptive->GetPendingSamples();
  }
  return static_cast<int>(samples * 1000 / rate);
}

bool CJitter::CanDoDecode() {
  if (!m_pAdaptive) return true;
  // One frame in samples, 960 for 20 ms at 48000 Hz. Decoding is wanted while less than this is
  // ready.
  const int frameSamples = m_nSampleRate * m_nFrameMs / 1000;
  return m_pAdaptive->GetFullFrames() == 0 && m_pAdaptive->GetPendingSamples() < frameSamples;
}

// Input.

int CJitter::RecreateDecoder(CDatBuf* buf, CParStrmType* type) {
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  CSysAutoLock dec(&m_oDecLock);
  // Stays 0 on every early return and is set only near the end, so ProcessInput can tell an
  // unfinished setup from a usable one.
  m_nFrameBytes = 0;
  // No row fits the format. Releasing everything counts as success here; ProcessInput then refuses
  // the frame because there is no decoder.
  if (m_nRow < 0) {
    m_pDecoder.reset();
    m_nDecoderRow = -1;
    m_pScratch.reset();
    m_nScratchBytes = 0;
    return 0;
  }
  const sAutoDecCodec& row = AUTODEC_CODECS[m_nRow];
  if (m_pDecoder && m_nDecoderRow == m_nRow && !m_pDecoderFactory && row.nCodecId == kCodecOpus) {
    // The format it was made for, again (a stream's return after a reset, on the receive thread):
    // the decoder starts afresh in the memory it holds.
    m_pDecoder->ResetDecoder();
  } else {
    // The old decoder goes before the new one is made, so the two do not hold memory at the same
    // time.
    m_pDecoder.reset();
    m_nDecoderRow = -1;
    m_pDecoder.reset(m_pDecoderFactory
                         ? m_pDecoderFactory(m_nRow)
                         : row.CreateDec(row.nSampleRate, row.nChannels, row.nDuration, row.nCodecId));
    if (!m_pDecoder) {
      // The row stays chosen, so later frames of this format do not repeat the attempt.
      // ProcessInput refuses them until a reset or another format starts a new search.
      m_bRecreate = false;
      return kFWErrOutOfMemory;
    }
    m_nDecoderRow = m_nRow;
  }
  // The duration is in 100 ns units, so 200000 gives 20 ms. At 48000 Hz, 16 bits and two channels
  // this is 20 * 48 * 2 * 2 = 3840 bytes.
  const int frameBytes = (row.nDuration / 10000) * (row.nSampleRate / 1000) * (row.nBits / 8) * row.nChannels;
  const uint64_t uid = GetRemoteUid();
  stat->onReportDecChannelPCMStrmType(uid, row.nSampleRate, row.nChannels);
  stat->onReportDecChannelCodetype(uid, row.nCodecId);
  if (m_pAdaptive) m_pAdaptive->Uninit();
  if (uid != 0) {
    // A zero from the statistics means no target, and the previous start level is kept.
    const int target = stat->getTargetJitterMs(uid);
    if (target != 0) m_nInitTargetMs = target;
  }
  PYXO_LOG(kLogInfo, "[0x%p] jbm nInitMS: %d", static_cast<void*>(this), m_nInitTargetMs);
  m_nFrameMs = row.nDuration / 10000;
  m_nSampleRate = row.nSampleRate;
  // A failure also drops the new decoder, since decoded frames would have no buffer of the right
  // size to go to.
  if (m_pAdaptive && (m_pAdaptive->Init(frameBytes, this, 0) != 0 ||
                      m_pAdaptive->SetDataFormat(row.nChannels, row.nSampleRate, m_nFrameMs) != 0)) {
    m_pDecoder.reset();
    m_nDecoderRow = -1;
    m_bRecreate = false;
    return kFWErrOutOfMemory;
  }
  // A large enough block is kept and zeroed, so no PCM of the former format is left in it;
  // otherwise a zeroed one is allocated.
  if (m_pScratch && m_nScratchBytes >= frameBytes) {
    memset(m_pScratch.get(), 0, static_cast<size_t>(m_nScratchBytes));
  } else {
    m_pScratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(frameBytes)]());
    m_nScratchBytes = m_pScratch ? frameBytes : 0;
  }
  if (!m_pScratch) {
    m_pDecoder.reset();
    m_nDecoderRow = -1;
    m_bRecreate = false;
    return kFWErrOutOfMemory;
  }
  m_nFrameBytes = frameBytes;
  m_pLastInBuf = buf;
  const StrmTypeDetails_t* d = type->GetDetails();
  if (type->GetType() != row.nCodecId || d->nSampleRate != row.nSampleRate || d->nChannels != row.nChannels ||
      d->nBitsPerSample != row.nBits) {
    CParStrmType* rewritten = nullptr;
    CParStrmType::CreateAudio(&rewritten, row.nCodecId, row.nSampleRate, row.nChannels, row.nBits,
                              row.nDuration, type->GetBitRate());
    buf->SetStrmType(rewritten);
    if (rewritten) rewritten->Release();
  }
  // Lets the frame that brought the new format pass the gap check in ProcessInput.
  m_bJustRecreated = true;
  return 0;
}

// Returns 0 both when the present row still fits and when the change was handled, including the
// case where no row was found. Callers therefore have to check the decoder as well.
int CJitter::CheckDecFormatChange(CDatBuf* buf) {
  CParStrmType* type = buf->PeekStrmType();
  if (!type) {
    PYXO_LOG(kLogError, "CJitter CheckDecFormatChange pStrmType null ptr");
    return -1;
  }
  const int codec = type->GetType();
  const StrmTypeDetails_t* d = type->GetDetails();
  // Frames of a format no row decodes repeat the search; they log only now and then.
  const bool quiet = m_nFormatFailures % kFormatLogEvery != 0;
  if (m_nRow >= 0) {
    const sAutoDecCodec& row = AUTODEC_CODECS[m_nRow];
    if (codec != row.nCodecId || d->nSampleRate != row.nSampleRate || d->nChannels != row.nChannels ||
        d->nBitsPerSample != row.nBits) {
      m_bRecreate = true;
      PYXO_LOG(kLogInfo, " Jitter New Format: codec: %d samplereate:(%d,%d,%d)", codec, d->nSampleRate,
               d->nChannels, d->nBitsPerSample);
    }
  } else {
    m_bRecreate = true;
    if (!quiet) {
      PYXO_LOG(kLogInfo, " Jitter New Format 1: codec: %d samplereate:(%d,%d,%d)", codec, d->nSampleRate,
               d->nChannels, d->nBitsPerSample);
    }
  }
  // Stops here while the row in use matches the frame, which keeps the table search and the flush
  // off the normal path.
  if (!m_bRecreate) return 0;
  m_nRow = -1;
  for (int i = 0; i < AUTODEC_CODECS_CNT; ++i) {
    const sAutoDecCodec& row = AUTODEC_CODECS[i];
    if (row.nCodecId == codec && row.nSampleRate == d->nSampleRate && row.nChannels == d->nChannels &&
        row.nBits == d->nBitsPerSample) {
      m_nRow = i;
      break;
    }
  }
  if (m_nRow < 0) {
    if (!quiet) PYXO_LOG(kLogInfo, "[Info] Cannot find this Decoder,this codec = %d\n", codec);
    ++m_nFormatFailures;
  } else {
    m_nFormatFailures = 0;
    PYXO_LOG(kLogInfo, "[Info] Jitter New Format: codec: %d samplereate:(%d,%d,%d)", codec, d->nSampleRate,
             d->nChannels, d->nBitsPerSample);
  }
  const int r = RecreateDecoder(buf, type);
  if (r != 0) return r;
  // The packets held belong to the old format and the new decoder could not take them. The frame
  // that brought the change is not stored yet, so it survives.
  m_oJB.FlushAll();
  m_bRecreate = false;
  return 0;
}

uint32_t CJitter::FrameTimeStamp(CDatBuf* buf) const {
  const uint32_t base = static_cast<uint32_t>(buf->GetEncTS());
  if (m_nSampleRate <= 0) return base;
  // The packet decoder advances TS0 by 20 ms per frame of a packet; all share the packet's stamp.
  const int64_t base100n = static_cast<int64_t>(base) * kStrmTimeUnitsPerSecond / m_nSampleRate;
  // Adding half a frame rounds to the nearest index. At 48000 Hz a base of 96000 is 20000000
  // units; a TS0 of 20400000 gives (400000 + 100000) / 200000 = 2, so the stamp is 96000 + 2 * 960
  // = 97920.
  const int64_t k = (buf->GetTS0() - base100n + kFrame100n / 2) / kFrame100n;
  // An index outside 1 to 9 cannot come from one packet's frames, so the packet's own stamp is
  // used.
  if (k <= 0 || k >= kMaxFramesPerPacket) return base;
  return base + static_cast<uint32_t>(k * (m_nSampleRate / 50));
}

// Keeps a sliding window of the larger of retransmission delay and reorder depth per frame, and
// publishes its maximum plus a margin. It reads m_nPrevSeq, so it has to run before ProcessInput
// moves that on.
void CJitter::CalaMaxARQandDisOrderDepthDelay(int arqDelayMs, uint16_t seq, int packetMs) {
  if (packetMs <= 0) packetMs = kDefaultFrameMs;
  if (!m_bArqEnable) {
    m_nMaxArqDelayMs = 0;
    return;
  }
  int reorder = 0;
  // Only a frame older than its predecessor counts: 102 after 105 with 20 ms packets is 60 ms
  // deep. A previous number of 0 means there is none to compare with.
  if (m_nPrevSeq != 0 && IsNewerSeq(m_nPrevSeq, seq)) {
    reorder = static_cast<uint16_t>(m_nPrevSeq - seq) * packetMs;
    if (reorder > kMaxReorderMs) reorder = 0;
  }
  int v = std::max(arqDelayMs, reorder);
  // The window length is a time turned into slots: 20000 ms at 20 ms packets is 1000. With 10 ms
  // packets 100000 ms would need 10000 and is held to the ring's 5000.
  const int listMs = std::max<int>(static_cast<int>(m_oArqParam.ulArqJitterListATh), kArqWindowFloorMs);
  const int capacity = std::max(1, std::min(kArqWindowSlots, listMs / packetMs));
  // A loop rather than a single removal, because the capacity shrinks when the parameter or the
  // packet length changes. It also guarantees the free slot written below.
  while (m_nArqWindowCount >= capacity) {
    m_nArqWindowHead = (m_nArqWindowHead + 1) % kArqWindowSlots;
    --m_nArqWindowCount;
  }
  const int maxArq = m_nMaxArqDelayMs;
  // One outlier may not raise the maximum at once. With a maximum of 120, a delay of 500 is
  // entered as 220 and the result becomes 300. A second 500 is then only 200 above it and enters
  // in full.
  if (v >= kArqJumpMs && v - maxArq >= kArqJumpMs) {
    PYXO_LOG(
        kLogInfo,
        "Jitter new m_blArqEnable: %d, m_nMaxARQDelay:%d nDisOrderDelay:%d nArqDelayValue=%d lastrecv=%d "
        "curseq=%d, nListSize: %d.\n",
        1, maxArq, reorder, arqDelayMs, m_nPrevSeq, seq, m_nArqWindowCount);
    v = maxArq + (maxArq < kArqSmallMaxMs ? 100 : 150);
  }
  m_pArqWindow[(m_nArqWindowHead + m_nArqWindowCount) % kArqWindowSlots] =
      static_cast<uint32_t>(std::max(v, 0));
  ++m_nArqWindowCount;
  uint32_t largest = 0;
  // Scans the whole window, because the former maximum may be the entry that has just left.
  for (int i = 0; i < m_nArqWindowCount; ++i) {
    largest = std::max(largest, m_pArqWindow[(m_nArqWindowHead + i) % kArqWindowSlots]);
  }
  m_nMaxArqDelayMs = static_cast<int>(largest) + kArqMarginMs;
}

int CJitter::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!buf) return kFWErrNullPointer;
  CSysAutoLock hold(&m_oLock);
  SetNothingToGive(false);
  if (!m_bStarted) return 0;
  LeaveSpeechBreakIdle();
  const uint32_t flags = buf->GetFlags();
  if (flags & DATBUF_FLAG_EOS) {
    ResetJitter("Receive DBF_EOS", false);
    return 0;
  }
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  // The reset is acknowledged so that it is not asked for again, and the frame that met it is
  // dropped.
  if (stat->IsNeedResetJitter()) {
    ResetJitter("Switch Device NeedResetJitter", true);
    stat->HasResetJitter(true);
    return 0;
  }
  if ((flags & DATBUF_FLAG_NOT_PLAYED) || !stat->IsRouteChangeNeedRecvNetStream()) return 0;

  uint32_t high = 0;
  uint32_t low = 0;
  buf->GetUID(&high, &low);
  const uint64_t uid = (static_cast<uint64_t>(high) << 32) | low;
  // A new user brings its own volume. Without a delegate the volume stays as it is.
  if (uid != GetRemoteUid()) {
    m_nUid = uid;
    IJitterNackDelegate* delegate = Delegate();
    if (delegate) m_nVolume = delegate->JitterUpdateVolume(uid);
  }
  m_nSenderHigh = high;
  m_nSenderLow = low;

  // Has to come before the format check: the reset clears the row, and CheckDecFormatChange finds
  // it again for this same frame.
  if (m_oJB.TsGapDetectCnt() >= kFarLateFrames)
    ResetJitter("m_oJB.TsGapDetectCnt() >= TIMESTAMP_GAP_THD", true);

  m_bJustRecreated = false;
  const int format = CheckDecFormatChange(buf);
  if (format != 0) return format;
  // This is the frame the decoder was made for. ProcessOutput copies its properties to each output
  // buffer, so it carries the newest flags.
  if (m_pLastInBuf) m_pLastInBuf->SetFlags(flags);
  if (!m_pDecoder || m_nFrameBytes == 0) {
    // The count has already been raised for this frame, so 1, 251, 501 are the same frames that
    // CheckDecFormatChange logged.
    if (m_nFormatFailures % kFormatLogEvery == 1) {
      PYXO_LOG(kLogError, "jitter create decoder failed");
    }
    return kFWErrInvalidArgument;
  }

  int fecN = 0;
  int fecM = 0;
  buf->GetRSFecParam(&fecN, &fecM);
  if (fecN != 0 && fecM != 0) {
    m_nFecGroupLength = static_cast<uint16_t>(fecN);
    m_nFecParityCount = static_cast<uint16_t>(fecM);
  } else {
    m_nFecGroupLength = 1;
    m_nFecParityCount = 0;
  }
  m_nBitRate = buf->GetBitRate();

  CParStrmType* type = buf->PeekStrmType();
  if (!type) {
    PYXO_LOG(kLogError, "Jitter ProcessInput, pStrm null ptr");
    return -1;
  }
  const sAutoDecCodec& row = AUTODEC_CODECS[m_nRow];
  const int rate = m_nSampleRate;
  const int framesPerPacket = std::max(1, std::min(kMaxFramesPerPacket, buf->GetMaxFramenum()));
  int frameSamples = rate * m_nFrameMs / 1000;
  int packetSamples = frameSamples * framesPerPacket;
  // These two codecs have a fixed sample count, which replaces the figure taken from the frame
  // count of the packet.
  if (row.nCodecId == kCodecAac4107) packetSamples = frameSamples = kAac4107FrameSamples;
  if (row.nCodecId == kCodecAac4108) packetSamples = frameSamples = kAac4108FrameSamples;
  m_nPacketSamples = packetSamples;
  PyxoJBM::DelayManager& dm = m_pAdaptive->Delay();
  if (dm.GetPacketAudioLength() != packetSamples) dm.SetPacketAudioLength(packetSamples);
  if (dm.GetAudioFrameLength() != frameSamples) dm.SetAudioFrameLength(frameSamples);

  const uint16_t seq = buf->GetPacketSeqNum();
  const uint32_t ts = FrameTimeStamp(buf);
  int64_t gapTime = 0;
  // Frames of one packet share a sequence number and late ones are older, so neither is measured
  // and their gap stays 0.
  if (m_nPrevSeq != 0 && m_nPrevTs != 0 && IsNewerSeq(seq, m_nPrevSeq)) {
    const int32_t tsDiff = static_cast<int32_t>(ts - m_nPrevTs);
    const int64_t absDiff = std::llabs(static_cast<int64_t>(tsDiff));
    // Time the stamps advanced beyond what the sequence numbers explain. At 48000 Hz with 960
    // samples a packet, two numbers on and 9600 samples later is 200 - 2 * 20 = 160 ms.
    gapTime = absDiff * 1000 / rate -
              (static_cast<int64_t>(packetSamples) * 1000 / rate) * static_cast<uint16_t>(seq - m_nPrevSeq);
    if (gapTime > kMaxGapMs) {
      PYXO_LOG(kLogInfo, "seq:(%d,%d), nRTPT:(%u,%u), nRTPTSGap: %d, GapTime:(%d,%d), gapTime: %d\n", seq,
               m_nPrevSeq, ts, m_nPrevTs, static_cast<int>(tsDiff), static_cast<int>(absDiff * 1000 / rate),
               static_cast<int>(packetSamples * 1000 / rate), static_cast<int>(gapTime));
    }
  }
  CalaMaxARQandDisOrderDepthDelay(buf->GetArqDelayParam(), seq, m_nFrameMs * framesPerPacket);
  // Stored even if the frame is dropped below, so the next frame is measured from the new position
  // and one jump does not discard the whole stream after it.
  m_nPrevSeq = seq;
  m_nPrevTs = ts;
  const uint32_t now = TickMs();
  // A large gap drops the frame, except soon after a reset or with a decoder just made, when a
  // jump is to be expected.
  if (gapTime > kMaxGapMs && now - m_nLastResetMs > static_cast<uint32_t>(kMaxGapMs) && !m_bJustRecreated)
    return 0;

  dm.Update(seq, ts, rate);
  m_pAdaptive->CountReceivedPacket();
  const uint32_t capture = static_cast<uint32_t>(buf->GetTS2());
  // A frame the buffer does not keep is only counted as discarded; the caller still gets 0.
  if (m_oJB.AddToBuffer(buf, ts, packetSamples, capture) != CJitterBuffer::kStored) {
    m_pAdaptive->StatDiscard(static_cast<uint32_t>(packetSamples));
  }

  if (!m_bFirstFrameReceived) {
    // CheckInitDataEnough measures its waiting time from here.
    m_nFirstFrameMs = now;
    PYXO_LOG(kLogInfo, "[CJitter]ReceiveFirstPacket clockTime: %u", now);
    const uint64_t remote = GetRemoteUid();
    if (m_bArqEnable && remote != 0) {
      const int minMs = GetMinDelayMs();
      const int maxMs = GetMaxDelayMs();
      const int target = stat->getTargetJitterMs(remote);
      // Keeps the target between the limits: with 100 and 800, a target of 300 gives 300, 50 gives
      // 100 and 900 gives 800.
      const int m = target > minMs ? std::max(minMs, std::min(target, maxMs)) : minMs;
      // The delay manager is given samples here, not milliseconds: 800 ms at 48000 Hz is 38400.
      dm.SetMaximumDelay(static_cast<int>(static_cast<int64_t>(rate) * maxMs / 1000));
      dm.SetMinimumDelay(static_cast<int>(static_cast<int64_t>(rate) * m / 1000));
      PYXO_LOG(kLogInfo, "buff mindelay =%d maxdelay: %d, arqdealy: %d, target: %d. \r\n", minMs, maxMs,
               GetMaxArqDelayMs(), target);
    }
    m_bFirstFrameReceived = true;
  }
  return 0;
}

// Output.

bool CJitter::CheckInitDataEnough() {
  if (m_bPlaying) return true;
  // Playing starts at four fifths of the limited start level: 200 ms needs 160 ms buffered.
  const int target = std::min(std::max(m_nInitTargetMs, GetMinDelayMs()), kMaxInitTargetMs) * 4 / 5;
  const int buffered = BufferedMs();
  const uint32_t now = TickMs();
  const uint32_t waited = now - m_nFirstFrameMs;
  // The time limit starts a sparse stream that might never reach the level. For a target of 160 ms
  // it is 160 * 3 / 2 + 200 = 440 ms after the first frame.
  if (buffered >= target || static_cast<int64_t>(waited) > static_cast<int64_t>(target) * 3 / 2 + 200) {
    m_bPlaying = true;
    m_pAdaptive->InitBufferLevelFilter(buffered);
    PYXO_LOG(kLogInfo, "[CJitter] %s:data enough, gap: %u, JB: %d, nInitMS: %d", "CheckInitDataEnough",
             waited, buffered, target);
    return true;
  }
  CPYXOEngineStat::GetInstance()->onReportPlayDelayRTS(target);
  IJitterNackDelegate* delegate = Delegate();
  if (m_bArqEnable && delegate) delegate->UpdateLastDecodedPacketCallBack(0, 0, m_nSenderLow, m_nSenderHigh);
  return false;
}

// Needs a pause in pulling, a surplus and a recent device switch together. With a target of 100
// ms, that is 301 ms since the last pull, 400 ms buffered and under 10 s since the switch.
bool CJitter::NeedClearBuffer(uint32_t now) {
  const int target = std::max(m_pAdaptive->GetLastTargetMs(), kMinClearMs);
  return now - m_nLastPullMs >= static_cast<uint32_t>(kDevSwitchIdleMs) &&
         BufferedMs() >= target + kDevSwitchExtraMs && now - m_nDevSwitchMs < kDevSwitchWindowMs;
}

void CJitter::ClearExtraBuffer() {
  const char* tag = "ClearExtraBuffer";
  const int target = std::max(m_pAdaptive->GetLastTargetMs(), kMinClearMs);
  const int rate = m_nSampleRate > 0 ? m_nSampleRate : 8000;
  PYXO_LOG(kLogInfo, "%s, nCurJBBufferMs: %d -> nTgtJitterMs: %d", tag, BufferedMs(), target);
  if (BufferedMs() <= target) return;
  // Only packets still coded are counted and dropped; PCM already decoded stays.
  while (static_cast<int64_t>(m_oJB.SamplesHeld()) * 1000 / rate > target) {
    CRefPtr<CDatBuf> dropped;
    uint32_t wait = 0;
    uint32_t gap = 0;
    uint32_t capture = 0;
    const int r = m_oJB.GetFromBuffer(&dropped, &wait, &gap, &capture, true);
    // Without this exit a buffer that gives nothing would keep the loop running, since the count
    // would not fall.
    if (r != CJitterBuffer::kTaken) {
      PYXO_LOG(kLogError, "[ERROR] GetFromBuffer bRet: %d", r);
      break;
    }
    // One long packet can take the level from above the target to below the minimum, so this is
    // checked after each removal.
    if (static_cast<int64_t>(m_oJB.SamplesHeld()) * 1000 / rate < kMinClearMs) {
      PYXO_LOG(kLogInfo, "%s, data is small than MinDelay, break", tag);
      break;
    }
  }
  PYXO_LOG(kLogInfo, "%s ready, nCurJBBufferMs: %d -- nTgtJitterMs: %d", tag, BufferedMs(), target);
}

void CJitter::DoLastDecodePacketProcess(bool force, CDatBuf* buf) {
  IJitterNackDelegate* delegate = Delegate();
  const bool arq = m_bArqEnable;
  if (force) {
    if (arq && delegate) delegate->UpdateLastDecodedPacketCallBack(0, 0, m_nSenderLow, m_nSenderHigh);
    return;
  }
  if (!buf) return;
  // From here on the sender is that of the frame being decoded, which may differ from the one
  // received last.
  buf->GetUID(&m_nSenderHigh, &m_nSenderLow);
  const uint32_t arqSeq = buf->GetUdtSeq();
  if (arqSeq == 0 || !arq || !delegate) return;
  // Samples decoded but not yet played. Taking them off moves the reported stamp back towards what
  // is being played: two 20 ms frames at 48000 Hz subtract 1920.
  const uint32_t queued =
      static_cast<uint32_t>((m_nSampleRate / 1000) * m_pAdaptive->GetFullFrames() * m_nFrameMs);
  delegate->UpdateLastDecodedPacketCallBack(arqSeq, m_oJB.LastDecTimeStamp() - queued, m_nSenderLow,
                                            m_nSenderHigh);
}

void CJitter::DecodeOne(CDatBuf* frame, uint32_t captureStamp, int* calls) {
  uint8_t* data = nullptr;
  int len = 0;
  // A missing or unreadable frame still reaches the decoder, as null data of length 0.
  if (!frame || frame->GetBuf(&data, &len) != 0) {
    data = nullptr;
    len = 0;
  }
  CSysAutoLock dec(&m_oDecLock);
  if (!m_pDecoder || !m_pScratch) {
    // Counted although nothing was decoded, since the loop in DoDecodingPackets ends only by this
    // count or an empty buffer.
    ++*calls;
    return;
  }
  m_pDecoder->DecodeFrame(data, len);
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  // One packet may hold several frames, so the decoder is drained until none remain, with a limit
  // in case it never reports that.
  for (int call = 1; call <= kMaxGetDecodedCalls; ++call) {
    int remaining = 0;
    char lost = 0;
    const int got = m_pDecoder->GetDecoded(m_pScratch.get(), m_nFrameBytes, &remaining, &lost);
    ++*calls;
    if (call == kMaxGetDecodedCalls) {
      PYXO_LOG(kLogError, "Decoding processing runs more than 5 times.");
    }
    if (got >= 1) {
      const int delay = m_pDecoder->GetDecodeDelay();
      stat->onReportDecodeDelay(delay);
      // The capture stamp belongs to the packet's end, so earlier frames are set back. With 20 ms
      // frames, two remaining and a delay of 5, the stamp is 45 lower.
      const uint32_t ts = captureStamp - static_cast<uint32_t>(m_nFrameMs * remaining + delay);
      m_pAdaptive->PutDataToBufferFix(m_pScratch.get(), std::min(got, m_nFrameBytes), lost == 1 ? 1 : 0, 0,
                                      ts);
    }
    m_nPlcRate = static_cast<uint32_t>(AUTODEC_CODECS[m_nRow].nSampleRate);
    if (lost == 1) {
      m_nPlc10msUnits += 2;
      m_bFecFrame = true;
      // Counted at the second concealed frame in a row: a single loss is no burst, and a longer
      // run counts once. Runs of 1, 2 and 5 give two bursts.
      if (++m_nPlcRun == 2) ++m_nPlcBurstCount;
    } else {
      m_bFecFrame = false;
      m_nPlcRun = 0;
    }
    if (remaining == 0) break;
  }
}

void CJitter::DoDecodingPackets() {
  // More than three full frames of PCM are stock enough for this pull.
  if (!m_pAdaptive || m_pAdaptive->GetFullFrames() > 3 || m_nRow < 0) return;
  int calls = 0;
  // The limit is tested between packets only, so a packet with several frames may go past two
  // calls.
  while (calls < 2) {
    CRefPtr<CDatBuf> frame;
    uint32_t wait = 0;
    uint32_t gap = 0;
    uint32_t capture = 0;
    const int r = m_oJB.GetFromBuffer(&frame, &wait, &gap, &capture, false);
    // Giving up on a missing packet is handled like taking one, so the decoder can conceal it. Any
    // other result means there is nothing to decode now.
    if (r != CJitterBuffer::kTaken && r != CJitterBuffer::kGiveUp) break;
    // A zero stamp means none is known, so the last known one is used in its place.
    if (capture != 0) {
      m_nLastCapStamp = capture;
    } else {
      capture = m_nLastCapStamp;
    }
    m_pAdaptive->StatLost(gap);
    if (r == CJitterBuffer::kTaken) {
      DoLastDecodePacketProcess(false, frame.get());
      m_pAdaptive->StatWaitTime(wait);
    } else {
      m_nLastLostMs = TickMs();
      // The spare buffer stands in for the lost packet and is marked as one lost frame. If it is
      // null, DecodeOne passes empty data instead.
      frame = m_pSpareBuf;
      if (frame) {
        frame->SetFlags(DATBUF_FLAG_LOST);
        frame->SetPacketSizeInband(1);
        frame->SetFramenum(1, 0);
      }
    }
    DecodeOne(frame.get(), capture, &calls);
  }
}

int CJitter::ProcessOutput(int pin, CDatBuf* buf) {
  if (pin != 0) return kFWErrInvalidArgument;
  CSysAutoLock hold(&m_oLock);
  if (!m_bStarted || !m_pAdaptive || !buf || !m_pAdaptive->IsInitialised()) {
    if (buf) SetNothingToGive(true);
    return kNoOutput;
  }
  const bool pcmEmpty = m_pAdaptive->GetFullFrames() == 0 && m_pAdaptive->GetPendingSamples() == 0;
  // Nothing has arrived since the last reset and no PCM is left over, so the buffer goes back
  // empty and marked as ended.
  if (!m_bFirstFrameReceived && pcmEmpty) {
    if (buf->GetMaxLen() > 0) {
      buf->SetFlags(buf->GetFlags() | DATBUF_FLAG_EOS);
      buf->SetLen(0);
    }
    SetNothingToGive(true);
    return kNoOutput;
  }
  LeaveSpeechBreakIdle();
  if (pcmEmpty && m_oJB.Count() == 0) {
    // Pulls that find both buffers empty are counted in a row, and any data sets the count back.
    // At the limit the stream is treated as stopped and the delegate is told.
    if (++m_nEmptyPulls >= kEmptyPullsBeforeReset) {
      ResetJitter("m_nCountOfAllBufferIsEmpty >500ms ResetJitter", false);
      m_nEmptyPulls = 0;
      IJitterNackDelegate* delegate = Delegate();
      if (m_bArqEnable && delegate) {
        PYXO_LOG(kLogInfo, "[Info] ResetNackCallBack UinHi: %u, UinLow: %u. \n", m_nSenderHigh, m_nSenderLow);
        delegate->JitterBufferEmptyCallBack(m_nSenderLow, m_nSenderHigh);
      }
      return kNoOutput;
    }
  } else {
    m_nEmptyPulls = 0;
  }
  if (!CheckInitDataEnough()) return kNoOutput;

  const uint32_t now = TickMs();
  // Tested before m_nLastPullMs moves on, because the pause is measured from the previous pull.
  // The pull that clears the surplus gives no output.
  if (m_bDevSwitchReady && NeedClearBuffer(now)) {
    PYXO_LOG(kLogInfo, "ClearExtraBuffer, nTimeNow: %u, m_nLastPlayCallTime: %u, m_nDevSwitchReadyTime: %u",
             now, m_nLastPullMs, m_nDevSwitchMs.load());
    m_bDevSwitchReady = false;
    ClearExtraBuffer();
    return kNoOutput;
  }

  m_nLastPullMs = now;
  DoDecodingPackets();
  m_pAdaptive->UpdateBufferFilter(static_cast<int>(m_oJB.SamplesHeld()));
  // Copied before the length, flags and user id are set below, so that those values are the ones
  // that last.
  if (m_pLastInBuf) m_pLastInBuf->CopyPropertiesTo(buf);
  uint8_t* out = nullptr;
  int len = 0;
  const int frameBytes = m_pAdaptive->GetFrameBytes();
  // Checked before any PCM is taken, so a buffer that is too small costs no audio; the decoded
  // frames wait for the next pull.
  if (buf->GetBuf(&out, &len) != 0 || !out || buf->GetMaxLen() < frameBytes || frameBytes <= 0)
    return kNoOutput;

  uint32_t ts = 0;
  const int r = m_pAdaptive->GetDataToPlayFix(out, frameBytes, &ts);
  // A zero stamp means the frame has none, so the previous one is reported again.
  if (ts == 0) {
    ts = m_nPrevPlayTs;
  } else {
    m_nPrevPlayTs = ts;
  }
  m_nLastPlayedStamp = ts;
  CPYXOEngineStat::GetInstance()->onReportAudioSynChroInfo(GetRemoteUid(), ts, CaptureClockMs());
  // With no data to play the pull still succeeds, with a full frame of silence.
  if (r == -1) memset(out, 0, static_cast<size_t>(frameBytes));
  buf->SetLen(frameBytes);
  if (r == 1) {
    ++m_nConcealedPulls;
  } else {
    // A run of pulls with result 1 is judged when it ends, so a long break counts once however
    // long it lasted.
    if (m_nConcealedPulls >= kLongBreakPulls) ++m_nLongBreakCount;
    m_nConcealedPulls = 0;
  }

  // Read once, so a volume set during the loop cannot change the level in the middle of a frame.
  const int volume = m_nVolume;
  int16_t* samples = reinterpret_cast<int16_t*>(out);
  int peak = m_nPeakLevel;
  for (int i = 0; i < frameBytes / 2; ++i) {
    // The volume is a percentage and may exceed 100: 20000 at 200 gives 40000, which is held to
    // 32767.
    const int16_t s = Saturate(samples[i] * volume / 100);
    samples[i] = s;
    // The absolute value is taken as int, because 32768 for the lowest sample does not fit into 16
    // bits.
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  m_nPeakLevel = peak;

  buf->SetFlags(buf->GetFlags() | DATBUF_FLAG_UID_VALID);
  buf->SetUID(m_nSenderHigh, m_nSenderLow);
  return 0;
}

}  // namespace PX
