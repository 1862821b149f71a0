#include "nodes/device/aud_cap_base.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dsp/dump/jdsp_file.h"
#include "engine/device/audio_unit_generic.h"
#include "engine/parser/par_ctx.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/par_strm_type.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/device_pcm.h"
#include "nodes/pcm_strm_type_list.h"

namespace PX {

std::atomic<int32_t> InDevMaxPeak{0};

namespace {

constexpr int kTimeoutsPerWarning = 11;  // the wait warning is written once per 13 time-outs
constexpr int kWakesPerReset = 300;
constexpr int32_t kMaxPeakBase = 200000;
constexpr int kDumpFill = -123;
constexpr uint32_t kEosBackdateMs = 20;

CPCMStrmTypeList CaptureTypes() { return CPCMStrmTypeList(CAP_TYPES, kCapTypesCount); }

}  // namespace

CAudCapBase::CAudCapBase(const char* name, int captureSourceType)
    : CPushSrcParserBase(name),
      m_pOutType(MakePcmType(CAP_TYPES[0].nSampleRate, CAP_TYPES[0].nChannels)),
      m_nCapSrcType(captureSourceType) {}

CAudCapBase::~CAudCapBase() {
  disconnect_all();
  StopThread();
}

void CAudCapBase::StopThread() {
  if (IsExited()) return;
  {
    CSysAutoLock hold(&m_oLock);
    m_bStop = true;
    m_oCapEvent.Release();
  }
  SysThread_WaitForExit();
}

int CAudCapBase::GetOutputType(int /*pin*/, int index, CParStrmType** out) {
  return CaptureTypes().GetType(index, out, nullptr);
}

int CAudCapBase::SetOutputType(int pin, CParStrmType* type) {
  if (pin != 0) return kFWErrInvalidArgument;
  CRefPtr<CPCMStrmType> copy;
  if (type) {
    copy = CopyPcmType(type);
    if (!copy) return kParErrGeneric;
    const int r = CheckType(copy.get());
    if (r != 0) return r;
  }
  CSysAutoLock hold(&m_oLock);
  if (HasRateAndChannels(copy.get())) {
    m_pOutType = copy;
    CPYXOEngineStat::GetInstance()->onReportPCMStrmType(PYXO_STAT_SLOT_CAP, copy->GetSampleRate(),
                                                        copy->GetChannels());
  } else {
    m_pOutType = nullptr;
  }
  return 0;
}

int CAudCapBase::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  req->nCount = 1;
  req->nSize = CaptureTypes().GetMaxFrameSize();
  req->nReserved = 0;
  return 0;
}

int CAudCapBase::AfterStartParser() {
  {
    CSysAutoLock hold(&m_oLock);
    if (!m_pOutType) return kParErrGeneric;
  }
  m_nDelivered = 0;
  {
    CSysAutoLock hold(&m_oLock);
    if (!m_bEnabled || m_bDevStarted) return 0;
  }
  {
    CSysAutoLock hold(&m_oLock);
    m_bStop = false;
    m_bTSAnchoredRun = false;
  }
  int result = 0;
  if (InitCapture() != 0) {
    UninitCapture();
    result = kInitCaptureFailed;
  } else if (SysThread_Create(nullptr, nullptr) != 0) {
    {
      CSysAutoLock hold(&m_oLock);
      m_bStop = true;
      m_oCapEvent.Release();
    }
    SysThread_WaitForExit();
    UninitCapture();
    result = kCreateThreadFailed;
  } else {
    SysThread_TimeCriticalPriority();
    m_bDevStarted = true;
  }
  if (result != 0)
    PYXO_LOG(PYXO_LOG_WARNING, "[WARNING][CAudCapBase]  InDev -- Input Device not available !!\n");
  ConnectUnitSignals();
  m_nDevMeter = 0;
  return result;
}

void CAudCapBase::ConnectUnitSignals() {
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  if (!unit) return;
  // A start after a start connects once.
  if (sigslot::signal0<>* s = unit->GetSwitchSignal()) {
    s->disconnect(this);
    s->connect(this, &CAudCapBase::OnUnitSwitched);
  }
  if (sigslot::signal0<>* s = unit->GetSecondSignal()) {
    s->disconnect(this);
    s->connect(this, &CAudCapBase::OnUnitWake);
  }
}

