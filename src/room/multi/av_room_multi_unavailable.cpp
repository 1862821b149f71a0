// Room-object operations whose room features (connection checks, room switch) are not part of this
// build: each logs and answers 65536 (unknown error), or nothing.
#include "foundation/log/log_writer.h"
#include "room/multi/av_room_multi_impl.h"

namespace nskyz {
namespace av {

namespace {
int Unavailable(const char* name) {
  KYZ_LOGE("%s is not available in this build", name);
  return AV_ERR_UNKNOWN;
}
}  // namespace

void AVRoomMultiImpl::EnsureDC(bool) { Unavailable("EnsureDC"); }
int AVRoomMultiImpl::SwitchRoom(const char*, const char*, int, bool) { return Unavailable("SwitchRoom"); }

}  // namespace av
}  // namespace nskyz
