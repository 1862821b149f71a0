#include "nodes/mix.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "dsp/dump/jdsp_file.h"
#include "engine/device/audio_unit_generic.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/log_trace.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/pcm_strm_type_list.h"
#include "nodes/speech_node_util.h"
#include "nodes/sys_calc_time_consumption.h"

namespace PX {

std::atomic<int> CMix::s_nSizeFailures{0};
std::atomic<int> CMix::s_nSizeGood{0};
std::atomic<int> CMix::s_nMixToPlayFailures{0};

namespace {

constexpr int kSizeFailureWrap = 200;
constexpr int kSizeGoodRestart = 500;
constexpr int kPcmDuration = CPCMStrmType::kDefaultDuration;

bool IsPcm(CParStrmType* t) { return t && t->GetCat() == CAT_AUDIO && t->GetType() == TYPE_PCM; }

bool InList(const PCMStrmTypeList_t* list, int count, int rate, int channels) {
  for (int i = 0; i < count; ++i) {
    if (list[i].nSampleRate == rate && list[i].nChannels == channels) return true;
  }
  return false;
}

int ListType(const PCMStrmTypeList_t& row, CParStrmType** out, std::atomic<int>* error) {
  CPCMStrmType* t = nullptr;
  if (CPCMStrmType::Create(&t, row.nSampleRate, row.nChannels, 16, kPcmDuration) != 0 || !t) {
    error->fetch_or(1);
    return kFWErrOutOfMemory;
  }
  *out = t;
  return 0;
}

uint64_t Uid(uint32_t high, uint32_t low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

void CMix::AgcFree::operator()(KYZ_AGC_memory* p) const { delete p; }

CMix::CMix() : CParserBase(kName) {
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  if (stat->IsWinLowSideMach()) m_nMixSampleRate.store(kLowEndRate);
  if (AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance()) {
    if (unit->GetRndSr() > 0 && unit->GetRndCh() > 0) {
      m_nOutSampleRate = unit->GetRndSr();
      m_nOutCh = unit->GetRndCh();
    }
  }
  m_oOutStaging.Create(kOutputBufBytes);
  m_oOutStaging.CreateInternal();
  RecreateOutType();
  KYZ_NatureMixReset_API(&m_oMixer);
  SetStrmCnt(kDefaultStreams);
  stat->onReportSpeakerStat(false);

  stat->onReportHowlingStat(false);
  stat->onReportHasbeenhowling(0);
  m_pSpeakerEq1.reset(new (std::nothrow) KYZ_Filter_memory());
  m_pSpeakerEq2.reset(new (std::nothrow) KYZ_Filter_memory());
  m_p3dPostFilter.reset(new (std::nothrow) KYZ_Filter_memory());
  for (KYZ_Filter_memory* f : {m_pSpeakerEq1.get(), m_pSpeakerEq2.get(), m_p3dPostFilter.get()}) {
    if (f) KYZ_FilterReset_API(f);
  }
  m_pAgc.reset(new (std::nothrow) KYZ_AGC_memory());
  if (m_pAgc) KYZ_AGCReset_API(m_pAgc.get());
  m_oAgcGainOut.volume = 65535;
  KYZ_VADReset_API(&m_oVad);
  m_oCng.levelDb = 1000.0f;  // not configured yet
  KYZ_GeneratorReset_API(&m_oCng);
}

CMix::~CMix() {
  CSysCalcTimeConsumption timer(__FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  m_pAgc.reset();
  for (std::atomic<NEW_3D_ID*>& r : m_aRenderers) pyxo_3d_audio_close(r.exchange(nullptr));
  for (std::unique_ptr<CMixChannel>& ch : m_aChannels) ch.reset();
}

CMixChannel* CMix::GetChannel(int slot) const {
  return slot >= 0 && slot < kMaxStreams ? m_aChannels[slot].get() : nullptr;
}

int CMix::SetChannelSource(int slot, const IMixChannelSource* source) {
  if (slot < 0 || slot >= kMaxStreams) return kFWErrInvalidArgument;
  m_aSources[slot] = source;
  if (m_aChannels[slot]) m_aChannels[slot]->SetSource(source);
  return 0;
}

// ---- Node operations ----

int CMix::HandleProperty(CPropertyParam* /*param*/) { return 0; }

int CMix::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = m_nStrmCnt.load();
  return 0;
}

int CMix::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CMix::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin < 0 || pin >= m_nStrmCnt.load()) return kFWErrInvalidArgument;
  if (index < 0 || index >= kMixInTypesCount) return kParNoMoreEntries;
  if (!out) return kFWErrNullPointer;
  return ListType(MIX_IN_TYPES[index], out, &m_nMixError);
}

int CMix::SetInputType(int pin, CParStrmType* type) {
  if (pin < 0 || pin >= m_nStrmCnt.load()) return kFWErrInvalidArgument;
  if (!IsPcm(type)) {
    m_bFormatDirty.store(true);
    return 0;
  }
  const int rate = type->GetDetails()->nSampleRate;
  const int channels = type->GetDetails()->nChannels;
  if (!InList(MIX_IN_TYPES, kMixInTypesCount, rate, channels)) return -1;
  if (CMixChannel* ch = m_aChannels[pin].get()) {
    ch->SetInputFormat(rate, channels);
    ch->SetOutputFormat(m_nMixSampleRate.load(), m_nMixCh.load());
  }
  return 0;
}

int CMix::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (index < 0 || index >= kMixOutTypesCount) return kParNoMoreEntries;
  if (!out) return kFWErrNullPointer;
  return ListType(MIX_OUT_TYPES[index], out, &m_nMixError);
}

