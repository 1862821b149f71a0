// i_dwk_room_sharing_callback.h: IDWKRoomSharingCallback, the completion of the room sharing start
// (0x209) and stop (0x20B).
// Threads: called on the host's main thread; the reply is borrowed for the call and may be null.
#pragma once

#include "signalling/commands/dwk_reply_cmd_job_t.h"

using IDWKRoomSharingCallback = IDWKReplyCallbackT<0x209>;
