/*
 * Keeps one process-wide record of the joined group and the server room id, each call taking
 * m_lock for itself. Two getters in a row can therefore straddle a change, such as InGroup true
 * followed by an empty GroupId.
 */
#include "context/room_operator_group.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

RoomOperatorGroup* RoomOperatorGroup::GetInstance() {
  static RoomOperatorGroup* instance = new RoomOperatorGroup();  // kept until unload
  return instance;
}

void RoomOperatorGroup::SetServerRoomID(uint32_t roomId) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_serverRoomId = roomId;
}

void RoomOperatorGroup::EnterGroup(const std::string& relationId) {
  std::lock_guard<std::mutex> guard(m_lock);
  KYZ_LOGI("EnterGroup roomId = %s", relationId.c_str());
  m_inGroup = true;
  m_groupId = relationId;
}

void RoomOperatorGroup::QuiteGroup() {
  std::lock_guard<std::mutex> guard(m_lock);
  KYZ_LOGI("QuiteGroup roomId = %s", m_groupId.c_str());
  m_inGroup = false;
  m_groupId.clear();
  // EnterGroup does not set this id, so it stays 0 until SetServerRoomID is called again.
  m_serverRoomId = 0;
}

bool RoomOperatorGroup::InGroup() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_inGroup;
}

std::string RoomOperatorGroup::GroupId() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_groupId;
}

uint32_t RoomOperatorGroup::ServerRoomID() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_serverRoomId;
}

}  // namespace av
}  // namespace nskyz
