/*
 * Encodes PCM frames with a codec built from one row of a codec table. Setters store requested
 * values under the settings lock, and a changed flag makes ProcessInput have SelectCodec choose a
 * row, reformat or replace the codec when the row moved, and let Configure push the effective
 * values before the frame is encoded. ProcessOutput then fetches the packet, and one-shot flags
 * left by the earlier steps decide whether a type, the coding properties or the end of stream go
 * out. StartParser builds the first codec and StopParser destroys it.
 */
#include "nodes/auto_enc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/par_strm_type.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/speech_node_util.h"

namespace PX {

namespace {

// Log levels as the engine numbers them: 1 warnings and errors, 2 information.
constexpr int kLogWarning = 1;
constexpr int kLogInfo = 2;

// TS0 counts in units of 100 ns, so one frame is 20 * 10000 = 200000.
constexpr int kFrame100n = 200000;  // 20 ms
constexpr uint32_t kCodedFlags = 0x2004;
constexpr uint32_t kPropertiesFlag = DATBUF_FLAG_TYPE_CHANGED2;
// EffectiveFor honours a requested complexity for rows 0 to 3 and gives later rows the default.
constexpr int kLastOpusRow = 3;
constexpr int kDefaultComplexity = 1;

bool HasPcmDetails(const CPCMStrmType* t) {
  return t && t->IsPCM() && t->GetSampleRate() > 0 && t->GetChannels() > 0;
}

// On success the caller holds the reference made by Create and must Release it; on failure *out is
// left untouched.
int RowPcmType(int row, CPCMStrmType** out) {
  const sAutoEncCodec& c = AUTOENC_CODECS[row];
  CPCMStrmType* t = nullptr;
  if (CPCMStrmType::Create(&t, c.nSampleRate, c.nChannels, c.nBits, c.nDuration) != 0 || !t) {
    if (t) t->Release();
    return kFWErrOutOfMemory;
  }
  *out = t;
  return 0;
}

int ReqOne(int pin, ParBufReq_t* req, int size) {
  if (pin != 0 || !req) return kFWErrInvalidArgument;
  req->nCount = 1;
  req->nSize = size;
  req->nReserved = 0;
  return 0;
}

// t minus the codec delay, or 0 when t does not exceed it.
int64_t LessDelay(int64_t t, int delay) { return t > delay ? t - delay : 0; }

}  // namespace

CAutoEnc::CAutoEnc() : CXFormParserBase(kName) {}

CAutoEnc::~CAutoEnc() = default;

int CAutoEnc::GetInputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index < 0 || index >= AUTOENC_CODECS_CNT) return kParNoMoreEntries;
  CPCMStrmType* t = nullptr;
  const int r = RowPcmType(index, &t);
  if (r != 0) return r;
  *out = t;
  return 0;
}

int CAutoEnc::CheckInputType(CParStrmType* type) {
  // A type without usable details is accepted here, before GetDetails is read below.
  if (!IsAudioWithAnyPcmDetail(type)) return 0;
  const StrmTypeDetails_t* d = type->GetDetails();
  if (type->GetType() == TYPE_PCM) {
    for (const sAutoEncCodec& c : AUTOENC_CODECS) {
      if (type->GetDuration() == c.nDuration && d->nBitsPerSample == c.nBits && d->nChannels == c.nChannels &&
          d->nSampleRate == c.nSampleRate)
        return 0;
    }
  }
  // All bits of -1 are set, so a later OrError cannot change the value; it stays until an encoder
  // reset stores 0.
  m_nError.store(-1, std::memory_order_relaxed);
  return -1;
}

int CAutoEnc::GetOutputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index != 0) return kParNoMoreEntries;
  const int row = SelectCodec();
  int bitRate;
  {
    // EffectiveFor reads the settings without locking, so its callers hold the lock around it.
    CSysAutoLock hold(&m_oSettingsLock);
    bitRate = EffectiveFor(row).bitRate;
  }
  return MakeOutputType(row, bitRate, out);
}

