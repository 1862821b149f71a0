// dwk_sdk_util.h: two small helpers the room layer shares: the link type of the ability option
// taken from the room logic's current server entry, and the data directory the session hands to
// the media engine (the log directory).
// Threads: plain functions; FillLinkType writes the caller's option.
#pragma once

#include "foundation/str/strutf16.h"
#include "signalling/ability/dwk_ability_option.h"
#include "signalling/roomstate/i_core_room_logic.h"

namespace Util {
namespace DWKSDK {

// Copies the TCP flag of the room logic's current server entry into the option's bTCP; false, and
// the option unchanged, for a null argument or when the room logic has no entry.
bool FillLinkType(IDWKRoomLogic* roomLogic, tagDWKAbilityOption* option);

// The log writer's log directory as UTF-16 (empty when it has none).
nskyz::av::xp::strutf16 GetDataDirectory();

}  // namespace DWKSDK
}  // namespace Util
