#include "nodes/device/aud_rnd_base.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/observer/volume_manager.h"
#include "engine/parser/par_ctx.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/full_path.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/file/file_util.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/device_pcm.h"
#include "nodes/pcm_strm_type_list.h"

namespace PX {

namespace {

const char* const kStateNames[] = {"STOPPED ", "STARTING", "STARTED ", "STOPPING"};
constexpr int kPathChars = 1024;
constexpr int kStatFullnessUnit = 100000;  // 10 ms in 100 ns
constexpr float kUnityTolerance = 0.001f;

const char* StateName(int state) {
  return state >= AUDRND_STATE_STOPPED && state <= AUDRND_STATE_STOPPING ? kStateNames[state] : "UNKNOWN ";
}

}  // namespace

CAudRndBase::CAudRndBase(const char* name) : CRndBase(name) {
  SetVolRange(0, kDevVolMax, kDevVolLimit);
  SetAutoAlignMeterGain(true);
  m_pInputType = MakePcmType(8000, 1);
  if (m_pInputType) m_nQueueCapBytes = m_pInputType->TimeToBytes64(kQueueCapDuration);
  if (CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance())
    m_sigPlayStarted.connect(observer, &CPYXODataObserver::OnSystemPlayStarted);
}

CAudRndBase::~CAudRndBase() {
  m_sigPlayStarted.disconnect_all();
  if (!IsExited()) JoinThread();
  CloseVolumeDump();
  ClearQueue();
}

// ---- Device base ----

bool CAudRndBase::IsDevStarted() { return m_bDevStarted; }

int CAudRndBase::SetDevVol(uint32_t volume) {
  const int level = std::min(std::max(static_cast<int>(volume), 0), kVolumeMax);
  m_fVolumeGain = Myvolumes[level];
  return 0;
}

int CAudRndBase::GetDevVol(uint32_t* volume) {
  if (!volume) return kParErrGeneric;
  *volume = static_cast<uint32_t>(CVolumeManager::GetDBGain(m_fVolumeGain));
  return 0;
}

int CAudRndBase::GetDevMeter() { return m_nDevMeter; }

// ---- Stream node ----

int CAudRndBase::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index < 0 || index >= kAudrTypesCount) return kParNoMoreEntries;
  const AudRndType_t& row = AUDR_TYPES[index];
  CRefPtr<CPCMStrmType> type = MakePcmType(row.nSampleRate, row.nChannels, row.nBits, row.nDuration);
  if (!type) return kParErrGeneric;
  *out = type.Detach();
  return 0;
}

int CAudRndBase::CheckType(CParStrmType* type) {
  if (!type) return 0;
  if (type->GetCat() != CAT_AUDIO || type->GetType() != TYPE_PCM) return kParErrGeneric;
  const StrmTypeDetails_t* d = type->GetDetails();
  for (const AudRndType_t& row : AUDR_TYPES) {
    if (row.nSampleRate == d->nSampleRate && row.nChannels == d->nChannels && row.nBits == d->nBitsPerSample)
      return 0;
  }
  return kParErrGeneric;
}

int CAudRndBase::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0) return kFWErrInvalidArgument;
  const int r = CheckType(type);
  if (r != 0) return r;
  CRefPtr<CPCMStrmType> copy;
  if (type) {
    copy = CopyPcmType(type);
    if (!copy) return kParErrGeneric;
  }
  {
    CSysAutoLock hold(&m_oClockLock);
    m_pInputType = copy;
  }
  if (!copy) return 0;
  m_nStatRate = copy->GetSampleRate();
  m_nStatChannels = copy->GetChannels();
  m_nStatBits = copy->GetBits();
  m_nQueueCapBytes = copy->TimeToBytes64(kQueueCapDuration);
  CPYXOEngineStat::GetInstance()->onReportPCMStrmType(PYXO_STAT_SLOT_RND, copy->GetSampleRate(),
                                                      copy->GetChannels());
  return 0;
}

