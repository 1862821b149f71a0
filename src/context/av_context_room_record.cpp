// The room description of the node report, stored at the enter completion and when a room is being
// left, so that every report says which room and which servers it is about.
#include "context/av_context_room_record.h"

#include <cstdio>

#include "context/av_context_impl.h"
#include "context/av_context_nodes.h"
#include "context/av_context_session.h"
#include "foundation/context/av_util.h"
#include "foundation/net/xpnet.h"
#include "platform/sysinfo/client_info.h"
#include "report/av_room_info_record.h"
#include "signalling/network/multi_room_network_impl.h"

namespace nskyz {
namespace av {

namespace {

// The connection result and type: 0 while nothing was tried, else 1 connected and 2 not, 1 over TCP
// and 2 over UDP.
constexpr uint32_t kConnNotTried = 0;
constexpr uint32_t kConnected = 1;
constexpr uint32_t kNotConnected = 2;
constexpr uint32_t kConnOverTcp = 1;
constexpr uint32_t kConnOverUdp = 2;

}  // namespace

uint32_t AppRoomIdOf(const std::string& relationId) {
  constexpr uint64_t kMax = 0xFFFFFFFFull;
  uint64_t value = 0;
  bool digits = !relationId.empty();
  for (const char c : relationId) {
    if (c < '0' || c > '9' || (value = value * 10 + static_cast<uint64_t>(c - '0')) > kMax) {
      digits = false;
      break;
    }
  }
  return digits ? static_cast<uint32_t>(value) : util::calc_string_hash(relationId);
}

std::string ServerConnInfoText(const std::vector<RoomServerInfo>& servers) {
  std::string text;
  for (const RoomServerInfo& server : servers) {
    char address[kXpnetIPv4TextMax] = {0};
    xpnet_iptostr(server.ip, address, sizeof address);
    char group[kXpnetIPv4TextMax + 32];
    std::snprintf(group, sizeof group, "%s,%d,%d,%d;", address, static_cast<int>(server.port),
                  static_cast<int>(server.isTcp), static_cast<int>(server.isOc));
    text += group;
  }
  return text;
}

void AVContextImpl::SetNodeRecordRoomInfo() {
  AVRoomInfoRecord::tagRoomInfo info;
  AVScopePtr<AVRoomMultiInfo> room;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    room = m_roomInfo;
  }
  if (room) {
    info.relation_type = room->GetRelationType();
    info.app_room_id = AppRoomIdOf(room->GetRelationId());
    if (const std::vector<RoomServerInfo>* servers = room->GetServerInfoList()) {
      info.int_svr_ip_cnt = static_cast<uint32_t>(servers->size());
      info.int_svr_conn_info = ServerConnInfoText(*servers);
    }
  }
  const ClientInfo::NetworkInfo network = ClientInfo::GetInstance()->getNetworkInfo();
  info.apn = network.name;
  info.ap_type = static_cast<uint32_t>(network.type);
  uint32_t clientIp = 0;
  uint16_t clientPort = 0;
  multi::room::NetworkImpl::GetClientConnInfo(clientIp, clientPort);
  info.client_ip = clientIp;
  info.client_port = clientPort;
  bool connected = false, overTcp = false;
  uint8_t failedTcp = 0, failedUdp = 0;
  multi::room::NetworkImpl::GetConnRes(connected, overTcp, failedTcp, failedUdp);
  if (connected || failedTcp != 0 || failedUdp != 0) {
    info.connect_res = connected ? kConnected : kNotConnected;
    info.connect_type = overTcp ? kConnOverTcp : kConnOverUdp;
  } else {
    info.connect_res = info.connect_type = kConnNotTried;
  }
  info.failed_tcp_connect_cnt = failedTcp;
  info.failed_udp_connect_cnt = failedUdp;
  SessionRoomFigures figures;
  if (AVScopePtr<IDWKSession> session = SessionRef()) GetSessionRoomFigures(session.get(), &figures);
  info.ex_sdk_room_id = figures.exSdkRoomId;
  info.acc_type = figures.accType;
  info.is_enable_udt = figures.udtEnabled ? 1 : 0;
  // The room object counts its members only while its room logic is in the room.
  AVCoreRoomMulti* roomObject = nullptr;
  if (figures.inRoom && GetAVCoreRoomMulti(&roomObject)) {
    const int endpoints = roomObject->GetEndpointCount();
    info.endpoint_cnt = endpoints > 0 ? static_cast<uint32_t>(endpoints) : 0;
    roomObject->Release();
  }
  ResetRoomInfoRecord();
  SetRoomInfoRecord(info);
}

}  // namespace av
}  // namespace nskyz
