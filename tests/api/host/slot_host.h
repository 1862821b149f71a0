// slot_host.h: a game host compiled against the public header alone (its include path is include/
// and nothing else), calling the context by slot number through a table of its own and reading the
// records' layouts as the host's compiler lays them out.
#pragma once

#include <cstddef>
#include <string>

class IZKWContext;
class IZKWRoom;

namespace slothost {

// The context of the process, obtained with the header's own version text.
IZKWContext* GetContext();
int CallPoll(IZKWContext* context);
const char* CallGetSDKVersion(IZKWContext* context);
IZKWRoom* CallGetRoom(IZKWContext* context);
// The first slot after the context's own 39: the room delegate's enter completion.
void CallOnEnterRoomComplete(IZKWContext* context, int result, const std::string& message);

// A pose tracker made through the context's last slot, its render engine set by slot number and
// the object ended through its own Destroy slot; the engine's answer.
int CallPoseTrackerSetRenderEngine(IZKWContext* context, const char* engine);

struct Layouts {
  size_t audioFrameSize, audioFrameLength, audioFrameSampleRate, audioFrameChannels, audioFrameTimeStamp,
      audioFrameBits;
  size_t deviceInfoSize, deviceInfoName;
  size_t streamFrameSize, streamFrameData, streamFrameLength, streamFrameTimeStamp;
};
Layouts HostLayouts();

}  // namespace slothost