int CMix::SetOutputType(int pin, CParStrmType* type) {
  if (pin != 0) return kFWErrInvalidArgument;
  m_bFormatDirty.store(true);
  if (!IsPcm(type)) return 0;
  return ApplyOutputFormat(type->GetDetails()->nSampleRate, type->GetDetails()->nChannels);
}

int CMix::ApplyOutputFormat(int rate, int channels) {
  m_bFormatDirty.store(true);
  if (!InList(MIX_OUT_TYPES, kMixOutTypesCount, rate, channels)) return -1;
  m_nOutSampleRate = rate;
  m_nOutCh = channels;
  RecreateOutType();
  if (!m_pOutType) return kFWErrOutOfMemory;
  LogElement trace(0, __LINE__, this, "SetOutputType");
  trace.add(&m_nOutSampleRate, "m_nOutSampleRate");
  trace.add(&m_nOutCh, "m_nOutCh");
  trace.print();
  return 0;
}

void CMix::RecreateOutType() {
  CPCMStrmType* t = nullptr;
  if (CPCMStrmType::Create(&t, m_nOutSampleRate, m_nOutCh, 16, kPcmDuration) != 0 || !t) {
    m_nMixError.fetch_or(1);
    m_pOutType.Reset();
    return;
  }
  m_pOutType.Attach(t);
}

void CMix::OnRndFmtChange() {
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  if (!unit) return;
  const uint64_t rate = static_cast<uint32_t>(unit->GetRndSr()) & 0x7FFFFFFFu;
  const uint64_t channels = static_cast<uint32_t>(unit->GetRndCh());
  m_nPendingOutFormat.store(kPendingFormat | rate << 32 | channels);
}

void CMix::ApplyPendingOutputFormat() {
  const uint64_t pending = m_nPendingOutFormat.exchange(0);
  if (pending == 0) return;
  // A format the mixer cannot output still makes the next cycle choose the output format again.
  ApplyOutputFormat(static_cast<int>((pending >> 32) & 0x7FFFFFFFu), static_cast<int>(pending & 0xFFFFFFFFu));
}

namespace {

int PullOnlyMode(int index, int* mode) {
  if (!mode) return kFWErrNullPointer;
  if (index != 0) {
    *mode = STREAM_MODE_NONE;
    return kParNoMoreEntries;
  }
  *mode = STREAM_MODE_PULL;
  return 0;
}

}  // namespace

int CMix::GetInputStreamMode(int /*pin*/, int index, int* mode) { return PullOnlyMode(index, mode); }
int CMix::GetOutputStreamMode(int /*pin*/, int index, int* mode) { return PullOnlyMode(index, mode); }
int CMix::SetInputStreamMode(int /*pin*/, int mode) { return mode == STREAM_MODE_PULL ? 0 : -1; }
int CMix::SetOutputStreamMode(int /*pin*/, int mode) { return mode == STREAM_MODE_PULL ? 0 : -1; }