int CAudRndBase::GetInputStreamMode(int pin, int index, int* mode) {
  if (pin != 0 || !mode) return kFWErrInvalidArgument;
  switch (index) {
    case 0:
      *mode = STREAM_MODE_PULL;
      return 0;
    case 1:
      *mode = STREAM_MODE_PUSH;
      return 0;
    default:
      *mode = STREAM_MODE_NONE;
      return kParNoMoreEntries;
  }
}

int CAudRndBase::SetInputStreamMode(int pin, int mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  m_nStrmMode = mode;
  return 0;
}

int CAudRndBase::GetInputStrmId(int /*pin*/, CParStrmId* /*id*/) { return kParErrGeneric; }
int CAudRndBase::SetInputStrmId(int /*pin*/, CParStrmId* /*id*/) { return kParErrGeneric; }

int CAudRndBase::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  const CPCMStrmType* type = m_pInputType.get();
  const int frame = type ? type->GetFrameSize() : 0;
  if (frame <= 0) return kParErrGeneric;
  const int perSecond = type->GetSampleRate() * type->GetBlockAlign();
  req->nCount = std::max((frame + perSecond - GetDeviceQueueSize() - 1) / frame, 1);
  req->nSize = frame;
  req->nReserved = 2;
  return 0;
}

int CAudRndBase::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (m_bEOS || !buf) return 0;
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  if (m_bDbgZero && data && len > 0) memset(data, 0, static_cast<size_t>(len));
  if (buf->GetFlags() & DATBUF_FLAG_EOS) {
    m_oQueue.QueueIn(buf);
    m_bEOS = true;
    // Woken here too: a stream shorter than the prefill would otherwise wait for a device that
    // has not started.
    m_oRndEvent.Release();
    return 0;
  }
  CParStrmType* type = buf->PeekStrmType();
  if ((buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) && type && type->GetDetails()->nSampleRate > 0 &&
      type->GetDetails()->nChannels > 0)
    SetInputFormat(type->GetDetails()->nSampleRate, type->GetDetails()->nChannels);
  m_nQueuedEnd = buf->GetTS0() + Duration(len);
  const int64_t cap = m_nQueueCapBytes;
  while (cap > 0 && m_nQueuedBytes + len > cap) {
    CDatBuf* oldest = nullptr;
    if (PullFromQueue(&oldest) != 0) break;
    oldest->Release();
    const uint32_t dropped = m_nQueueDropped.fetch_add(1) + 1;
    if (m_dropLog.Due())
      PYXO_LOG(PYXO_LOG_WARNING, "[WARNING][CAudRndBase] push queue holds 2 s, oldest frame dropped (%u)\n",
               dropped);
  }
  if (m_oQueue.QueueIn(buf) == 0) m_nQueuedBytes += len;
  m_oRndEvent.Release();
  return 0;
}

int CAudRndBase::ProcessSpecialPkt(CDatBuf* buf) {
  if (!buf || !(buf->GetFlags() & DATBUF_FLAG_EOS)) return 1;
  m_oQueue.QueueIn(buf);
  m_bEOS = true;
  return 0;
}

int CAudRndBase::PullFromQueue(CDatBuf** out) {
  if (m_oQueue.QueueOut(out) != 0 || !*out) return kParErrGeneric;
  m_nQueuedBytes -= (*out)->GetLen();
  return 0;
}

void CAudRndBase::ClearQueue() {
  m_oQueue.Clear();
  m_nQueuedBytes = 0;
}

// ---- Start and stop ----

void CAudRndBase::PrepareRun() {
  {
    CSysAutoLock hold(&m_oClockLock);
    m_nLastClock = 0;
  }
  m_bEOS = false;
  CreateSilence();
  m_bStop = false;
  m_nFamineLevel = CalcFamineLevel();
}

int CAudRndBase::StartParser() {
  OpenVolumeDump();
  if (IsPullMode()) return 0;
  PrepareRun();
  const int r = InitDevice();
  if (r != 0) return r;
  ResetStat();
  if (SysThread_Create(nullptr, nullptr) != 0) {
    UninitDevice();
    return kCreateThreadFailed;
  }
  m_bDevStarted = true;
  return 0;
}

