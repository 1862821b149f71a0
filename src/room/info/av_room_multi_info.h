// av_room_multi_info.h: the information record of the room being entered: what the host gave for
// entering, what the core context adds, and what the application server and the room object learn
// later (numeric room id, room key, room servers, times, connection state). RoomServerInfo is one
// room server as the application server reports it.
// Threads: no lock of its own; its users (core context, application-server logic, room object) reach
// it on the host's main thread. Counted; the creator's reference is released with Release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/obj/av_object.h"
#include "room/av_core_room_multi.h"
#include "transport/binary/bi_buf.h"

namespace nskyz {
namespace av {

// Copied byte for byte.
struct RoomServerInfo {
  uint32_t ip = 0;  // network byte order, as inet_addr gives it
  uint16_t port = 0;
  uint8_t isTcp = 0;  // 1: reached by TCP
  uint8_t isOc = 0;   // passed through unchanged
};
static_assert(sizeof(RoomServerInfo) == 8, "RoomServerInfo is copied as 8 bytes");

class AVRoomMultiInfo : public AVObject {
 public:
  // A new record (one reference) in *out.
  static void CreateInstance(const AVCoreRoomMulti::EnterParam& param, AVRoomMultiInfo** out);

  // Plain reads and writes of one field each, in slot order. Business type, relation type and the
  // raw-HTTP switch keep their enter values for the record's life.
  virtual uint32_t GetBussType() = 0;
  virtual uint32_t GetRelationType() = 0;
  virtual std::string GetRelationId() = 0;
  virtual void SetRelationId(const std::string& relationId) = 0;
  virtual uint64_t GetAuthBits() = 0;
  virtual const std::string* GetAuthBuffer() = 0;
  virtual int32_t GetRoomType() = 0;
  virtual void SetRoomType(int32_t roomType) = 0;
  virtual uint32_t GetRoomId() = 0;
  virtual void SetRoomId(uint32_t roomId) = 0;
  virtual const tag_bi_buf* GetRoomKey() = 0;
  // Empties the key, then copies `key` when it is not null.
  virtual void SetRoomKey(const tag_bi_buf* key) = 0;
  virtual const std::vector<RoomServerInfo>* GetServerInfoList() = 0;
  // Replaces the list with `count` entries of `list`. The setting "FixAccServerIp" (a dotted IPv4
  // address, optionally ":" and a port of 1 to 65535) overrides the address, and the port when
  // given, of every entry, in the stored list and in `list` itself; a setting that is not of that
  // form overrides nothing and is logged.
  virtual void SetServerInfoList(RoomServerInfo* list, uint32_t count) = 0;
  virtual uint32_t GetEnterRoomTime() = 0;
  virtual void SetEnterRoomTime(uint32_t seconds) = 0;
  virtual uint32_t GetExitRoomTime() = 0;
  virtual void SetExitRoomTime(uint32_t seconds) = 0;
  virtual bool IsConnected() = 0;
  virtual void SetIsConnected(bool connected) = 0;
  virtual uint32_t GetConnectErrorCode() = 0;
  virtual void SetConnectErrorCode(uint32_t code) = 0;
  virtual uint32_t GetExitResult() = 0;
  virtual void SetExitResult(uint32_t result) = 0;
  virtual void SetAuthBits(uint64_t authBits) = 0;
  virtual void SetAuthBuffer(const std::string& authBuffer) = 0;
  virtual bool IsForceUseRawHttp() = 0;

 protected:
  ~AVRoomMultiInfo() override = default;
};

}  // namespace av
}  // namespace nskyz
