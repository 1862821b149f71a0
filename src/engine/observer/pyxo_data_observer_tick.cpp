// The data observer's tick thread, external capture and render, and push mode.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstring>
#include <new>

#include "engine/device/audio_unit_generic.h"
#include "engine/observer/observer_pcm.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/log/log_every.h"

namespace PX {

namespace {

constexpr uint32_t kSlowPassLogEvery = 50;
constexpr int kExternalFrameBytes = 15360;

// The engine's monotonic clock: a step of the wall clock neither runs ticks back to back nor stalls
// them.
int64_t NowMs() { return static_cast<int64_t>(xc_tick_count()); }

}  // namespace

int CPYXODataObserver::Start() {
  CSysAutoLock lock(&m_oThreadLock);
  if (!m_bStopped.load()) {
    PYXO_LOG(PYXO_LOG_INFO, "[DataObserver] DataObserver is already working\n");
    return 0;
  }
  m_bStopped.store(false);
  if (SysThread_Create(nullptr, nullptr) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[DataObserver] Create DataObserver Thread Fail\n");
    m_bStopped.store(true);
    return -1;
  }
  PYXO_LOG(PYXO_LOG_INFO,
           "[DataObserver] Create DataObserver Thread Success and Dataobserver start working\n");
  return 0;
}

int CPYXODataObserver::Stop() {
  if (m_bPaused.load()) {
    m_bPaused.store(false);
    CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
    stat->onReportEnginePauseStat(false);
    stat->OnReportEngineRunState(E_RESUME);
    m_oPauseSem.Release();
  }
  CSysAutoLock lock(&m_oThreadLock);
  if (m_bStopped.load()) {
    PYXO_LOG(PYXO_LOG_INFO, "[DataObserver] DataObserver already exit\n");
    return 0;
  }
  m_bStopped.store(true);
  m_oTickSem.Release();
  // A pause that came after the test above would otherwise hold the thread at its pause wait.
  m_oPauseSem.Release();
  SysThread_WaitForExit();
  ClearRingBufList();
  {
    // A decoder thread may still be inside a frame operation on the table.
    CSysAutoLock netLock(&Src(eNetStream).lock);
    ClearNetStrmResample(false);
  }
  PYXO_LOG(PYXO_LOG_INFO,
           "[DataObserver] Destroy DataObserver Thread Success and Dataobserver stop working\n");
  return 0;
}

int CPYXODataObserver::Pause() {
  m_bPaused.store(true);
  CPYXOEngineStat::GetInstance()->onReportEnginePauseStat(true);
  return 0;
}

int CPYXODataObserver::Resume() {
  m_bPaused.store(false);
  CPYXOEngineStat::GetInstance()->onReportEnginePauseStat(false);
  m_oPauseSem.Release();
  return 0;
}

int CPYXODataObserver::Activate() {
  if (m_bStopped.load()) return -1;
  if (m_bWaiting.load()) m_oTickSem.Release();
  return 0;
}

bool CPYXODataObserver::NeedActivate(int src) {
  if (!CheckSrc(src) || m_bStopped.load() || !Src(src).bEnable.load()) return false;
  CSysAutoLock lock(&Src(src).lock);
  return Src(src).ringbuf.GetCapacity() > 0 && !Src(src).ringbuf.IsEmpty();
}

void CPYXODataObserver::ClearRingBufList() {
  for (int i = 0; i < kSrcCount; ++i) {
    CSysAutoLock lock(&Src(i).lock);
    if (Src(i).ringbuf.GetCapacity() > 0) Src(i).ringbuf.Clear();
  }
}

int CPYXODataObserver::SysThreadProc() {
  int64_t t0 = NowMs();
  int64_t runCount = 0;
  int64_t lastEnd = t0;
  nskyz::av::LogEvery slowPassLog(kSlowPassLogEvery);
  while (!m_bStopped.load()) {
    if (m_bPaused.load()) {
      PYXO_LOG(PYXO_LOG_INFO,
               "[DataObserver] Pause DataObserver Thread Success and Dataobserver stop working\n");
      // A resume that came before this wait leaves a signal behind; the flag decides.
      while (m_bPaused.load() && !m_bStopped.load()) m_oPauseSem.Acquire();
      PYXO_LOG(PYXO_LOG_INFO,
               "[DataObserver] EndPause DataObserver Thread Success and Dataobserver start working\n");
      m_sigResume.emit();
      // Nothing was moved while paused, and nothing is owed: the schedule starts again now rather
      // than running every missed tick back to back.
      t0 = NowMs();
      runCount = 0;
      if (m_bStopped.load()) break;
    }
    const int64_t t = NowMs();
    const int64_t due = (t - t0) / kTickMs;
    int64_t t2;
    if (due < runCount) {
      m_bWaiting.store(true);
      m_oTickSem.Acquire(kTickWaitMs);
      t2 = NowMs();
    } else {
      ++runCount;
      m_bWaiting.store(false);
      TickProc();
      // The tick's end is the pass's end: one reading serves both.
      lastEnd = t2 = NowMs();
    }
    if (t2 > t + kTickMs && !m_bWaiting.load() && slowPassLog.Due()) {
      PYXO_LOG(PYXO_LOG_INFO,
               "[Info][DataObserver] avg_time per tick:%f ms delta_count:%" PRId64 " cbt:%" PRId64
               "ms allt:%" PRId64 "ms need_count:%" PRId64
               " "
               "run_count:%" PRId64 " ",
               runCount > 0 ? static_cast<double>(t - t0) / static_cast<double>(runCount) : 0.0,
               due + 1 - runCount, lastEnd - t, t2 - t, due + 1, runCount);
    }
    CheckPlayersEnd();
  }
  PYXO_LOG(PYXO_LOG_INFO, "[DataObserver] Exit DataObserver Thread Success and Dataobserver stop working\n");
  return 0;
}

int CPYXODataObserver::TickProc() {
  static const int kServed[] = {eMic, eMixToSend, eSend, eMixToPlay, ePlay, eSrcOutLoopback};
  for (int src : kServed) {
    if (IsConsumerArray[src]) {
      PullData(src);
    } else {
      PushData(src);
    }
  }
  PushData(eSrcAACRawStraem);
  return 0;
}

int CPYXODataObserver::PullData(int src) {
  if (!CheckSrc(src) || !IsEnableFlag(src)) return -1;
  CSysAutoLock pullLock(&m_oPullLock);
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (!s.bEnable.load()) return 0;
  unsigned char* const scratch[4] = {m_aScratch[0], m_aScratch[1], m_aScratch[2], m_aScratch[3]};
  if (!s.ringbuf.IsFull()) PullDataInternal(src, scratch);
  if (!s.ringbuf.IsFull()) PullDataInternal(src, scratch);
  return 0;
}

int CPYXODataObserver::PushData(int src) {
  if (!CheckSrc(src) || !IsEnableFlag(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (!s.bEnable.load()) return 0;
  for (int i = 0; i < 2; ++i) {
    if (s.bEncoded) {
      PushEncodedStreamDataInternal(src);
    } else {
      PushDataInternal(src);
    }
  }
  return 0;
}

// ---- External capture and render ----

int CPYXODataObserver::EnableExternalCap(bool on) { return enable(sSrcExternalCap, on); }

bool CPYXODataObserver::IsEnableExternalCap() { return isenable(sSrcExternalCap); }

int CPYXODataObserver::EnableExternalRnd(bool on) { return enable(sSrcExternalRnd, on); }

bool CPYXODataObserver::IsEnableExternalRnd() { return isenable(sSrcExternalRnd); }

int CPYXODataObserver::ExternalFillCapBuffer(char* buf, int len, int rate, int channels, int bits) {
  if (!buf || len < 1 || bits != 16) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s, buf: %p, len: %d, bits: %d", "ExternalFillCapBuffer",
             static_cast<void*>(buf), len, bits);
    return -1;
  }
  if (!m_bSysPlayReady.load()) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CPYXODataObserver]SystemPlay Not Ready\n");
    return -1;
  }
  if (!IsEnableFlag(sSrcExternalCap)) enable(sSrcExternalCap, true);
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  const int scene = unit ? unit->GetScene() : -1;
  if (scene != kPlaybackScene) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CPYXODataObserver]Scene %d !=  EPYXOScencePlayback\n", scene);
    return -1;
  }
  return ExternalBuffer(sSrcExternalCap, buf, len, rate, channels, "ExternalFillCapBuffer");
}