int CAudRndBase::AfterStartParser() {
  if (!IsPullMode()) return 0;
  PrepareRun();
  m_nDevMeter = 0;
  const int r = InitDevice();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[WARNING][CAudRndBase]  OutDev -- Output Device is not available !!\n");
    return r;
  }
  ResetStat();
  if (SysThread_Create(nullptr, nullptr) != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[WARNING][CAudRndBase]  OutDev -- Output Device is not available !!\n");
    UninitDevice();
    return kCreateThreadFailed;
  }
  m_bDevStarted = true;
  return 0;
}

void CAudRndBase::JoinThread() {
  m_bStop = true;
  m_oRndEvent.Release();
  SysThread_WaitForExit();
  SysThread_WaitForExit();
}

int CAudRndBase::StopParser() {
  PYXO_LOG(PYXO_LOG_INFO, " Started %s,SysThreadHandle %p StrmMode %s %s\n", TrueFalse(m_bDevStarted),
           IsExited() ? nullptr : static_cast<void*>(static_cast<CSysThread*>(this)),
           IsPullMode() ? "Pull" : "Push", "StopParser");
  if (IsPullMode() || !m_bDevStarted) {
    CloseVolumeDump();
    return 0;
  }
  JoinThread();
  UninitDevice();
  DestroySilence();
  m_bDevStarted = false;
  m_bEOS = false;
  // What was left queued belongs to the stream that stopped.
  ClearQueue();
  CloseVolumeDump();
  return 0;
}

int CAudRndBase::BeforeStopParser() {
  PYXO_LOG(PYXO_LOG_INFO, " Started %s,SysThreadHandle %p StrmMode %s %s\n", TrueFalse(m_bDevStarted),
           IsExited() ? nullptr : static_cast<void*>(static_cast<CSysThread*>(this)),
           IsPullMode() ? "Pull" : "Push", "BeforeStopParser");
  if (!IsPullMode()) {
    PYXO_LOG(PYXO_LOG_INFO, "m_nARBStrmMode != PAR_STRM_MODE_PULL\n");
    return 0;
  }
  if (!m_bDevStarted && IsExited()) {
    PYXO_LOG(PYXO_LOG_INFO, "Not Started\n");
    return 0;
  }
  JoinThread();
  PYXO_LOG(PYXO_LOG_INFO, "After wait the state is %s\n", IsExited() ? "Exited" : "Not Exited");
  if (!IsExited()) {
    PYXO_LOG(PYXO_LOG_INFO, "May be Not Exit Succeed , we wait 100 ms time\n");
    SysSleep(100);
    PYXO_LOG(PYXO_LOG_INFO, "After wait the state is %s\n", IsExited() ? "Exited" : "Not Exited");
  }
  UninitDevice();
  DestroySilence();
  m_bDevStarted = false;
  m_bEOS = false;
  ClearQueue();
  PYXO_LOG(PYXO_LOG_INFO, "poslook, CAudRndBase::BeforeStopParser......");
  return 0;
}

// ---- The node's thread ----

int CAudRndBase::SysThreadProc() { return IsPullMode() ? PullLoop() : PushLoop(); }

int CAudRndBase::PullLoop() {
  SetState(AUDRND_STATE_STARTING);
  bool started = StartDevice() == 0;
  if (!started)
    PYXO_LOG(
        PYXO_LOG_WARNING,
        "[Warning]CAudRndBase: Start Device Failed, maybe  mediaserver crash, wait to  reset to recover\n");
  SetState(AUDRND_STATE_STARTED);
  m_nPlayedPos = m_nSilenceSince.load();
  m_nSilenceSince = 0;
  bool playing = false;
  m_bWakeOnRequest = true;
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  for (;;) {
    const bool woke = m_oRndEvent.Acquire(kPullWaitMs) == 0;
    if (m_bStop) {
      m_bWakeOnRequest = true;
      StopDevice();
      SetState(AUDRND_STATE_STOPPED);
      return 0;
    }
    if (!started && stat->IsMediaServerReset()) {
      if (StartDevice() != 0) {
        PYXO_LOG(PYXO_LOG_WARNING, "[ERROR] CAudRndBase -- SysThreadProc, Start Device Failed.\n");
        m_bWakeOnRequest = true;
        SetState(AUDRND_STATE_STOPPED);
        return 0;
      }
      started = true;
    }
    if (woke && !playing) {
      playing = true;
      m_sigPlayStarted.emit();
    }
    // Nothing is left for a request to wake: the device plays and play-started was raised.
    if (started && playing) m_bWakeOnRequest = false;
  }
}

