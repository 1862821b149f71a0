// dwk_room_stat.h: tagDWKRoomStat, the room logic's transport snapshot as of its last heartbeat
// (rates, losses, round-trip time, reliable-UDP figures, the server in use), copied out whole.
// Threads: a plain value; the room logic fills and copies it under its transport lock.
#pragma once

#include <cstdint>

#include "signalling/records/room_svr_info.h"

struct tagDWKRoomStat {
  uint32_t m_sendKbps = 0;
  uint32_t m_sendPktRate = 0;
  uint32_t m_totalSendKbps = 0;  // of the reliable-UDP layer
  uint32_t m_totalSendPktRate = 0;
  uint16_t m_sendLossRate = 0;  // 1/10000
  uint16_t m_sendLossRate2 = 0;
  uint32_t m_recvKbps = 0;
  uint32_t m_recvPktRate = 0;
  uint16_t m_recvLossRate = 0;  // 1/10000
  uint16_t m_recvJitter = 0;
  uint16_t m_exeCpuRate = 0;  // 1/10000
  uint16_t m_sysCpuRate = 0;
  uint32_t m_rtt = 0;  // ms
  uint8_t m_udtSendOn = 0;
  uint8_t m_udtRecvOn = 0;
  uint16_t m_udtSendLoss = 0;
  uint16_t m_udtSendLoss4 = 0;
  uint16_t m_udtRecvLoss = 0;
  uint16_t m_udtRecvLoss4 = 0;
  uint32_t m_udtUnsentData = 0;
  uint32_t m_udtCwnd = 0;
  uint32_t m_chnLossAudio = 0;  // two 16-bit loss figures per word
  uint32_t m_chnLossVideo = 0;
  tagRoomSvrInfo m_server;         // the server in use
  uint32_t m_clientIp = 0;         // this client's address as the processor last learned it
  uint8_t m_bAccType1 = 0;         // the account type is 1
  uint8_t m_bServerUdtEnable = 0;  // the server's last quality push switched reliable UDP on
};