int CMix::ProcessInput(int /*pin*/, CDatBuf* /*buf*/) { return 0; }

int CMix::ProcessOutput(int pin, CDatBuf* buf) {
  if (pin != 0) return kFWErrInvalidArgument;
  return MixProcess(buf);
}

int CMix::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin < 0 || pin >= m_nStrmCnt.load()) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  *req = ParBufReq_t{1, kInputBufBytes, 0};
  return 0;
}

int CMix::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  *req = ParBufReq_t{1, kOutputBufBytes, 0};
  return 0;
}

int CMix::StartParser() {
  m_oDownstream.UpdateList(GetParserNotify());
  m_bRunning = true;
  m_bFormatDirty.store(true);
  for (int i = 0; i < kMaxStreams; ++i) {
    if (m_aChannels[i]) m_aChannels[i]->Setup(i, GetParserNotify());
  }
  PYXO_LOG(PYXO_LOG_INFO, "[INFO][MIX] ===== CMix::StartParser: %d streams, mix [sr=%d, ch=%d] =====\n",
           m_nStrmCnt.load(), m_nMixSampleRate.load(), m_nMixCh.load());
  return 0;
}

int CMix::StopParser() {
  m_bRunning = false;
  for (std::unique_ptr<CMixChannel>& ch : m_aChannels) {
    if (ch) ch->DropFrame();
  }
  return 0;
}

// ---- Control operations ----

int CMix::SetStrmCnt(int count) {
  int n = count;
  if (n > kMaxStreams || n < 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][Mix] SetStrmCnt %d out of range, held to %d\n", count,
             n < 0 ? 0 : kMaxStreams);
    n = n < 0 ? 0 : kMaxStreams;
  }
  if (n == m_nStrmCnt.load()) return 0;
  if (n < m_nStrmCnt.load()) {
    m_nStrmCnt.store(n);
    m_nToMixLimit.store(n);
  }
  for (int i = 0; i < kMaxStreams; ++i) {
    if (!m_aChannels[i]) continue;
    if (i < n) {
      m_aChannels[i]->Reset();
    } else {
      m_aChannels[i].reset();
    }
  }
  for (int i = 0; i < n; ++i) {
    if (!m_aChannels[i]) m_aChannels[i].reset(new (std::nothrow) CMixChannel());
    if (m_aChannels[i]) {
      m_aChannels[i]->Setup(i, GetParserNotify());
      m_aChannels[i]->SetSource(m_aSources[i]);
      m_aChannels[i]->SetOutputFormat(m_nMixSampleRate.load(), m_nMixCh.load());
    }
  }
  m_bFormatDirty.store(true);
  m_nStrmCnt.store(n);
  m_nToMixLimit.store(n);
  LogElement trace(0, __LINE__, this, "SetStrmCnt");
  trace.add(&n, "m_nStrmCnt");
  trace.print();
  PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][Mix] SetStrmCnt m_nToMixLimit=: %d", n);
  return 0;
}

int CMix::SetStreamCountMixLimit(int count) {
  PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][Mix] SetStreamCountMixLimit: %d", count);
  if (count > m_nStrmCnt.load()) return kFWErrInvalidArgument;
  m_nToMixLimit.store(count);
  return 0;
}

int CMix::EnableMixMute(bool on) {
  m_bMute.store(on);
  CPYXOEngineStat::GetInstance()->onReportSpeakerStat(!on);
  return 0;
}

int CMix::SetVolumnGain(int percent) {
  m_nVolumeGain.store(percent);
  return 0;
}

int CMix::SetWeighttoMix(int percent) {
  m_nWeightsRequested.store(percent);
  return 0;
}

int CMix::GetMixError(int* err) {
  if (!err) return kFWErrNullPointer;
  *err = m_nMixError.load();
  return 0;
}

