// The room object's audio black list and server audio routes, and the audio logic it lends the
// audio control.
#include "foundation/log/log_writer.h"
#include "room/multi/av_room_multi_impl.h"

namespace nskyz {
namespace av {

bool AVRoomMultiImpl::QueryCoreAudioLogic(AVScopePtr<ICoreAudioLogic>& out) const {
  out.reset();
  AVScopePtr<CDWKSession> s;
  ICoreAudioLogic* raw = nullptr;
  if (!Session(s) || !s->QueryCoreAudioLogic(&raw)) return false;
  out.Attach(raw);
  return true;
}

}  // namespace av
}  // namespace nskyz