// Falls back to row 0 when no row fits, as MakeOutputType does, so an offered type and a checked
// type are judged by the same row. Bit rate and duration are not compared.
int CAutoEnc::CheckOutputType(CParStrmType* type) {
  if (!IsAudioWithAnyPcmDetail(type)) return 0;
  const int row = SelectCodec();
  const sAutoEncCodec& c = AUTOENC_CODECS[row < 0 ? 0 : row];
  const StrmTypeDetails_t* d = type->GetDetails();
  const bool ok = type->GetType() == c.nCodecId && d->nChannels == c.nChannels &&
                  d->nBitsPerSample == c.nBits && d->nSampleRate == c.nSampleRate;
  return ok ? 0 : -1;
}

int CAutoEnc::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) {
    OrError(kFWErrInvalidArgument);
    return kFWErrInvalidArgument;
  }
  // The maximum runs over the whole table, not just the current row, because ProcessInput can
  // switch rows while buffers of this size are in use. For scale, 20 ms of 16-bit stereo at 48000
  // Hz takes 960 * 2 * 2 = 3840 bytes.
  int largest = 0;
  for (int row = 0; row < AUTOENC_CODECS_CNT; ++row) {
    CPCMStrmType* t = nullptr;
    if (RowPcmType(row, &t) != 0) return kFWErrOutOfMemory;
    if (t->GetFrameSize() > largest) largest = t->GetFrameSize();
    t->Release();
  }
  return ReqOne(pin, req, largest);
}

// The pin is checked by ReqOne at the end, and a wrong one leaves the node error alone, unlike in
// GetInputBufReq.
int CAutoEnc::GetOutputBufReq(int pin, ParBufReq_t* req) {
  int largest = 0;
  for (const sAutoEncCodec& c : AUTOENC_CODECS) {
    const int size = c.CalcOutBufSize(c.nSampleRate, c.nChannels, c.nDuration, c.nCodecId);
    if (size > largest) largest = size;
  }
  return ReqOne(pin, req, largest);
}

// If two usable rows share the input's rate and channels and the request names the second, the
// first is noted as fallback and the second is returned on its match. If the request names
// neither, the loop runs out and the first is returned.
int CAutoEnc::SelectCodec() const {
  const CPCMStrmType* in = CurrentInType();
  if (!HasPcmDetails(in)) {
    PYXO_LOG(kLogWarning, "[ERROR] CAutoEnc::SelectCodec CurrentInType null ptr");
    return -1;
  }
  int requested;
  {
    CSysAutoLock hold(&m_oSettingsLock);
    requested = m_nCodecId;
  }
  int fallback = -1;
  for (int row = 0; row < AUTOENC_CODECS_CNT; ++row) {
    const sAutoEncCodec& c = AUTOENC_CODECS[row];
    if (c.nSampleRate != in->GetSampleRate() || c.nChannels != in->GetChannels()) continue;
    // Tested before the codec id, so a requested codec that cannot be made is passed over and the
    // fallback is used.
    if (!c.CanCreateEnc()) continue;
    if (c.nCodecId == requested) return row;
    if (fallback < 0) fallback = row;
  }
  return fallback;
}

// A default flag outranks the stored value, which is kept but ignored while the flag is set.
CAutoEnc::Effective CAutoEnc::EffectiveFor(int row) const {
  Effective e;
  e.bitRate = m_bBitRateDefault ? (row < 0 ? 0 : AUTOENC_CODECS[row].nDefaultBitRate) : m_nBitRate;
  // With a stored complexity of 5 and the default flag off, row 2 gives 5, while row 4 gives 1
  // because it lies past kLastOpusRow.
  e.complexity = row > kLastOpusRow || row < 0 || m_bComplexityDefault ? kDefaultComplexity : m_nComplexity;
  e.framesPerPacket = row < 0 ? 0 : (m_bPacketSizeDefault ? 1 : m_nFramesPerPacket);
  e.lossPercent = m_bLossDefault ? 0 : m_nLossPercent;
  e.rsData = row < 0 ? 0 : m_nRSData;
  e.rsParity = row < 0 ? 0 : m_nRSParity;
  return e;
}

