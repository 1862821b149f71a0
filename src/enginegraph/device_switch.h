// device_switch.h: device selection for the speaker and microphone controls: a running graph is
// stopped around the change and started again, a paused engine paused again, and the microphone and
// speaker switches restored.
// Threads: any client thread; the whole switch runs under the engine lock.
#pragma once

#include "enginegraph/fw_topo.h"

namespace PX {

// Selects output (capture false) or input device index on the graph; kFWErrNullPointer without a graph,
// otherwise the OR of the select (or restart) result and the two restore results.
int SwitchDeviceAroundRestart(CFWTopo* topo, int index, bool capture);

// The graph's answer r of call, logged for control ("CSpkCtrl", "CMicCtrl") when it fails.
int LogDeviceCall(const char* control, const char* call, int r);

// Clears info (only its first byte for the microphone's DescribeDevice) and lets fill write both
// texts with their limits; kFWErrNullPointer without a graph or info, the graph's code (logged) on failure.
template <class Fill>
int FillDeviceInfo(CFWTopo* topo, DEV_INFO_t* info, bool firstByteOnly, Fill fill);

}  // namespace PX

#include "enginegraph/fw_eng_err_str.h"
#include "engineos/pyxo_log.h"

#include <cstring>

namespace PX {

template <class Fill>
int FillDeviceInfo(CFWTopo* topo, DEV_INFO_t* info, bool firstByteOnly, Fill fill) {
  if (!topo || !info) return kFWErrNullPointer;
  if (firstByteOnly) {
    info->szName[0] = '\0';
  } else {
    memset(info, 0, sizeof(*info));
  }
  const int r = fill(info->szName, DEV_INFO_t::kTextBytes, info->szId, DEV_INFO_t::kTextBytes);
  if (r != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- device information return error [%s]\n", FWEngErrStr(r));
  return r;
}

}  // namespace PX