int CAudRndBase::PushLoop() {
  SetState(AUDRND_STATE_STARTING);
  bool eos = false;
  bool stopped = false;
  const int r = Prefill(&eos, &stopped);
  if (stopped || r != 0) {
    SetState(AUDRND_STATE_STOPPED);
    return r;
  }
  if (!eos) eos = Run();
  if (eos) {
    Drain();
  } else {
    StopDevice();
  }
  SetState(AUDRND_STATE_STOPPED);
  return 0;
}

int CAudRndBase::Prefill(bool* eos, bool* stopped) {
  const int famine = m_nFamineLevel;
  for (;;) {
    m_oRndEvent.Acquire();
    if (m_bStop) {
      *stopped = true;
      return 0;
    }
    while (GetBufferedSize() <= famine) {
      CDatBuf* got = nullptr;
      if (PullFromQueue(&got) != 0) break;
      CRefPtr<CDatBuf> buf;
      buf.Attach(got);
      if (buf->GetFlags() & DATBUF_FLAG_EOS) {
        ClearQueue();
        *eos = true;
        break;
      }
      WriteFrame(buf.get());
    }
    if (*eos) PadToFamine();
    if (!*eos && GetBufferedSize() <= famine) continue;
    const int r = StartDevice();
    if (r != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[WARNING] CAudRndBase: Start Device Failed !!\n");
      return r;
    }
    SetState(AUDRND_STATE_STARTED);
    if (!*eos && !m_oQueue.Empty()) m_oRndEvent.Release();
    return 0;
  }
}

bool CAudRndBase::Run() {
  const int famine = m_nFamineLevel;
  for (;;) {
    m_oRndEvent.Acquire();
    if (m_bStop) return false;
    while (CanWriteDevice()) {
      CDatBuf* got = nullptr;
      if (PullFromQueue(&got) != 0) {
        const int buffered = GetBufferedSize();
        if (buffered >= famine) break;
        NotifyFamine(famine - buffered);
        if (m_breakLog.Due()) PYXO_LOG(PYXO_LOG_INFO, "[INFO] CAudRndBase: Push Mode Break\n");
        const int taken = WriteSilenceFrame(false);
        UpdateMeter(nullptr);
        StatIncBreak();
        if (taken <= 0) break;  // a device that takes nothing is not fed in a loop
        continue;
      }
      CRefPtr<CDatBuf> buf;
      buf.Attach(got);
      if (buf->GetFlags() & DATBUF_FLAG_EOS) {
        ClearQueue();
        return true;
      }
      WriteFrame(buf.get());
    }
  }
}

void CAudRndBase::Drain() {
  SetState(AUDRND_STATE_STOPPING);
  for (;;) {
    PadToFamine();
    // Only padding left: the stream has played.
    if (GetBufferedSize() <= Bytes(m_nSilenceSince)) break;
    m_oRndEvent.Acquire();
    if (m_bStop) break;
  }
  StopDevice();
}

void CAudRndBase::PadToFamine() {
  const int famine = m_nFamineLevel;
  while (GetBufferedSize() <= famine && CanWriteDevice()) {
    if (m_paddingLog.Due()) PYXO_LOG(PYXO_LOG_INFO, "[INFO] CAudRndBase: EOS Silence Padding\n");
    if (WriteSilenceFrame(false) <= 0) break;
  }
}

void CAudRndBase::WriteFrame(CDatBuf* buf) {
  ApplyDigitalGain(buf);
  UpdateMeter(buf);
  WriteBuffer(buf);
}