std::unique_ptr<CEncBase> CAutoEnc::CreateCodec(int row) {
  if (row < 0) return nullptr;
  const sAutoEncCodec& c = AUTOENC_CODECS[row];
  std::unique_ptr<CEncBase> codec(c.CreateEnc(c.nSampleRate, c.nChannels, c.nDuration, c.nCodecId));
  // Statistics change only once the codec exists, so a failed creation leaves the earlier report
  // in place.
  if (codec) ReportCodec(row);
  return codec;
}

void CAutoEnc::ReportCodec(int row) {
  const sAutoEncCodec& c = AUTOENC_CODECS[row];
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->onReportCodetype(PYXO_STAT_SLOT_ENC, c.nCodecId);
  stat->onReportPCMStrmType(PYXO_STAT_SLOT_ENC, c.nSampleRate, c.nChannels);
}

// Needs a non-null m_pCodec; both callers test it first.
void CAutoEnc::Configure() {
  const Effective e = EffectiveFor(m_nRow);
  m_pCodec->SetBitRate(e.bitRate);
  CPYXOEngineStat::GetInstance()->onReportBitRate(PYXO_STAT_SLOT_ENC, e.bitRate);
  m_pCodec->SetComplexity(e.complexity);
  m_pCodec->SetPacketSizeInband(e.framesPerPacket);
  m_pCodec->SetPacketRedundance(e.lossPercent);
  m_pCodec->SetRSPacketRedundance(e.rsData, e.rsParity, e.bitRate);
  // ProcessOutput describes packets from this copy, so it needs no lock and is not affected by
  // values a setter stored after this point.
  m_oApplied = e;
  m_bSettingsApplied = true;
}

int CAutoEnc::MakeOutputType(int row, int bitRate, CParStrmType** out) {
  const sAutoEncCodec& c = AUTOENC_CODECS[row < 0 ? 0 : row];
  return CParStrmType::CreateAudio(out, c.nCodecId, c.nSampleRate, c.nChannels, c.nBits, c.nDuration,
                                   bitRate);
}

void CAutoEnc::AttachOutputType(CDatBuf* buf) {
  CParStrmType* t = nullptr;
  if (MakeOutputType(m_nRow, m_oApplied.bitRate, &t) == 0 && t) {
    buf->SetStrmType(t);
    // Gives up the local reference from MakeOutputType; the buffer has to keep its own.
    t->Release();
  }
}

int CAutoEnc::StartParser() {
  {
    // SelectCodec takes this lock again while it is held here, as it does under ProcessInput, so
    // CSysLock has to be re-entrant for the owning thread.
    CSysAutoLock hold(&m_oSettingsLock);
    m_bSettingsChanged.store(false, std::memory_order_relaxed);
    // The old codec is destroyed before CreateCodec runs, so the two never exist together.
    m_pCodec.reset();
    m_nRow = SelectCodec();
    m_pCodec = CreateCodec(m_nRow);
    // Makes the first packet after a start carry its type.
    m_bNewOutType = true;
    if (m_pCodec) Configure();
  }
  if (!m_pCodec) {
    m_nError.store(-1, std::memory_order_relaxed);
    return -1;
  }
  // Leftovers of an earlier run must not yield a packet or an end of stream before new input
  // arrives.
  m_bOutputPending = false;
  m_bEosPending = false;
  return 0;
}

int CAutoEnc::StopParser() {
  // The error lives in the codec, so it has to be collected before the reset below.
  if (m_pCodec) m_nEncodeError.fetch_or(m_pCodec->GetEncodeError(), std::memory_order_relaxed);
  m_pCodec.reset();
  m_nRow = -1;
  return 0;
}

