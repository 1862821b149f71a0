// av_context_services.h: what the engine side of the session needs of the core context: the text
// of an advanced parameter set through the context, and the room events it carries to the host on
// its main thread. The core context implements it and installs itself; until then parameters read
// as unset and events are dropped with a log line.
// Threads: any thread may read the installed services; install them before the engine holder is
// used and keep them alive while they are installed.
#pragma once

#include <string>

namespace nskyz {
namespace av {

class IAVContextServices {
 public:
  // The text of an advanced parameter, empty when never set (callers convert with atoi).
  virtual std::string GetParameter(const std::string& key) = 0;
  virtual std::string GetParameterStorage(const std::string& key) = 0;
  // A room event for the host (2001 system audio hook on or driver installation result, 2002 hook
  // off), queued to the main thread by the context.
  virtual void OnRoomEvent(int eventId, int code, void* data) = 0;

 protected:
  virtual ~IAVContextServices() = default;
};

// Null removes them.
void SetAVContextServices(IAVContextServices* services);
IAVContextServices* GetAVContextServices();

// The helpers every caller uses: an unset parameter without services, an event logged and dropped.
std::string GetContextParameter(const std::string& key);
std::string GetContextParameterStorage(const std::string& key);
void PostContextRoomEvent(int eventId, int code);

}  // namespace av
}  // namespace nskyz
