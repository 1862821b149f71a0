// av_room_types.h: the room client's result codes and texts, and the small types its interfaces
// share with the host side (server audio route kinds, the peer-data delivery flag).
// Threads: constants and plain types only.
#pragma once

#include <cstdint>

#include "foundation/result/av_result_codes.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "signalling/records/kyz_c2c_data.h"

namespace nskyz {
namespace av {

constexpr const char* AV_ERR_INFO_ROVKT_DECODE_FAIL = "Connect decode fail";
constexpr const char* AV_ERR_ROOM_NOT_EXIST_INFO = "room not exist";

// Server audio route kinds, 1 to 4: 1 and 2 apply to every member, 3 and 4 to the listed members
// (1 to 10 open ids).
enum IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE : int32_t {};
enum IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE : int32_t {};

}  // namespace av
}  // namespace nskyz

// The custom stream frame handed to the host's callback; defined with the room's media path.
struct _tag_KYZCustomStreamFrame;