int CMix::SetDSPOption(const char* name, void* value, int size) {
  if (!name || strcmp(name, "TrackWeightOption") != 0 ||
      size != static_cast<int>(sizeof(TrackWeightOption_t)) || !value) {
    return 0;
  }
  TrackWeightOption_t o;
  memcpy(&o, value, sizeof o);
  if (!(o.weight >= 0.0f && o.weight <= kMaxTrackWeight)) {
    PYXO_LOG(PYXO_LOG_INFO, "[INFO][MIX] Set TrackWeight Failed, Out Order! (%u,%u,%f)\n", o.uidLow,
             o.uidHigh, static_cast<double>(o.weight));
    return 0;
  }
  const uint64_t uid = Uid(o.uidHigh, o.uidLow);
  int found = 0;
  const int count = m_nStrmCnt.load();
  for (int i = 0; i < count; ++i) {
    CMixChannel* ch = m_aChannels[i].get();
    if (!ch || ch->GetUid() != uid) continue;
    ch->SetTrackWeight(o.weight, o.fadeInMs, o.fadeOutMs);
    PYXO_LOG(PYXO_LOG_INFO, "[INFO][MIX] Set TrackWeight (%u,%u,%f[%fms,%fms]) u64:%" PRIu64 "\n", o.uidLow,
             o.uidHigh, static_cast<double>(o.weight), static_cast<double>(o.fadeInMs),
             static_cast<double>(o.fadeOutMs), uid);
    found = 1;
  }
  if (!found) {
    PYXO_LOG(PYXO_LOG_INFO, "[INFO][MIX] Set TrackWeight Failed, Can't find uin! (%u,%u,%f)\n", o.uidLow,
             o.uidHigh, static_cast<double>(o.weight));
  }
  return found;
}

void CMix::MixBytes(uint8_t* a, const uint8_t* b, int bytes) {
  if (!a || !b || bytes < 2) return;
  for (int i = 0; i + 1 < bytes; i += 2) {
    int16_t x, y;
    memcpy(&x, a + i, 2);
    memcpy(&y, b + i, 2);
    AddClamped(&x, &y, 1);
    memcpy(a + i, &x, 2);
  }
}

// ---- The pull cycle ----

int CMix::PullFrames(CDatBuf* out, bool* formatChanged, uint8_t** mixArea) {
  if (!out) return -1;
  ApplyPendingOutputFormat();
  *formatChanged = m_bFormatDirty.load();
  const int count = m_nStrmCnt.load();
  for (int i = 0; i < count; ++i) {
    if (m_aChannels[i]) m_aChannels[i]->PullNextFrame(formatChanged, out->GetTS0(), out->GetTS1());
  }
  if (*formatChanged || m_nWeightsRequested.load() != m_nWeightsApplied) {
    if (CalcMixAndOutFormat()) {
      int mixRate = m_nMixSampleRate.load(), mixCh = m_nMixCh.load();
      LogElement trace(0, __LINE__, this, "CalcMixAndOutFormat");
      trace.add(&mixRate, "m_nMixSampleRate");
      trace.add(&mixCh, "m_nMixCh");
      trace.add(&m_nOutSampleRate, "m_nOutSampleRate");
      trace.add(&m_nOutCh, "m_nOutCh");
      trace.print();
      *formatChanged = true;
    } else {
      *formatChanged = false;
    }
  }
  uint8_t* area = nullptr;
  int room = 0;
  if (m_bPostConvert) {
    area = m_oOutStaging.GetBuffer();
    room = m_oOutStaging.GetSize();
  } else {
    int len = 0;
    out->GetBuf(&area, &len);
    room = out->GetMaxLen();
  }
  if (area && room >= m_nFrameSize) {
    *mixArea = area;
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (m_aChannels[i]) m_aChannels[i]->DropFrame();
  }
  return -1;
}

void CMix::LogSizeFailure(int size) {
  const int failures = s_nSizeFailures.load();
  if (failures == 0 || failures == 10 || failures == 20) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[WARNING] MixProcess -- the real size( %d ) is not equal to the expected size( %d ), %" PRIu64
             ".\n",
             size, m_nFrameSize, PYXO_SysGetTickCount());
  }
  s_nSizeFailures.store((failures + 1) % kSizeFailureWrap);
}

int CMix::GetEveryMixChBuf(int* count) {
  int k = 0;
  const int limit = m_nToMixLimit.load();
  const int streams = m_nStrmCnt.load();
  for (int i = 0; i < streams; ++i) {
    CMixChannel* ch = m_aChannels[i].get();
    if (!ch) continue;
    uint8_t* data = nullptr;
    int len = 0;
    if (ch->LockFrameBuffer(&data, &len) != 0) continue;
    if (k < limit) {
      if (len != m_nFrameSize) {
        LogSizeFailure(len);
      } else {
        if (s_nSizeGood.fetch_add(1) + 1 > kSizeGoodRestart) {
          s_nSizeGood.store(0);
          s_nSizeFailures.store(0);
        }
        m_oMixer.weights[k] = ch->CalcWeithVal();
        Spatialize(i, ch, data, len);
        m_aInputs[k++] = reinterpret_cast<const int16_t*>(data);
      }
    }
    ch->UnlockFrameBuffer(data, len);
  }
  *count = k;
  return 0;
}