int CAutoEnc::ProcessInput(int /*pin*/, CDatBuf* buf) {
  if (!buf) return kFWErrNullPointer;
  const bool typeChanged = (buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) != 0;
  // Read without the lock, so a frame with no changes skips locking altogether.
  const bool settingsChanged = m_bSettingsChanged.load(std::memory_order_relaxed);
  if (settingsChanged || typeChanged) {
    CSysAutoLock hold(&m_oSettingsLock);
    PYXO_LOG(kLogWarning, "CodecChange %s DST %s\n", settingsChanged ? "Y" : "N", typeChanged ? "Y" : "N");
    // Cleared under the lock before the settings are read. A setter waiting for the lock raises
    // the flag again afterwards, and the next frame picks its value up.
    m_bSettingsChanged.store(false, std::memory_order_relaxed);
    CParStrmType* announced = buf->PeekStrmType();
    if (typeChanged && announced) {
      if (IsAudioWithAnyPcmDetail(announced)) {
        PYXO_LOG(kLogInfo, "[Info][CAutoEnc]: New Format: %d -- %d\n", announced->GetDetails()->nSampleRate,
                 announced->GetDetails()->nChannels);
      }
      // Must come before SelectCodec, which matches rows against the current input type.
      SetInputType(0, announced);
    }
    const int row = SelectCodec();
    // A pending ResetEnc sends an unchanged row through this block too.
    if (row != m_nRow || m_bResetRequested) {
      m_bResetRequested = false;
      const int oldRow = m_nRow;
      const bool had = m_pCodec != nullptr;
      m_nRow = row;
      // A codec of the same kind is set up again in its own memory: no allocation on this thread.
      if (m_pCodec && row >= 0 && oldRow >= 0 &&
          AUTOENC_CODECS[row].CreateEnc == AUTOENC_CODECS[oldRow].CreateEnc &&
          m_pCodec->Reformat(AUTOENC_CODECS[row].nSampleRate, AUTOENC_CODECS[row].nChannels)) {
        // Reformat bypasses CreateCodec, which would otherwise make this report.
        ReportCodec(row);
      } else {
        m_pCodec.reset();
        m_pCodec = CreateCodec(row);
      }
      // Losing the codec counts as a change as well: the flag then stays set until a later codec
      // delivers a packet.
      if (m_pCodec || had) {
        if (row >= 0) {
          PYXO_LOG(kLogInfo, "[Info][CAutoEnc]: Codec Change, new codec is %d\n",
                   AUTOENC_CODECS[row].nCodecId);
        }
        m_bNewOutType = true;
      }
    }
    // Runs even when the row stayed the same, since a new bit rate or loss value still has to
    // reach the codec.
    if (m_pCodec) Configure();
  }

  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  // Without a row the request is not consumed and waits for a later frame.
  if (stat->IsNeedResetEncoder() && m_nRow >= 0) {
    PYXO_LOG(kLogInfo, "KYZ OpenMic NeedResetEncoder");
    stat->SetNeedResetEncoder(false);
    if (m_pCodec) m_pCodec->ResetEncoder();
    m_nError.store(0, std::memory_order_relaxed);
  }
  // The exchange reads and clears in one step, so a request arriving meanwhile is kept for the
  // next frame. It stands left of the codec test and therefore clears the flag even without a
  // codec.
  if (m_bResetEncoderPending.exchange(false, std::memory_order_relaxed) && m_pCodec) m_pCodec->ResetEncoder();

  // Handled before the codec test, so the end of stream gets through without a codec. The buffer's
  // data is not encoded; just its time is kept for ProcessOutput.
  if (buf->GetFlags() & DATBUF_FLAG_EOS) {
    m_bEosPending = true;
    m_nInTimeMs = static_cast<uint32_t>(buf->GetTS2());
    return 0;
  }
  if (!m_pCodec) {
    m_bOutputPending = false;
    OrError(kFWErrNullPointer);
    return kFWErrNullPointer;
  }
  uint8_t* data = nullptr;
  int bytes = 0;
  buf->GetBuf(&data, &bytes);
  m_nInTS = buf->GetTS0();
  // Cut to 32 bits like the clock value in CaptureMs, so both wrap after 2^32 ms, about 49.7 days.
  m_nInTimeMs = static_cast<uint32_t>(buf->GetTS2());
  MeterFrame(data, bytes);
  if (m_bEnergyReport.load(std::memory_order_relaxed))
    m_nFrameEnergy.store(FrameEnergy(data, bytes), std::memory_order_relaxed);
  m_pCodec->EncodeFrame(data, bytes);
  m_bOutputPending = true;
  return 0;
}