int CAudRndBase::prerollSilenceFrame() {
  const int famine = m_nFamineLevel;
  while (GetBufferedSize() <= famine && CanWriteDevice()) {
    if (WriteSilenceFrame(false) <= 0) break;
  }
  return 0;
}

// ---- Writing ----

int64_t CAudRndBase::Duration(int64_t bytes) const {
  const CPCMStrmType* type = m_pInputType.get();
  return type ? type->BytesToTime64(bytes) : 0;
}

int64_t CAudRndBase::Bytes(int64_t duration) const {
  const CPCMStrmType* type = m_pInputType.get();
  return type ? type->TimeToBytes64(duration) : 0;
}

int CAudRndBase::WriteBuffer(CDatBuf* buf) {
  uint8_t* data = nullptr;
  int len = 0;
  int written = 0;
  if (buf->GetBuf(&data, &len) == 0 && data && len > 0) WriteToDevice(data, len, &written);
  m_nPlayedPos = buf->GetTS0() + Duration(written);
  m_nSilenceSince = 0;
  return 0;
}

int CAudRndBase::WriteSilenceFrame(bool played) {
  if (!m_pSilence) return 0;
  int written = 0;
  WriteToDevice(m_pSilence->GetData(), m_pSilence->GetLen(), &written);
  const int64_t duration = Duration(m_pSilence->GetLen());
  if (played) {
    m_nPlayedPos += duration;
  } else {
    m_nSilenceSince += duration;
  }
  return written;
}

int CAudRndBase::CreateSilence() {
  DestroySilence();
  const int frame = m_pInputType ? m_pInputType->GetFrameSize() : 0;
  if (frame <= 0) return kParErrGeneric;
  CDatBlk* blk = nullptr;
  if (CDatBlk::Create(&blk, frame) != 0) {
    if (blk) blk->Release();
    return kParErrGeneric;
  }
  memset(blk->GetData(), 0, static_cast<size_t>(frame));
  m_pSilence.Attach(blk);
  return 0;
}

void CAudRndBase::DestroySilence() { m_pSilence = nullptr; }

int CAudRndBase::CalcFamineLevel() { return m_pInputType ? m_pInputType->TimeToBytes(kFamineDuration) : 0; }

int CAudRndBase::NotifyFamine(int deficit) {
  if (CParCtx* ctx = GetCtx())
    ctx->NotifyParserEvent(kNodeEventFamine, static_cast<SysGenericType_t>(deficit), 0);
  return 0;
}

void CAudRndBase::StatIncBreak() {
  if (m_pSilence) m_nBreakTime += static_cast<uint32_t>(Duration(m_pSilence->GetLen()));
}

void CAudRndBase::ResetStat() {
  CSysAutoLock hold(&m_oStreamLock);
  m_nBreakTime = 0;
  m_nFullness = 0;
}

void CAudRndBase::SetState(int state) {
  const int old = m_nState.exchange(state);
  PYXO_LOG(PYXO_LOG_INFO, "[INFO][CAudRndBase] -- State Change [%s -> %s]\n", StateName(old),
           StateName(state));
}

// ---- Pull mode ----

int CAudRndBase::PullNextFrame(CDatBuf** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  CDatBuf* buf = nullptr;
  int r = GetInputBuffer(0, &buf);
  if (r != 0 || !buf) return r != 0 ? r : kParErrGeneric;
  buf->SetTS0(m_nPlayedPos);
  buf->SetFlags(DATBUF_FLAG_CODED);
  const uint32_t start = SysGetTimeMS();
  r = PullInput(0, buf, false);
  const uint32_t spent = SysGetTimeMS() - start;
  if (spent >= static_cast<uint32_t>(kSlowPullMs))
    PYXO_LOG(PYXO_LOG_WARNING, "*******PullData has spent %ums\n", spent);
  if (buf->GetLen() == 0) r |= 1;
  *out = buf;
  return r;
}

// ---- Gain, meter, clock and statistics ----