void CMix::ApplyVolumeGain(int16_t* mix, int n) {
  const int gain = m_nVolumeGain.load();
  if (gain == 100) return;
  if (gain == 0) {
    memset(mix, 0, static_cast<size_t>(n) * sizeof(int16_t));
    return;
  }
  for (int i = 0; i < n; ++i) {
    int64_t v = static_cast<int64_t>(mix[i]) * gain / 100;
    if (v > kSampleMax) v = kSampleMax;
    if (v < -kSampleMax) v = -kSampleMax;
    mix[i] = static_cast<int16_t>(v);
  }
}

int CMix::MixProcess(CDatBuf* out) {
  bool formatChanged = false;
  uint8_t* mixArea = nullptr;
  if (PullFrames(out, &formatChanged, &mixArea) != 0) return -1;
  const int bytes = m_nFrameSize;
  const int samples = bytes / 2;
  int16_t* mix = reinterpret_cast<int16_t*>(mixArea);
  memset(mix, 0, static_cast<size_t>(bytes));
  int k = 0;
  GetEveryMixChBuf(&k);
  DecideAgcMode();
  if (k >= 1) {
    if (AgcActive()) {
      const float g = static_cast<float>(m_oAgcGainOut.volume) / 65535.0f;
      for (float& w : m_oMixer.weights) w *= g;
    }
    if (KYZ_findfile("mixin")) {
      char name[16];
      for (int i = 0; i < k; ++i) {
        snprintf(name, sizeof name, "mixin%d", i);
        KYZ_fwritefile(m_aInputs[i], 2, samples, name, 0);
      }
    }
    m_oMixer.inputCount = k;
    KYZ_NatureMixRun_API(&m_oMixer, m_aInputs, samples, mix, nullptr);
    KYZ_fwrite_findordef(mix, 2, samples, "mixout", 0, 0);
    ApplyVolumeGain(mix, samples);
  }
  PostMixChain(mix, bytes);

  if (!m_bPostConvert) {
    out->SetLen(bytes);
    if (formatChanged) {
      out->SetFlags(DATBUF_FLAG_TYPE_CHANGED);
      out->SetStrmType(m_pOutType.get());
    }
    return 0;
  }
  return MixPostProcess(out, formatChanged);
}