int CAudCapBase::BeforeStopParser() {
  PYXO_LOG(PYXO_LOG_INFO, " Started %s,SysThreadHandle %p\n", TrueFalse(m_bDevStarted),
           IsExited() ? nullptr : static_cast<void*>(static_cast<CSysThread*>(this)));
  if (!m_bDevStarted && IsExited()) {
    PYXO_LOG(PYXO_LOG_INFO, "Not Started\n");
    return 0;
  }
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  if (sigslot::signal0<>* s = unit ? unit->GetSwitchSignal() : nullptr) s->disconnect(this);
  {
    CSysAutoLock hold(&m_oLock);
    m_bStop = true;
    m_oCapEvent.Release();
  }
  SysThread_WaitForExit();
  SysThread_WaitForExit();
  PYXO_LOG(PYXO_LOG_INFO, "After wait the state is %s\n", IsExited() ? "Exited" : "Not Exited");
  if (!IsExited()) {
    PYXO_LOG(PYXO_LOG_INFO, "May be Not Exit Succeed , we wait 100 ms time\n");
    SysSleep(100);
    PYXO_LOG(PYXO_LOG_INFO, "After wait the state is %s\n", IsExited() ? "Exited" : "Not Exited");
  }
  UninitCapture();
  m_bDevStarted = false;
  return 0;
}

bool CAudCapBase::IsEnabled() { return m_bEnabled; }

int CAudCapBase::Enable(bool on) {
  m_bEnabled = on;
  return on ? StartParser() : StopParser();
}

bool CAudCapBase::IsDevStarted() { return m_bDevStarted; }

int CAudCapBase::SetOutputFormat(int rate, int channels) {
  CSysAutoLock hold(&m_oLock);
  if (!HasRateAndChannels(m_pOutType.get())) {
    PYXO_LOG(PYXO_LOG_WARNING, "SetOutputFormat failed, null m_pOutType");
    return kParErrGeneric;
  }
  if (rate <= 0 || channels <= 0) {
    // A type without a rate or channels would pass as "no details" and leave the node without one.
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase][SetOutputFormat]: bad format %d : %d\n", rate, channels);
    return kFWErrNullPointer;
  }
  if (m_pOutType->GetSampleRate() == rate && m_pOutType->GetChannels() == channels) {
    PYXO_LOG(PYXO_LOG_INFO, "[Info][CAudCapBase][SetOutputFormat]: Not new Format\n");
    return 0;
  }
  m_bNextBufType = true;
  PYXO_LOG(PYXO_LOG_INFO, "[Info][CAudCapBase][SetOutputFormat]: New Format -- %d : %d\n", rate, channels);
  const CRefPtr<CPCMStrmType> type = MakePcmType(rate, channels);
  if (!type) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase][SetOutputFormat]: Create new Type Failed\n");
    return kParErrGeneric;
  }
  const int r = SetOutputType(0, type.get());
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase][SetOutputFormat]: Set Output Type Failed\n");
    return r;
  }
  if (m_bDevStarted) {
    PYXO_LOG(PYXO_LOG_INFO,
             "[Info][CAudCapBase][SetOutputFormat]: Capture-thread is running, Reinitialize\n");
    m_bFormatChange = true;
  }
  return 0;
}

int CAudCapBase::ResetCapTS2() {
  PYXO_LOG(PYXO_LOG_INFO, "%s, nCapTickCnt set to 0", "ResetCapTS2");
  return 0;
}

int CAudCapBase::SetDevVol(uint32_t volume) {
  CSysAutoLock hold(&m_oLock);
  return CAudDevBase::SetDevVol(volume);
}

int CAudCapBase::ActiveEvent() { return m_oCapEvent.Release(); }

int CAudCapBase::GetCaptureSrcType() { return m_nCapSrcType; }

int CAudCapBase::EnableCapTimer(bool on) {
  PYXO_LOG(PYXO_LOG_INFO, "[Info] EnableCapTimer %s\n", TrueFalse(on));
  m_bCapTimer = on;
  return 0;
}

int CAudCapBase::SetVirtual_Mic_Kind(int kind) {
  m_nVirtualMicKind = kind;
  return 0;
}

int CAudCapBase::SetVirtual_Mic_Gain(uint32_t volume) {
  if (volume < kVirtualMicMinVol || volume > kVirtualMicMaxVol) {
    PYXO_LOG(PYXO_LOG_WARNING, "wrong param: vol: %u", volume);
    return 0;
  }
  m_fVirtualMicGain = static_cast<float>(volume) / 65535.0f;
  return 0;
}

int CAudCapBase::GetDevMeter() { return m_nDevMeter; }

int CAudCapBase::CheckType(CPCMStrmType* type) {
  return CaptureTypes().IsInListOrNull(type) ? 0 : kParErrGeneric;
}

int CAudCapBase::ApplyDigitalGain(CDatBuf* buf) {
  const float gain = GetDigitalGain();
  uint8_t* data = nullptr;
  int len = 0;
  if (gain == 1.0f || !buf || buf->GetBuf(&data, &len) != 0 || !data || len < 2) return 0;
  ApplyGain16(data, len, gain);
  return 0;
}

void CAudCapBase::NotifyEngineEvent(uint32_t event) {
  if (CParCtx* ctx = GetCtx()) ctx->NotifyEvent(event, 0, 0);
}

