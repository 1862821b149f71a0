// Room-object operations whose room features (black lists, server audio routes and chorus) are not
// part of this build: each logs and answers 65536 (unknown error).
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

int AVRoomMultiImpl::AddAudioBlackList(const std::string&) { return Unavailable("AddAudioBlackList"); }
int AVRoomMultiImpl::RemoveAudioBlackList(const std::string&) { return Unavailable("RemoveAudioBlackList"); }
int AVRoomMultiImpl::IsOpenIdInAudioBlackList(const std::string&) { return Unavailable("IsOpenIdInAudioBlackList"); }


int AVRoomMultiImpl::SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE, std::list<std::string>&,
                                         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE, std::list<std::string>&, int) {
  return Unavailable("SetServerAudioRoute");
}
int AVRoomMultiImpl::GetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE&, std::list<std::string>&,
                                         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE&, std::list<std::string>&) {
  return Unavailable("GetServerAudioRoute");
}

int AVRoomMultiImpl::StartChorus(const std::string&) { return Unavailable("StartChorus"); }
int AVRoomMultiImpl::StopChorus() { return Unavailable("StopChorus"); }
int AVRoomMultiImpl::StartChorusVocalAccompaniment(const std::string&) {
  return Unavailable("StartChorusVocalAccompaniment");
}
int AVRoomMultiImpl::StopChorusVocalAccompaniment() { return Unavailable("StopChorusVocalAccompaniment"); }
int AVRoomMultiImpl::CheckAcceptChorus(const std::string&) { return Unavailable("CheckAcceptChorus"); }

}  // namespace av
}  // namespace nskyz
