// room_quality_bridge.h: the room logic's quality report (IRoomQualityReport) as the reporting
// subsystem keeps it: send, receive and room-entry values and the AV-sync figures land on the
// quality value board, the user states come from it, and each heartbeat's save of the room part
// goes to the node report sender. The context installs it once, with the reporting hook.
// Threads: called from the room logic's worker task and network task; the board and the sender
// guard themselves. Lives until unload.
#pragma once

namespace nskyz {
namespace av {

// Installs the bridge for every room logic of the process; later calls do nothing.
void InstallRoomQualityBridge();

}  // namespace av
}  // namespace nskyz
