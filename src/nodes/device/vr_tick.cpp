#include "nodes/device/vr_tick.h"

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/device/audio_unit_generic_impl.h"

CVRTick::~CVRTick() { Stop(); }

int CVRTick::SysThreadProc() {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  while (!m_bStop.load()) {
    stat->SetRouteChangeRecvNetStream(true);
    m_oSem.Acquire(kWaitMs);
  }
  return 0;
}

int CVRTick::Start() {
  Stop();
  if (m_bStop.load()) {
    m_bStop = false;
    if (SysThread_Create(nullptr, nullptr) != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][CVRTick] the tick thread cannot start\n");
      m_bStop = true;
      return 0;
    }
    SysThread_RaisePriority();
  }
  return 0;
}

int CVRTick::Stop() {
  m_oSem.Release();
  if (!m_bStop.load()) {
    m_bStop = true;
    m_oSem.Release();
    SysThread_WaitForExit();
  }
  return 0;
}

void CVRTick::RegisterCallbackContext(int flow, AudioUnitCallbackDelegate* delegate) {
  PX::CSysAutoLock hold(&m_oDelegateLock);
  if (flow == PyxoAudioUnitDataFlowCapture) {
    m_pCapDelegate = delegate;
  } else if (flow == PyxoAudioUnitDataFlowRender) {
    m_pRndDelegate = delegate;
  }
}

void CVRTick::WithdrawCallbackContext(int flow, AudioUnitCallbackDelegate* delegate) {
  PX::CSysAutoLock hold(&m_oDelegateLock);
  if (flow == PyxoAudioUnitDataFlowCapture && m_pCapDelegate == delegate) m_pCapDelegate = nullptr;
  if (flow == PyxoAudioUnitDataFlowRender && m_pRndDelegate == delegate) m_pRndDelegate = nullptr;
}

int CVRTick::ExternalFillCapBuffer(unsigned char* buffer, int length, int sampleRate, int channels,
                                   int /*reserved*/) {
  return External(true, buffer, length, sampleRate, channels);
}

int CVRTick::ExternalPullRndBuffer(unsigned char* buffer, int length, int sampleRate, int channels,
                                   int /*reserved*/) {
  return External(false, buffer, length, sampleRate, channels);
}

int CVRTick::External(bool capture, unsigned char* buffer, int length, int sampleRate, int channels) {
  PX::CSysAutoLock hold(&m_oDelegateLock);
  AudioUnitCallbackDelegate* delegate = capture ? m_pCapDelegate : m_pRndDelegate;
  if (!delegate) return 0;
  const int rate = capture ? m_pUnit->GetCapSr() : m_pUnit->GetRndSr();
  const int ch = capture ? m_pUnit->GetCapCh() : m_pUnit->GetRndCh();
  if (sampleRate != rate || channels != ch) {
    if (capture) {
      PYXO_LOG(
          PYXO_LOG_INFO,
          "[Error]Fill Sample or channel is Not match,ExternalsampleRate = %d, CapSr = %d,Externalch = %d, "
          "CapCh = %d,filllen = %d\n",
          sampleRate, rate, channels, ch, length);
    } else {
      PYXO_LOG(
          PYXO_LOG_INFO,
          "[Error]Pull Sample or channel is Not match,ExternalsampleRate = %d, RndSr = %d,Externalch = %d, "
          "RndCh = %d,pulllen = %d\n",
          sampleRate, rate, channels, ch, length);
    }
    return -1;
  }
  if (!buffer || length < 0) return -1;
  AudioBufferList list;
  list.bufferCount = 1;
  list.buffers[0] = {1, static_cast<uint32_t>(length), buffer};
  delegate->AUCallbackHandler(nullptr, nullptr, capture ? kAudioUnitBusInput : kAudioUnitBusOutput,
                              static_cast<uint32_t>(length), &list, false);
  return 0;
}