int CAudRndBase::ApplyDigitalGain(CDatBuf* buf) {
  uint8_t* data = nullptr;
  int len = 0;
  if (!m_pInputType || !buf || buf->GetBuf(&data, &len) != 0 || !data) return kParErrGeneric;
  const bool dumping = m_bDumpVol;
  if (dumping) Dump(true, data, len);
  const float gain = m_fVolumeGain * GetDigitalGain();
  if (std::abs(gain - 1.0f) > kUnityTolerance && len >= 2) ApplyGain16(data, len, gain);
  if (dumping) Dump(false, data, len);
  return 0;
}

int CAudRndBase::UpdateMeter(CDatBuf* buf) {
  CAudDevBase::UpdateMeter(FramePeak(buf));
  const float meter = GetMeterValue();
  m_nDevMeter = static_cast<int32_t>(meter);
  m_oMeterWindow.Add(PYXO_STAT_SLOT_RND, meter, GetDigitalGain());
  return 0;
}

int CAudRndBase::GetClockTime(int64_t* time, uint64_t* /*extra*/) {
  if (!time) return kFWErrNullPointer;
  CSysAutoLock hold(&m_oClockLock);
  int64_t t = m_nPlayedPos + m_nSilenceSince - Duration(GetBufferedSize());
  if (t < m_nLastClock) t = m_nLastClock;
  m_nLastClock = t;
  *time = t;
  return 0;
}

int CAudRndBase::CalcFullness() {
  int64_t t = Duration(GetBufferedSize());
  if (!IsPullMode()) t += m_nQueuedEnd - m_nPlayedPos;
  return static_cast<int>(t / kStatFullnessUnit);
}

int CAudRndBase::GetStat(AudRndStat_t* stat) {
  if (!stat) return kFWErrNullPointer;
  CSysAutoLock hold(&m_oStreamLock);
  m_nFullness = CalcFullness();
  stat->nSampleRate = m_nStatRate;
  stat->nChannels = m_nStatChannels;
  stat->nBitsPerSample = m_nStatBits;
  stat->nCounters[0] = stat->nCounters[1] = stat->nCounters[2] = 0;
  stat->nBreakTime = m_nBreakTime;
  stat->nFullness = m_nFullness;
  return 0;
}

int CAudRndBase::SetDbgZeroOutput() {
  m_bDbgZero = true;
  return 0;
}

int CAudRndBase::GetBufferedSizeAndSystemTime(uint64_t* systemTime) {
  if (systemTime) *systemTime = 0;
  return GetBufferedSize();
}

// ---- Format change ----

int CAudRndBase::SetInputFormat(int rate, int channels) {
  const CPCMStrmType* current = m_pInputType.get();
  if (current && current->GetSampleRate() == rate && current->GetChannels() == channels) {
    CSysAutoLock hold(&m_oStreamLock);
    PYXO_LOG(PYXO_LOG_INFO, "[INFO][CAudRndBase][SetInputFormat]: (%d %d) m_bReinitialize:%s\n", rate,
             channels, m_bReinitialize ? "Y" : "N");
    return 0;
  }
  CSysAutoLock hold(&m_oStreamLock);
  PYXO_LOG(PYXO_LOG_INFO, " AudRndBase -- SetInputFormat, SampleRate: %d, Channels: %d.\n", rate, channels);
  CRefPtr<CPCMStrmType> made = MakePcmType(rate, channels);
  const int r = made ? 0 : kParErrGeneric;
  if (!made) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudRndBase][SetInputFormat]: Create new Type(%d %d) Failed\n", rate,
             channels);
  } else {
    m_pPendingType = made;
    m_bReinitialize = true;
  }
  PYXO_LOG(PYXO_LOG_INFO, "[INFO][CAudRndBase][SetInputFormat]: (%d %d) m_bReinitialize:%s\n", rate, channels,
           m_bReinitialize ? "Y" : "N");
  return r;
}

