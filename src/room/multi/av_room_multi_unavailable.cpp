// Room-object operations whose room features (connection checks, room switch and chorus) are not
// part of this build: each logs and answers 65536 (unknown error), or nothing.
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

int AVRoomMultiImpl::StartChorus(const std::string&) { return Unavailable("StartChorus"); }
int AVRoomMultiImpl::StopChorus() { return Unavailable("StopChorus"); }
int AVRoomMultiImpl::StartChorusVocalAccompaniment(const std::string&) {
  return Unavailable("StartChorusVocalAccompaniment");
}
int AVRoomMultiImpl::StopChorusVocalAccompaniment() { return Unavailable("StopChorusVocalAccompaniment"); }
int AVRoomMultiImpl::CheckAcceptChorus(const std::string&) { return Unavailable("CheckAcceptChorus"); }
// Without the chorus no partner is ever set and its route results have no one to go to.
bool AVRoomMultiImpl::IsChorusUnderWay() const { return false; }
void AVRoomMultiImpl::OnChorusAudioRouteEvent(int subType, int errCode, const std::string&) {
  KYZ_LOGE("chorus route result %d (%d) without a chorus", subType, errCode);
}

}  // namespace av
}  // namespace nskyz