int CPYXODataObserver::ExternalPullRndBuffer(char* buf, int len, int rate, int channels, int bits) {
  if (!buf || len < 1 || bits != 16) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s, buf: %p, len: %d, bits: %d", "ExternalPullRndBuffer",
             static_cast<void*>(buf), len, bits);
    return -1;
  }
  if (!IsEnableFlag(sSrcExternalRnd)) return -1;
  return ExternalBuffer(sSrcExternalRnd, buf, len, rate, channels, "ExternalPullRndBuffer");
}

int CPYXODataObserver::ExternalBuffer(int src, const char* buf, int len, int rate, int channels,
                                      const char* name) {
  sSrcDataManage& s = Src(src);
  audio_param srcFmt;
  {
    CSysAutoLock lock(&s.lock);
    if (s.nPushedBytes == 0) {
      const audio_param first{rate, channels, 16};
      // The first frame sizes the ring from the host's numbers, so they must be a format we take.
      if (!IsGoodFrameFormat(&first)) {
        PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s, unsupported format: (%d,%d)", name, rate, channels);
        return -1;
      }
      PYXO_LOG(PYXO_LOG_INFO, " %s first audio frame: (%d,%d)", name, rate, channels);
      s.fmt = first;
      if (ReInitRingbufSize(src, FrameBytesOf(first) * kExternalRingFrames) != 0) {
        PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s, init externCapRingbuf failed", name);
        s.bEnable.store(false);
        return -1;
      }
    }
    s.nPushedBytes += static_cast<uint32_t>(len);
    const int capacity = s.ringbuf.GetCapacity();
    s.ringbuf.WriteBuffer(reinterpret_cast<const uint8_t*>(buf), len < capacity ? len : capacity);
    srcFmt = s.fmt;
  }
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  const bool capture = src == sSrcExternalCap;
  audio_param devFmt{0, 0, 16};
  if (unit) {
    devFmt.nSampleRate = capture ? unit->GetCapSr() : unit->GetRndSr();
    devFmt.nChannels = capture ? unit->GetCapCh() : unit->GetRndCh();
  }
  const int devBytes = FrameBytesOf(devFmt);
  if (!unit || devBytes < 1 || devBytes > kExternalFrameBytes) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s, no device format: (%d,%d)", name, devFmt.nSampleRate,
             devFmt.nChannels);
    return -1;
  }
  CVRTickInterface* tick = unit->GetTickPointer();
  unsigned char frame[kExternalFrameBytes];
  for (;;) {
    {
      CSysAutoLock lock(&s.lock);
      if (s.ringbuf.GetBufferedSize() < FrameBytesOf(srcFmt)) break;
    }
    // A frame that cannot be read (paused, stopped, a failed conversion) stays for the next call.
    if (ReadData(src, frame, devBytes, &devFmt) != 0) return -1;
    if (!tick) continue;
    if (capture) {
      tick->ExternalFillCapBuffer(frame, devBytes, devFmt.nSampleRate, devFmt.nChannels, 0);
    } else {
      tick->ExternalPullRndBuffer(frame, devBytes, devFmt.nSampleRate, devFmt.nChannels, 0);
    }
  }
  return 0;
}

