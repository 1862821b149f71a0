#include "enginegraph/device_switch.h"

#include "engine/observer/pyxo_data_observer.h"
#include "enginegraph/engine_lock.h"
#include "engineos/pyxo_log.h"

namespace PX {

int LogDeviceCall(const char* control, const char* call, int r) {
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s -- m_pTopo->%s return error [%s]\n", control, call, FWEngErrStr(r));
  }
  return r;
}

int SwitchDeviceAroundRestart(CFWTopo* topo, int index, bool capture) {
  const char* control = capture ? "CMicCtrl" : "CSpkCtrl";
  CSysAutoLock hold(&g_lockEngine);
  if (!topo) return kFWErrNullPointer;
  const bool started = topo->IsStarted();
  const bool mic = topo->IsMicEnabled();
  const bool speaker = topo->IsSpeakerEnabled();
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  const bool paused = observer && observer->IsEnginePause();
  if (capture) {
    PYXO_LOG(PYXO_LOG_INFO, "CMicCtrl, %s,nDevIdx = %d\n", "SelectDevice", index);
    PYXO_LOG(PYXO_LOG_INFO, "bStarted = %s bMicEnable = %s bSpkEnable = %s\n", OnOffCapitalized(started),
             OnOffCapitalized(mic), OnOffCapitalized(speaker));
  } else {
    PYXO_LOG(PYXO_LOG_INFO, "CSpkCtrl, %s\n", "SelectDevice");
  }
  if (started) {
    const int r = topo->Stop();
    if (r != 0)
      PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->Stop() return error [%s]\n", FWEngErrStr(r));
  }
  int r = capture ? topo->SelCapDev(index) : topo->SelOutDev(index);
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_ERROR,
             capture ? "[ERROR] Engine -- m_pTopo->SelCapDev(nDevIdx) return error [%s]\n"
                     : "[ERROR] Engine -- m_pTopo->SelOutDev(nDevIdx) return error [%s]\n",
             FWEngErrStr(r));
  }
  if (started) {
    const int s = topo->Start();
    if (s != 0)
      PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->Start() return error [%s]\n", FWEngErrStr(s));
    r |= s;
    if (paused) topo->_PauseEngine();
  }
  r |= topo->EnableMic(mic);
  r |= topo->EnableSpeaker(speaker);
  PYXO_LOG(PYXO_LOG_INFO, "%s, %s OK\n", control, "SelectDevice");
  return r;
}

}  // namespace PX
