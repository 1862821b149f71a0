// room_stat_param.h: nskyz::av::RoomStatParam, the room statistics block the room client shows and
// reports. The room logic writes its transport figures as of the last heartbeat (the fields below
// up to the three entry lists); the room client adds its own (the decode parameters and whatever
// it keeps beside them).
// Threads: a plain value; the room logic writes it on its worker task and copies it out under its
// report lock.
#pragma once

#include <cstdint>
#include <vector>

namespace nskyz {
namespace av {

// One direction of the transport as of the last heartbeat.
struct RoomStatDirection {
  uint16_t loss_rate = 0;      // 1/10000
  uint16_t loss_rate_udt = 0;  // 1/10000, as the reliable-UDP layer measured it
  uint32_t packet_rate = 0;    // packets per second
};

// Fifteen of the twenty figures of one encoder entry of the heartbeat record.
struct RoomStatAudioStream {
  static constexpr int kFields = 15;
  uint32_t values[kFields] = {};
};

// One decoder entry of the heartbeat record: the member and eight of its figures.
struct RoomStatStream {
  static constexpr int kFields = 8;
  uint64_t tinyId = 0;
  uint32_t values[kFields] = {};
};

struct RoomStatLoss {
  float lossRate = 0.0f;  // 1 - received / expected
  uint32_t value1 = 0;
  uint32_t value2 = 0;
};

// The room client's decode figures of one member; the room logic neither writes nor reads them.
struct AudioDecodeParam {
  uint64_t tinyId = 0;
  uint32_t values[8] = {};
};

struct RoomStatParam {
  uint64_t tick_count_begin = 0;  // ms, the heartbeat period
  uint64_t tick_count_end = 0;
  uint16_t exe_cpu_rate = 0;  // 1/10000
  uint16_t sys_cpu_rate = 0;
  uint32_t kbps_send = 0;
  RoomStatDirection send;
  uint16_t send_loss_rate2 = 0;  // the server's second upstream loss figure
  uint32_t kbps_recv = 0;
  RoomStatDirection recv;
  uint32_t udt_unsend = 0;
  uint32_t interfaceIP = 0;  // the room server in use
  uint16_t interfacePort = 0;
  uint32_t clientIP = 0;
  uint8_t isTcp = 0;
  uint8_t isOc = 0;
  uint16_t jitter = 0;
  uint32_t RTT = 0;  // ms
  uint8_t UDTEnable = 0;
  std::vector<RoomStatAudioStream> audioStreams;
  std::vector<RoomStatStream> streams;
  std::vector<RoomStatLoss> losses;  // one per entry of streams
  std::vector<AudioDecodeParam> decodeParams;
};

}  // namespace av
}  // namespace nskyz