int CAudCapBase::SysThreadProc() {
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] CAudCapBase::SysThreadProc... ");
  bool started = StartCapture() == 0;
  if (!started)
    PYXO_LOG(PYXO_LOG_WARNING,
             "[ERROR] CAudCapBase -- SysThreadProc, Start Capture Failed.maybe  mediaserver crash, wait to  "
             "reset to recover\n");
  NotifyEngineEvent(kEventCaptureReady);
  m_bNextBufType = true;
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->onReportCapTid(static_cast<int>(syscall(SYS_gettid)));

  int timeouts = 0;
  int wakes = 0;
  for (;;) {
    const uint32_t waitStart = SysGetTimeMS();
    if (m_oCapEvent.Acquire(kCapWaitMs) != 0) {
      if (!started && stat->IsMediaServerReset()) {
        if (StartCapture() != 0) {
          PYXO_LOG(PYXO_LOG_WARNING, "[ERROR] CAudCapBase -- SysThreadProc, Start Capture Failed.\n");
          return 0;
        }
        started = true;
      }
      wakes = 0;
      if (timeouts <= 0)
        PYXO_LOG(PYXO_LOG_WARNING, "[WARNING] Capture -- Wait time out, %lu.\n",
                 static_cast<unsigned long>(SysGetTimeMS()));
      timeouts = timeouts > kTimeoutsPerWarning ? 0 : timeouts + 1;
      continue;
    }
    const uint32_t spent = SysGetTimeMS() - waitStart;
    if (spent >= static_cast<uint32_t>(kSlowWaitMs))
      PYXO_LOG(PYXO_LOG_WARNING, "[WARNING] Capture -- Wait large spent %u ms\n", spent);
    if (wakes++ >= kWakesPerReset) {
      wakes = 0;
      timeouts = 0;
    }

    CSysAutoLock hold(&m_oLock);
    if (m_bStop) {
      AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
      if (!unit || unit->GetScene() != kMediaPlaybackScene) SendEOS();
      if (started) StopCapture();
      return 0;
    }
    if (m_bFormatChange) {
      PYXO_LOG(PYXO_LOG_INFO, "[INFO][CAudCapBase]: Out Format Change, Reinitialize Device\n");
      SendEOS();
      m_bFormatChange = false;
      if (HandleFormatChange() != 0) {
        PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase]: HandleFormatChange Failed\n");
        return 0;
      }
      started = true;
      continue;
    }
    if (TakeFrames()) return 0;
  }
}

