// The room object's part of the room-operator messages: received ones go to the process's manager.
#include "room/multi/av_room_multi_impl.h"
#include "room/multi/av_room_operator_manager.h"

namespace nskyz {
namespace av {

void AVRoomMultiImpl::HandleRoomManagerData(KYZ_C2CDATA& data, Json::Value& message) {
  IMManager::GetInstance()->OnRecC2CMessage(data, message);
}

}  // namespace av
}  // namespace nskyz
