// av_room_info_record.h: the room-info record: the current room and its connection, kept as a front
// and a back copy like the room paths of the node timing store, and whether a room is entered.
// Threads: any; m_lock guards every field.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class AVRoomInfoRecord {
 public:
  struct tagRoomInfo {
    uint32_t relation_type = 0;
    uint32_t app_room_id = 0;
    unsigned long long ex_sdk_room_id = 0;
    uint32_t video_recv_mode = 0;
    uint32_t semi_arcv_id_cnt = 0;
    std::string semi_arcv_id_list;
    std::string apn;
    uint32_t ap_type = 0;
    uint32_t client_ip = 0;  // IPv4 address as the room network reports it
    uint32_t client_port = 0;
    uint32_t int_svr_ip_cnt = 0;
    std::string int_svr_conn_info;  // one "%s,%d,%d,%d;" group per room server
    uint32_t acc_type = 0;
    uint32_t connect_res = 0;
    uint32_t connect_type = 0;
    uint32_t failed_tcp_connect_cnt = 0;
    uint32_t failed_udp_connect_cnt = 0;
    uint32_t is_enable_udt = 0;
    uint32_t endpoint_cnt = 0;
  };

  // Created on first use, never destroyed.
  static AVRoomInfoRecord* GetInstance();

  tagRoomInfo GetRoomInfo(bool front);
  tagRoomInfo GetRoomInfo() { return GetRoomInfo(true); }
  // Both act on the front copy.
  void SetRoomInfo(tagRoomInfo info);
  void ResetRoomInfo();
  // Swaps front and back; with reset the new front copy starts from its default.
  void SwitchFrontRoomInfo(bool reset);
  bool IsRoomIn();
  void SetRoomState(bool inRoom);
  // Logs the given record in three lines.
  static void PrintRoomInfo(tagRoomInfo& info, std::string prefix);

 private:
  AVRoomInfoRecord() = default;

  CXPLock m_lock;  // guards the fields below
  tagRoomInfo m_info[2];
  unsigned int m_front = 0;
  bool m_roomIn = false;
};

}  // namespace av
}  // namespace nskyz