bool CAudCapBase::TakeFrames() {
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  for (int i = 0;; ++i) {
    CDatBuf* got = nullptr;
    if (GetOutputBuffer(0, &got) == 0 && got) {
      CRefPtr<CDatBuf> buf;
      buf.Attach(got);
      // A unit without a known capture format (0) asks for nothing.
      if (unit && m_pOutType && unit->GetCapSr() > 0 &&
          (unit->GetCapSr() != m_pOutType->GetSampleRate() || unit->GetCapCh() != m_pOutType->GetChannels()))
        IOSHandleFormatChange();
      const int frame = m_pOutType ? m_pOutType->GetFrameSize() : 0;
      uint8_t* data = nullptr;
      int len = 0;
      buf->GetBuf(&data, &len);
      if (!data || frame <= 0 || buf->GetMaxLen() < frame) return false;
      uint32_t flags = 0;
      int delay = 0;
      int filled = FillBuffer(data, frame, &flags, &delay, m_nDevTS);
      if (filled <= 0) return false;
      filled = std::min(filled, frame);
      if (m_bDetectEnabled) DetectSignal(data, filled);
      buf->SetLen(filled);
      Timestamp(buf.get(), delay);
      ++m_nDelivered;
      KYZ_fwrite_findordef(data, 1, filled, "indev", kDumpFill, 0);
      ApplyDigitalGain(buf.get());
      UpdateMeter(buf.get());
      if (m_bNextBufType) {
        buf->SetFlags(buf->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
        buf->SetStrmType(m_pOutType.get());
        m_bNextBufType = false;
      }
      const uint32_t now = static_cast<uint32_t>(xc_tick_count());
      NotifyBuffer(0, buf.get());
      if (m_nDelivered > 1 && now - m_nLastDeliverMs >= static_cast<uint32_t>(kSlowDeliveryMs))
        PYXO_LOG(PYXO_LOG_WARNING, "[CAudCapBase][ERROR] NotifyBuffer interval: %d\n",
                 static_cast<int>(now - m_nLastDeliverMs));
      m_nLastDeliverMs = now;
    }
    if (i >= kMaxFramesPerWake - 1) {
      PYXO_LOG(PYXO_LOG_WARNING, "[Warning] InDev -- NotifyBuffer runs too slow.\n");
      return false;
    }
    if (m_bStop) {
      SendEOS();
      return true;
    }
  }
}

int CAudCapBase::SendEOS() {
  CDatBuf* got = nullptr;
  if (!GetParserNotify() || GetOutputBuffer(0, &got) != 0 || !got) return 0;
  CRefPtr<CDatBuf> buf;
  buf.Attach(got);
  buf->SetBlk(nullptr, 0, 0);
  buf->SetFlags(DATBUF_FLAG_EOS);
  const uint32_t now = static_cast<uint32_t>(xc_tick_count());
  buf->SetTS2(now > kEosBackdateMs ? now - kEosBackdateMs : now);
  NotifyBuffer(0, buf.get());
  return 0;
}

void CAudCapBase::Timestamp(CDatBuf* buf, int delay) {
  const int64_t now = static_cast<int64_t>(SysGetTimeMS()) * 10000;
  const int len = buf->GetLen();
  const int64_t capture = now - m_pOutType->BytesToTime64(static_cast<int64_t>(len) + delay);
  if (!m_bTSAnchoredRun) {
    if (!m_bTSAnchoredOnce || capture > m_nTS) {
      m_nTS = capture;
      PYXO_LOG(PYXO_LOG_INFO, "[Info][Indev]:poslook RndDev Reset 1, nTS:%lld \n",
               static_cast<long long>(capture));
      if (m_nTS < 0) {
        m_nTS = 0;
        PYXO_LOG(PYXO_LOG_INFO, "[Info][Indev]:poslook RndDev Reset 2, m_nTS:%lld.. \n",
                 static_cast<long long>(m_nTS));
      }
    }
    m_bTSAnchoredRun = true;
    m_bTSAnchoredOnce = true;
  }
  buf->SetTS0(m_nTS);
  buf->SetTS1(capture);
  buf->SetTS2(static_cast<int64_t>(xc_tick_count()));
  buf->SetFlags(kFrameFlags);
  m_nTS += m_pOutType->BytesToTime64(len);
}

int CAudCapBase::HandleFormatChange() {
  int r = StopCapture();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase][HandleFormatChange]: StopCapture Failed\n");
    return r;
  }
  r = UninitCapture();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase][HandleFormatChange]: UninitCapture Failed\n");
    return r;
  }
  r = InitCapture();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase][HandleFormatChange]: InitCapture Failed\n");
    return r;
  }
  r = StartCapture();
  if (r != 0) PYXO_LOG(PYXO_LOG_WARNING, "[Error][CAudCapBase][HandleFormatChange]: StartCapture Failed\n");
  return r;
}

int CAudCapBase::DetectSignal(const uint8_t* data, int length) {
  if (!data || length <= 0) return kParErrGeneric;
  if (m_bDetectDone) return 0;
  for (int i = 0; i + 1 < length; i += 2) {
    int16_t s;
    memcpy(&s, data + i, sizeof s);
    const int m = std::abs(static_cast<int>(s));
    if (m >= kLoudSampleLevel) ++m_nDetectLoud;
    m_nDetectPeak = std::max(m_nDetectPeak, m);
  }
  if (m_nDetectFrame < kDetectFrames) ++m_nDetectFrame;
  if (m_nDetectFrame < kDetectFrames) return 0;
  PYXO_LOG(PYXO_LOG_INFO, "[CAudCapBase] DetectSignal :%d ,m_dwDetectTotal: %d ,detect OK!!", m_nDetectFrame,
           0);
  if (m_nDetectPeak < kNoSignalPeak) {
    NotifyEngineEvent(kEventNoSignal);
  } else if (m_nDetectLoud <= kWeakLoudSamples) {
    NotifyEngineEvent(kEventWeakSignal);
  }
  m_bDetectDone = true;
  return 0;
}

int CAudCapBase::UpdateMeter(CDatBuf* buf) {
  CAudDevBase::UpdateMeter(FramePeak(buf));
  const float meter = GetMeterValue();
  m_nDevMeter = static_cast<int32_t>(meter);
  const CDevMeterWindow::EWindowStep step = m_oMeterWindow.Add(PYXO_STAT_SLOT_CAP, meter, GetDigitalGain());
  const int32_t peak = kMaxPeakBase + m_oMeterWindow.LastPeak();
  int32_t seen = InDevMaxPeak.load(std::memory_order_relaxed);
  while (peak > seen && !InDevMaxPeak.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
  }
  if (step == CDevMeterWindow::WINDOWS_ROLLED) {
    if (m_oMeterWindow.PreviousAllNonZero()) RecorveriOSAudioDeviceError();
    PYXO_LOG(PYXO_LOG_INFO, "Cap bufferd Size = %d\n", GetDeviceBufSize());
  }
  return 0;
}

}  // namespace PX