int CAutoEnc::ProcessOutput(int /*pin*/, CDatBuf* buf) {
  if (!buf) return kFWErrNullPointer;
  if (m_bEosPending) {
    buf->SetBlk(nullptr, 0, 0);
    buf->SetFlags(DATBUF_FLAG_EOS);
    m_bEosPending = false;
    buf->SetTS2(LessDelay(CaptureMs(), m_nCodecDelay));
    return kParOutputLast;
  }
  if (!m_bOutputPending || !m_pCodec) return kParOutputNeedInput;

  uint8_t* out = nullptr;
  buf->GetBuf(&out, nullptr);
  // A buffer without memory counts as 0 bytes and takes the no-packet path below.
  const int bytes = out ? m_pCodec->GetEncoded(out, buf->GetMaxLen()) : 0;
  const bool energy = m_bEnergyReport.load(std::memory_order_relaxed);
  if (energy) buf->SetEnergyReportFlag(true);
  // Returns before the one-shot flags are touched, so a type or properties still owed wait for the
  // next real packet.
  if (bytes <= 0) {
    m_bOutputPending = false;
    return kNoPacket;
  }
  // Steps back from the packet's last frame to its first. At a steady 3 frames per packet, a TS0
  // of 1000000 becomes 1000000 - 2 * 200000 = 600000. A TS0 of 0 is left as it is.
  if (m_nInTS != 0) m_nInTS -= static_cast<int64_t>(m_nLastFramesPerPacket - 1) * kFrame100n;
  m_nLastFramesPerPacket = m_oApplied.framesPerPacket;
  m_nCodecDelay = m_pCodec->GetEncodeDelay();

  buf->SetLen(bytes);
  // The root mean square of 16-bit samples does not exceed 32768, so it fits uint16_t.
  buf->SetFrameEnergy(static_cast<uint16_t>(m_nFrameEnergy.load(std::memory_order_relaxed)));
  buf->SetTS0(LessDelay(m_nInTS, m_nCodecDelay));
  buf->SetTS2(LessDelay(CaptureMs(), m_nCodecDelay));
  // Replaces the flags, so it must precede the places below that OR further bits in.
  buf->SetFlags(kCodedFlags);
  if (m_bPropertiesPending) {
    m_bPropertiesPending = false;
    AttachOutputType(buf);
    buf->SetFlags(buf->GetFlags() | kPropertiesFlag);
    buf->SetPacketSizeInband(m_oApplied.framesPerPacket);
    buf->SetComplexity(m_oApplied.complexity);
    buf->SetPacketRedundance(m_oApplied.lossPercent);
  }
  // Tested after the properties block on purpose of order: the first packet after Configure turns
  // m_bSettingsApplied into m_bPropertiesPending, and the second finds that set and carries the
  // properties. Swapping the blocks would put them on the first.
  if (m_bSettingsApplied) {
    m_bSettingsApplied = false;
    m_bPropertiesPending = true;
  }
  m_bOutputPending = false;
  if (m_bNewOutType) {
    m_bNewOutType = false;
    AttachOutputType(buf);
    buf->SetFlags(buf->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
  }
  return kParOutputLast;
}

int64_t CAutoEnc::CaptureMs() const {
  return m_nInTimeMs != 0 ? m_nInTimeMs : static_cast<uint32_t>(xc_get_timestamp() / 1000);
}

// Each window keeps the highest peak of 300 frames. Five windows, 1500 frames or 30 s, fill one
// log line, after which the peaks start again from 0.
void CAutoEnc::MeterFrame(const uint8_t* data, int bytes) {
  // The magnitude of -32768 is 32768, one more than int16_t holds, so the peak is capped before
  // the cast.
  const int16_t peak = static_cast<int16_t>(std::min(FramePeak(data, bytes), kSampleMax));
  if (peak > m_aWindowPeaks[m_nWindowIndex]) m_aWindowPeaks[m_nWindowIndex] = peak;
  if (++m_nMeterFrames < kMeterWindowFrames) return;
  m_nMeterFrames = 0;
  ++m_nWindowCount;
  if (++m_nWindowIndex < kMeterWindows) return;
  m_nWindowIndex = 0;
  PYXO_LOG(kLogInfo, "[INFO]CAutoEnc: %d,%d,%d,%d,%d\n", m_aWindowPeaks[0], m_aWindowPeaks[1],
           m_aWindowPeaks[2], m_aWindowPeaks[3], m_aWindowPeaks[4]);
  memset(m_aWindowPeaks, 0, sizeof m_aWindowPeaks);
}

// Root mean square of the samples, cut to an integer: 300 and -400 give (90000 + 160000) / 2 =
// 125000, whose root 353.55 becomes 353. An odd last byte is dropped, and fewer than two samples
// give 0.
int CAutoEnc::FrameEnergy(const uint8_t* data, int bytes) {
  const int samples = data ? bytes / 2 : 0;
  if (samples < 2) return 0;
  float sum = 0.0f;
  for (int i = 0; i < samples; ++i) {
    int16_t s;
    // Copied bytewise because data need not be aligned for int16_t.
    memcpy(&s, data + 2 * i, sizeof s);
    sum += static_cast<float>(s) * static_cast<float>(s);
  }
  return static_cast<int>(std::sqrt(sum / static_cast<float>(samples)));
}

// Takes effect when ProcessInput next runs; value and flag change under one lock, so the flag is
// not consumed without the value.
int CAutoEnc::SetCodec(int codecId, bool /*flag*/) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_nCodecId = codecId;
  m_bSettingsChanged.store(true, std::memory_order_relaxed);
  PYXO_LOG(kLogInfo, "%s %d\n", "SetCodec", codecId);
  return 0;
}

