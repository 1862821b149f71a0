// room_envelope.h: the rules of the room command head that every sender and reader shares.
// Threads: plain functions over messages owned by the caller.
//
// AccessHead.signature is the room's credential: nothing here (or anywhere) writes a head to the
// log; callers log seq, subcmd and result only.
#pragma once

#include <cstdint>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace nskyz {
namespace im {
namespace groupvideo {
namespace access {

constexpr uint32_t kAccessHeadType = 1;     // GroupVideoHead.head_type: an access head follows
constexpr uint32_t kThisTerminalType = 12;  // AccessHead.terminal_type of this platform
constexpr uint32_t kSignalTransferSubCmd = 0x199;
constexpr uint32_t kSignalTransferReplySubCmd = 0x200;

// The command of the reply to `requestSubCmd`: the request's plus 1, except 0x199 -> 0x200.
uint32_t ReplySubCmd(uint32_t requestSubCmd);

// Whether a received head may be used: head_type present and 1, an access head present, and in
// it seq and subcmd present.
bool IsHeadAccepted(const GroupVideoHead& head);

}  // namespace access
}  // namespace groupvideo
}  // namespace im
}  // namespace nskyz
