// av_room_multi_info_impl.h: the one implementation of AVRoomMultiInfo.
// Threads: as AVRoomMultiInfo (main thread, no lock).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "room/info/av_room_multi_info.h"

namespace nskyz {
namespace av {

// Plain storage behind the AVRoomMultiInfo interface: the constructor takes the enter parameters,
// and the room object later writes in what entering and leaving bring. The destructor is
// protected, so holders release their reference instead of deleting the record.
class AVRoomMultiInfoImpl : public AVRoomMultiInfo {
 public:
  explicit AVRoomMultiInfoImpl(const AVCoreRoomMulti::EnterParam& param);

  uint32_t GetBussType() override { return m_bussType; }
  uint32_t GetRelationType() override { return m_relationType; }
  std::string GetRelationId() override { return m_relationId; }
  void SetRelationId(const std::string& relationId) override { m_relationId = relationId; }
  uint64_t GetAuthBits() override { return m_authBits; }
  // Points into this object, as the room key and server list getters do: never null, good only
  // while the record lives, and a later setter call changes what the pointer shows.
  const std::string* GetAuthBuffer() override { return &m_authBuffer; }
  int32_t GetRoomType() override { return m_roomType; }
  void SetRoomType(int32_t roomType) override { m_roomType = roomType; }
  uint32_t GetRoomId() override { return m_roomId; }
  void SetRoomId(uint32_t roomId) override { m_roomId = roomId; }
  const tag_bi_buf* GetRoomKey() override { return &m_roomKey; }
  void SetRoomKey(const tag_bi_buf* key) override;
  const std::vector<RoomServerInfo>* GetServerInfoList() override { return &m_servers; }
  void SetServerInfoList(RoomServerInfo* list, uint32_t count) override;
  uint32_t GetEnterRoomTime() override { return m_enterRoomTime; }
  void SetEnterRoomTime(uint32_t seconds) override { m_enterRoomTime = seconds; }
  uint32_t GetExitRoomTime() override { return m_exitRoomTime; }
  void SetExitRoomTime(uint32_t seconds) override { m_exitRoomTime = seconds; }
  bool IsConnected() override { return m_connected; }
  void SetIsConnected(bool connected) override { m_connected = connected; }
  uint32_t GetConnectErrorCode() override { return m_connectErrorCode; }
  void SetConnectErrorCode(uint32_t code) override { m_connectErrorCode = code; }
  uint32_t GetExitResult() override { return m_exitResult; }
  void SetExitResult(uint32_t result) override { m_exitResult = result; }
  void SetAuthBits(uint64_t authBits) override { m_authBits = authBits; }
  void SetAuthBuffer(const std::string& authBuffer) override { m_authBuffer = authBuffer; }
  bool IsForceUseRawHttp() override { return m_forceRawHttp; }

 protected:
  ~AVRoomMultiInfoImpl() override = default;

 private:
  std::string m_relationId;
  uint64_t m_authBits;
  std::string m_authBuffer;
  int32_t m_roomType;
  // These three are const: fixed by the constructor for the life of the record, which is why they
  // have no setters and the class cannot be assigned.
  const uint32_t m_bussType;
  const uint32_t m_relationType;
  const bool m_forceRawHttp;
  uint32_t m_roomId = 0;
  tag_bi_buf m_roomKey;
  std::vector<RoomServerInfo> m_servers;
  uint32_t m_enterRoomTime = 0;
  uint32_t m_exitRoomTime = 0;
  // Written by AVRoomMultiImpl::ExitRoom: 1 after a timeout, 2 after a refusal or overuse, 0
  // otherwise.
  uint32_t m_exitResult = 0;
  // Written with the enter reply: 0 connected, 3 refused or failed, 4 timed out.
  uint32_t m_connectErrorCode = 0;
  bool m_connected = false;
};

}  // namespace av
}  // namespace nskyz
