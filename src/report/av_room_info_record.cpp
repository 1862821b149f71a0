/*
 * Keeps two room records and a room-entered flag in one shared object, and logs a record handed to
 * it. Writers change the slot that m_front selects; a switch makes the other slot the front one,
 * so the former front stays readable as the back copy. Readers get copies made under m_lock, which
 * later writes don't touch.
 */
#include "report/av_room_info_record.h"

#include <arpa/inet.h>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

AVRoomInfoRecord* AVRoomInfoRecord::GetInstance() {
  static AVRoomInfoRecord* instance = new AVRoomInfoRecord();  // lives until unload
  return instance;
}

AVRoomInfoRecord::tagRoomInfo AVRoomInfoRecord::GetRoomInfo(bool front) {
  CXPLockGuard hold(m_lock);
  // With m_front at 1, the front copy is m_info[1] and the back copy is m_info[0].
  return m_info[front ? m_front : 1u - m_front];
}

void AVRoomInfoRecord::SetRoomInfo(tagRoomInfo info) {
  CXPLockGuard hold(m_lock);
  m_info[m_front] = std::move(info);
}

void AVRoomInfoRecord::ResetRoomInfo() {
  CXPLockGuard hold(m_lock);
  m_info[m_front] = tagRoomInfo();
}

void AVRoomInfoRecord::SwitchFrontRoomInfo(bool reset) {
  {
    CXPLockGuard hold(m_lock);
    m_front = m_front == 0 ? 1 : 0;
  }
  KYZ_LOGE("AVNODERECORD SwitchFrontRoomInfo. %d.", reset ? 1 : 0);
  // The block above has released m_lock by now, as ResetRoomInfo takes it itself. Only the new
  // front slot is cleared.
  if (reset) ResetRoomInfo();
}

bool AVRoomInfoRecord::IsRoomIn() {
  CXPLockGuard hold(m_lock);
  return m_roomIn;
}

void AVRoomInfoRecord::SetRoomState(bool inRoom) {
  CXPLockGuard hold(m_lock);
  m_roomIn = inRoom;
}

void AVRoomInfoRecord::PrintRoomInfo(tagRoomInfo& info, std::string prefix) {
  in_addr address{};
  // The value goes in unconverted, so client_ip must already be in network byte order: its first
  // byte in memory is the first number printed.
  address.s_addr = info.client_ip;
  char dotted[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
  KYZ_LOGE_ROUTINE(
      "ReportRoomInfo: %s RoomInfo. relation_type = %d, app_room_id = %d, ex_sdk_room_id = %llu, "
      "video_recv_mode = %d, semi_arcv_id_cnt = %d, semi_arcv_id_list = %s, apn = %s, ap_type = %d, "
      "client_ip = %d(%s), client_port = %d.",
      prefix.c_str(), info.relation_type, info.app_room_id, info.ex_sdk_room_id, info.video_recv_mode,
      info.semi_arcv_id_cnt, info.semi_arcv_id_list.c_str(), info.apn.c_str(), info.ap_type, info.client_ip,
      dotted, info.client_port);
  KYZ_LOGE_ROUTINE("ReportRoomInfo: %s RoomInfo. int_svr_ip_cnt = %d, int_svr_conn_info = %s.",
                   prefix.c_str(), info.int_svr_ip_cnt, info.int_svr_conn_info.c_str());
  KYZ_LOGE_ROUTINE(
      "ReportRoomInfo: %s RoomInfo. acc_type = %d, connect_res = %d, connect_type = %d, "
      "failed_tcp_connect_cnt = %d, failed_udp_connect_cnt = %d, is_enable_udt = %d, endpoint_cnt = %d.",
      prefix.c_str(), info.acc_type, info.connect_res, info.connect_type, info.failed_tcp_connect_cnt,
      info.failed_udp_connect_cnt, info.is_enable_udt, info.endpoint_cnt);
}

}  // namespace av
}  // namespace nskyz