int CMix::MixPostProcess(CDatBuf* out, bool formatChanged) {
  uint8_t* mix = m_oOutStaging.GetBuffer();
  uint8_t* data = nullptr;
  int len = 0;
  out->GetBuf(&data, &len);
  const int room = out->GetMaxLen();
  if (mix && m_nFrameSize > 0 && data && room >= CalcFrameSize(m_nOutSampleRate, m_nOutCh)) {
    if (formatChanged) {
      out->SetFlags(out->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
      out->SetStrmType(m_pOutType.get());
    }
    const int written = m_oPostProc.Process(mix, m_nFrameSize, data, room);
    out->SetLen(written > 0 ? written : 0);
    return 0;
  }
  if (formatChanged) m_bFormatDirty.store(true);
  // Nothing of the block may play: it holds whatever its last user left.
  out->SetLen(0);
  return kParOutputLast;
}

bool CMix::CalcMixAndOutFormat() {
  const bool dirtyOnEntry = m_bFormatDirty.exchange(false);
  int mixRate = m_nMixSampleRate.load();
  int mixCh = m_nMixCh.load();
  const int streams = m_nStrmCnt.load();
  for (int i = 0; i < streams; ++i) {
    CMixChannel* ch = m_aChannels[i].get();
    int rate = 0, channels = 0;
    if (!ch || ch->GetInputFormat(&rate, &channels) != 0) continue;
    if (rate > mixRate) {
      PYXO_LOG(PYXO_LOG_INFO,
               "CalcMixAndOutFormat, coming Type sr:%d, ch:%d , mix samplerate change from %d to %d \n", rate,
               channels, mixRate, rate);
      mixRate = rate;
    }
    if (channels > mixCh) {
      PYXO_LOG(PYXO_LOG_INFO,
               "CalcMixAndOutFormat, coming Type sr:%d, ch:%d , mix channel change from %d to %d \n", rate,
               channels, mixCh, channels);
      mixCh = channels;
    }
  }
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  if (stat->IsWinLowSideMach()) mixRate = kLowEndRate;
  // The formats stand as they were set up (a stream is back from a gap, or one came in the mix's
  // format): the set-up below would change nothing, and it allocates (the downstream's types, the
  // output type, the post-processing filters) on the render thread.
  const int inputs = streams > 0 ? streams : 1;
  if (!dirtyOnEntry && m_pOutType && mixRate == m_nCalcuRate && mixCh == m_nCalcuCh &&
      mixRate == m_nMixSampleRate.load() && mixCh == m_nMixCh.load() &&
      m_nWeightsRequested.load() == m_nWeightsApplied && m_oMixer.inputCount == inputs) {
    for (int i = 0; i < kMaxStreams; ++i) {
      CMixChannel* ch = m_aChannels[i].get();
      if (ch && !ch->HasOutputFormat(mixRate, mixCh)) ch->SetOutputFormat(mixRate, mixCh);
    }
    return false;
  }
  m_nMixSampleRate.store(mixRate);
  m_nMixCh.store(mixCh);
  for (int i = 0; i < kMaxStreams; ++i) {
    if (m_aChannels[i]) m_aChannels[i]->SetOutputFormat(mixRate, mixCh);
  }
  m_nFrameSize = CalcFrameSize(mixRate, mixCh);
  m_oParam = CPYXODataInterface::audio_param{mixRate, mixCh, 16};

  m_nWeightsApplied = m_nWeightsRequested.load();
  for (float& w : m_oMixer.weights) w = 0.0f;
  for (int i = 0; i < kMaxStreams; ++i) m_oMixer.weights[i] = static_cast<float>(m_nWeightsApplied) / 100.0f;
  m_oMixer.channels = mixCh;
  m_oMixer.sampleRate = mixRate;
  m_oMixer.sumOnly = 0;
  m_oMixer.inputCount = inputs;
  m_oMixer.lookaheadMode = 0;
  m_oMixer.preset = 0;
  KYZ_NatureMixCalcu_API(&m_oMixer);
  if (mixRate != m_nCalcuRate || mixCh != m_nCalcuCh) {
    KYZ_NatureMixReset_API(&m_oMixer);
    m_nCalcuRate = mixRate;
    m_nCalcuCh = mixCh;
  }
  SetUpPostProcessing();

  const int oldRate = m_nOutSampleRate, oldCh = m_nOutCh;
  if (mixRate != m_nOutSampleRate || mixCh != m_nOutCh || dirtyOnEntry) {
    m_oDownstream.UpdateList(GetParserNotify());
    m_oDownstream.FindBestMatch(mixRate, mixCh, &m_nOutSampleRate, &m_nOutCh);
  }
  RecreateOutType();
  stat->onReportPCMStrmType(PYXO_STAT_SLOT_MIX, m_nOutSampleRate, m_nOutCh);
  m_bPostConvert = m_nOutSampleRate != mixRate || m_nOutCh != mixCh;
  if (m_bPostConvert) {
    m_oPostProc.SetFormat(mixRate, mixCh, m_nOutSampleRate, m_nOutCh);
    PYXO_LOG(PYXO_LOG_INFO, "[INFO][MIX] m_oPostProc: [sr:%d, ch:%d] -> [sr:%d, ch:%d]", mixRate, mixCh,
             m_nOutSampleRate, m_nOutCh);
  }
  if (m_nOutSampleRate != m_nLastOutSampleRate || m_nOutCh != m_nLastOutCh) {
    m_nLastOutSampleRate = m_nOutSampleRate;
    m_nLastOutCh = m_nOutCh;
    PYXO_LOG(PYXO_LOG_INFO, "[MIX]: channel mix Format [sr=%d, ch=%d], out Format [sr=%d, ch=%d]\n", mixRate,
             mixCh, m_nOutSampleRate, m_nOutCh);
  }
  return m_nOutSampleRate != oldRate || m_nOutCh != oldCh || dirtyOnEntry;
}

}  // namespace PX