// ---- Push mode ----

int CPYXODataObserver::enableExternPush(int src, bool on) {
  if (!IsPYXOConsumer(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (on && s.callbacks.empty()) {
    s.bPushMode = true;
    enable(src, true);
    s.nPushedBytes = 0;
    return 0;
  }
  s.bEnable.store(false);
  PYXO_LOG(PYXO_LOG_ERROR, "enable fail,you should unreg cb of this src,then enable push data\n");
  return -1;
}

bool CPYXODataObserver::isenableExternPush(int src) {
  if (!CheckSrc(src)) return false;
  CSysAutoLock lock(&Src(src).lock);
  return Src(src).bPushMode;
}

int CPYXODataObserver::externPushData(int src, const unsigned char* buf, int len, const audio_param* fmt) {
  if (!CheckSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (!buf || len < 1 || !fmt || !s.bPushMode) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s, buf: %p, len: %d, bits: %d", "externPushData",
             static_cast<const void*>(buf), len, fmt ? fmt->nBitsPerSample : 0);
    return -1;
  }
  if (s.nPushedBytes == 0) {
    PYXO_LOG(PYXO_LOG_INFO, " %s first audio frame: (%d,%d)", "externPushData", fmt->nSampleRate,
             fmt->nChannels);
    audio_param first = *fmt;
    if (SetOutputFormat(src, &first) != 0) return -1;
  }
  const int capacity = s.ringbuf.GetCapacity();
  const int buffered = s.ringbuf.GetBufferedSize();
  if (buffered + len > capacity && m_oLogCounts.pushOverflow.Due()) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[Warning] Ringbuf Is not large,may be drop some data,bufCapacity = %d,bufferdSize = "
             "%d,pushsize = %d\n",
             capacity, buffered, len);
  }
  // More than the whole ring cannot be kept: nothing is written and the host hears of it.
  if (s.ringbuf.WriteBufferWithFlush(buf, len) < 0) return -1;
  s.nPushedBytes += static_cast<uint32_t>(len);
  return 0;
}

int CPYXODataObserver::SetexternPushVolume(int src, float gain) {
  if (!CheckSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (!s.pPushVolume) s.pPushVolume.reset(new (std::nothrow) float(1.0f));
  if (s.pPushVolume) *s.pPushVolume = gain;
  return 0;
}

}  // namespace PX
