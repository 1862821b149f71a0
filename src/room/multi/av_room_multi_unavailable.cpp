// Room-object operations whose room features (range and 3D voice, connection checks, black lists,
// server audio routes, room switch and sharing, custom data, peer data, chorus and quality tips)
// are not part of this build: each logs and answers 65536 (unknown error), or nothing.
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
void AVRoomMultiImpl::EnableTeam3DVoice(bool) { Unavailable("EnableTeam3DVoice"); }
int AVRoomMultiImpl::UpdateAudioRecvRange(int) { return Unavailable("UpdateAudioRecvRange"); }
int AVRoomMultiImpl::UpdateSpatializerRecvRange(int) { return Unavailable("UpdateSpatializerRecvRange"); }
int AVRoomMultiImpl::UpdateSelfPosition(int*, float*, float*, float*) { return Unavailable("UpdateSelfPosition"); }
int AVRoomMultiImpl::UpdateOtherPosition(uint64_t, int*) { return Unavailable("UpdateOtherPosition"); }
int AVRoomMultiImpl::AddAudioBlackList(const std::string&) { return Unavailable("AddAudioBlackList"); }
int AVRoomMultiImpl::RemoveAudioBlackList(const std::string&) { return Unavailable("RemoveAudioBlackList"); }
int AVRoomMultiImpl::IsOpenIdInAudioBlackList(const std::string&) { return Unavailable("IsOpenIdInAudioBlackList"); }
int AVRoomMultiImpl::AddSameTeamSpatializer(const std::string&) { return Unavailable("AddSameTeamSpatializer"); }
int AVRoomMultiImpl::RemoveSameTeamSpatializer(const std::string&) { return Unavailable("RemoveSameTeamSpatializer"); }
int AVRoomMultiImpl::AddSpatializerBlacklist(const std::string&) { return Unavailable("AddSpatializerBlacklist"); }
int AVRoomMultiImpl::RemoveSpatializerBlacklist(const std::string&) {
  return Unavailable("RemoveSpatializerBlacklist");
}
int AVRoomMultiImpl::ClearSpatializerBlacklist() { return Unavailable("ClearSpatializerBlacklist"); }
std::string AVRoomMultiImpl::GetQualityTips() {
  Unavailable("GetQualityTips");
  return std::string();
}
int AVRoomMultiImpl::GetQualityParam(RoomStatParam*) {
  Unavailable("GetQualityParam");
  return 0;
}
bool AVRoomMultiImpl::GetStatisticsParam(StatisticsParam&) {
  Unavailable("GetStatisticsParam");
  return false;
}
int AVRoomMultiImpl::StartRoomSharing(const char*, const char*, const char*, int) {
  return Unavailable("StartRoomSharing");
}
int AVRoomMultiImpl::StopRoomSharing() { return Unavailable("StopRoomSharing"); }
int AVRoomMultiImpl::SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE, std::list<std::string>&,
                                         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE, std::list<std::string>&, int) {
  return Unavailable("SetServerAudioRoute");
}
int AVRoomMultiImpl::GetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE&, std::list<std::string>&,
                                         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE&, std::list<std::string>&) {
  return Unavailable("GetServerAudioRoute");
}
int AVRoomMultiImpl::SwitchRoom(const char*, const char*, int, bool) { return Unavailable("SwitchRoom"); }
int AVRoomMultiImpl::SendCustomData(const char*, int, int) { return Unavailable("SendCustomData"); }
int AVRoomMultiImpl::SetCustomStreamDataCallback(CustomStreamDataCallback, void*) {
  return Unavailable("SetCustomStreamDataCallback");
}
int AVRoomMultiImpl::StopSendCustomData() { return Unavailable("StopSendCustomData"); }
int AVRoomMultiImpl::SendCustomStreamData(const char*, int) { return Unavailable("SendCustomStreamData"); }
int AVRoomMultiImpl::SendC2CData(int, KYZ_AV_C2C_DATA_FLAG, std::list<uint64_t>&, const std::string&) {
  return Unavailable("SendC2CData");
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
