// dirude_room_delegate_table.h: the process-wide table of the ten C functions a C host registers
// with DIRUDE_AVContext_SetDelegate, read at the moment each room result or event is delivered.
// Threads: written and read on the host's main thread only, so it holds no lock.
#pragma once

#include "kyz/kyz_c_bridge.h"

struct DirudeRoomDelegateTable {
  DIRUDE_EnterRoomCompleteCallback enterRoomCompleteCallback;
  DIRUDE_ExitRoomCompleteCallback exitRoomCompleteCallback;
  DIRUDE_RoomDisconnectCallback roomDisconnectCallback;
  DIRUDE_EndpointsUpdateInfoCallback endpointsUpdateInfoCallback;
  DIRUDE_OnRoomEventCallback onRoomEvent;
  DIRUDE_DeviceStateChangedCallback onDeviceStateChangedEvent;
  DIRUDE_AudioEngineReadyCallback audioEngineReadyCallback;
  DIRUDE_RoomQualityCallback roomQualityCallback;
  DIRUDE_DisableAudioIssueCallback disableAudioIssueCallback;
  DIRUDE_OnEventCallback onEventCallback;
};

// All null at load; DIRUDE_AVContext_Destroy puts them back to null.
extern DirudeRoomDelegateTable g_RoomDelegate;