int CAudRndBase::HandleFormatChange() {
  CRefPtr<CPCMStrmType> pending;
  {
    CSysAutoLock hold(&m_oStreamLock);
    pending = m_pPendingType;
  }
  CSysAutoLock hold(&m_oClockLock);
  if (!pending) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudRndBase][HandleFormatChange]: New type is Invalid.\n");
    return kParErrGeneric;
  }
  const bool same = m_pInputType && m_pInputType->GetSampleRate() == pending->GetSampleRate() &&
                    m_pInputType->GetChannels() == pending->GetChannels();
  if (!same) {
    const int r = SetInputType(0, pending.get());
    if (r != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudRndBase][HandleFormatChange]: Set Input Type Failed\n");
      return r;
    }
  }
  {
    CSysAutoLock stream(&m_oStreamLock);
    if (m_pPendingType.get() == pending.get()) {
      m_pPendingType = nullptr;
      m_bReinitialize = false;
    }
  }
  if (same) return 0;
  CreateSilence();
  m_nFamineLevel = CalcFamineLevel();
  UpdateMeter(nullptr);
  struct Step {
    int (CAudRndBase::*op)();
    const char* failure;
  };
  const Step steps[] = {
      {&CAudRndBase::StopDevice, "[Error][CAudRndBase][HandleFormatChange]: StopDevice Failed\n"},
      {&CAudRndBase::UninitDevice, "[Error][CAudRndBase][HandleFormatChange]: UninitDevice Failed\n"},
      {&CAudRndBase::InitDevice, "[Error][CAudRndBase][HandleFormatChange]: InitDevice Failed\n"},
      {&CAudRndBase::prerollSilenceFrame, nullptr},
      {&CAudRndBase::StartDevice, "[Error][CAudRndBase][HandleFormatChange]: StartDevice Failed\n"},
  };
  for (const Step& step : steps) {
    const int r = (this->*step.op)();
    if (r != 0 && step.failure) {
      PYXO_LOG(PYXO_LOG_WARNING, "%s", step.failure);
      return r;
    }
  }
  return 0;
}

// ---- Volume dump ----

void CAudRndBase::OpenVolumeDump() {
  CloseVolumeDump();
  if (!IsDeveloperDumpEnabled()) return;
  char path[kPathChars];
  if (!GetFullPath(kPathDocuments, "dumpvol.config", path, kPathChars) || access(path, F_OK) != 0) return;
  const int rate = m_pInputType ? m_pInputType->GetSampleRate() : 0;
  const int channels = m_pInputType ? m_pInputType->GetChannels() : 0;
  char name[64];
  CSysAutoLock hold(&m_oDumpLock);
  snprintf(name, sizeof name, "beforeVolAdjust_%d_%d.pcm", rate, channels);
  // Dumps open as every file made for a host: never blocking, owner-only.
  if (GetFullPath(kPathDebugDump, name, path, kPathChars))
    m_pDumpBefore = nskyz::av::util::OpenPrivateFile(path, "wb");
  snprintf(name, sizeof name, "afterVolAdjust_%d_%d.pcm", rate, channels);
  if (GetFullPath(kPathDebugDump, name, path, kPathChars))
    m_pDumpAfter = nskyz::av::util::OpenPrivateFile(path, "wb");
  m_nDumpBeforeBytes = 0;
  m_nDumpAfterBytes = 0;
  m_bDumpVol = m_pDumpBefore || m_pDumpAfter;
}

void CAudRndBase::CloseVolumeDump() {
  m_bDumpVol = false;
  CSysAutoLock hold(&m_oDumpLock);
  if (m_pDumpBefore) fclose(m_pDumpBefore);
  if (m_pDumpAfter) fclose(m_pDumpAfter);
  m_pDumpBefore = nullptr;
  m_pDumpAfter = nullptr;
}

void CAudRndBase::Dump(bool before, const uint8_t* data, int len) {
  CSysAutoLock hold(&m_oDumpLock);
  FILE* file = before ? m_pDumpBefore : m_pDumpAfter;
  int64_t* written = before ? &m_nDumpBeforeBytes : &m_nDumpAfterBytes;
  // The file may have closed meanwhile; a full file takes no more.
  if (!m_bDumpVol || !file || len <= 0 || *written + len > kVolumeDumpMaxBytes) return;
  *written += static_cast<int64_t>(fwrite(data, 1, static_cast<size_t>(len), file));
}

}  // namespace PX