int CAutoEnc::SetBitRate(int bitRate, bool isDefault) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_nBitRate = bitRate;
  m_bBitRateDefault = isDefault;
  m_bSettingsChanged.store(true, std::memory_order_relaxed);
  return 0;
}

// EffectiveFor does not read this rate, but the raised flag still makes the next frame run
// Configure.
int CAutoEnc::SetInternalSampleRate(int rate, bool isDefault) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_nInternalSampleRate = rate;
  m_bInternalSampleRateDefault = isDefault;
  m_bSettingsChanged.store(true, std::memory_order_relaxed);
  return 0;
}

int CAutoEnc::SetComplexity(int complexity, bool isDefault) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_nComplexity = complexity;
  m_bComplexityDefault = isDefault;
  m_bSettingsChanged.store(true, std::memory_order_relaxed);
  return 0;
}

int CAutoEnc::SetPacketSizeInband(int frames, bool isDefault) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_bPacketSizeDefault = isDefault;
  m_nFramesPerPacket = frames >= 1 && frames <= kMaxFramesPerPacket ? frames : kMaxFramesPerPacket;
  m_bSettingsChanged.store(true, std::memory_order_relaxed);
  return 0;
}

int CAutoEnc::SetPacketRedundance(int percent, bool isDefault) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_nLossPercent = percent;
  m_bLossDefault = isDefault;
  m_bSettingsChanged.store(true, std::memory_order_relaxed);
  return 0;
}

// Raises no changed flag, so the pair waits until another setter, a type change or a start leads
// to Configure.
int CAutoEnc::SetRSPacketRedundance(int n, int m, bool /*flag*/) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_nRSData = n;
  m_nRSParity = m;
  return 0;
}

// Raises no changed flag either; ProcessInput looks at the request only inside its reconfiguration
// block.
int CAutoEnc::ResetEnc() {
  CSysAutoLock hold(&m_oSettingsLock);
  m_bResetRequested = true;
  return 0;
}

// Needs no changed flag, because ProcessInput tests this request on each frame, outside the
// reconfiguration block.
int CAutoEnc::ResetEncoder() {
  CSysAutoLock hold(&m_oSettingsLock);
  m_bResetEncoderPending.store(true, std::memory_order_relaxed);
  m_nError.store(0, std::memory_order_relaxed);
  return 0;
}

int CAutoEnc::EnableEnergyReport(bool on) {
  CSysAutoLock hold(&m_oSettingsLock);
  m_bEnergyReport.store(on, std::memory_order_relaxed);
  return 0;
}

// Returns the requested id, which differs from the running codec's when SelectCodec had to fall
// back.
int CAutoEnc::GetCodec() {
  CSysAutoLock hold(&m_oSettingsLock);
  return m_nCodecId;
}

}  // namespace PX
