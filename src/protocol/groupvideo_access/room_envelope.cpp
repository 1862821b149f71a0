#include "protocol/groupvideo_access/room_envelope.h"

namespace nskyz {
namespace im {
namespace groupvideo {
namespace access {

uint32_t ReplySubCmd(uint32_t requestSubCmd) {
  return requestSubCmd == kSignalTransferSubCmd ? kSignalTransferReplySubCmd : requestSubCmd + 1;
}

bool IsHeadAccepted(const GroupVideoHead& head) {
  if (!head.has_head_type() || head.head_type() != kAccessHeadType || !head.has_access_head()) return false;
  const AccessHead& access = head.access_head();
  return access.has_seq() && access.has_subcmd();
}

}  // namespace access
}  // namespace groupvideo
}  // namespace im
}  // namespace nskyz
