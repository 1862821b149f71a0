// av_result_codes.h: the library's result codes under their one name each: the codes the host sees
// (AV_ERR_*, the values of the public IZKW_ERROR_CODE where it has them) and the engine's codes with
// the high bit set. Sits below every other folder so that any file may name a code.
// Threads: constants only.
#pragma once

#include <cstdint>

#include "kyz/kyz_types.h"

namespace nskyz {
namespace av {

constexpr int32_t AV_OK = IZKW_OK;
constexpr int32_t AV_ERR_REPETITIVE_OPERATION = IZKW_ERR_REPETITIVE_OPERATION;  // 1001
constexpr int32_t AV_ERR_EXCLUSIVE_OPERATION = IZKW_ERR_EXCLUSIVE_OPERATION;    // 1002
constexpr int32_t AV_ERR_HAS_IN_THE_STATE = IZKW_ERR_HAS_IN_THE_STATE;          // 1003
constexpr int32_t AV_ERR_INVALID_ARGUMENT = IZKW_ERR_INVALID_ARGUMENT;          // 1004
constexpr int32_t AV_ERR_TIMEOUT = IZKW_ERR_TIMEOUT;                            // 1005
constexpr int32_t AV_ERR_NOT_IMPLEMENTED = 1006;  // also speech recognition outside its regions
constexpr int32_t AV_ERR_NOT_ON_MAIN_THREAD = IZKW_ERR_NOT_ON_MAIN_THREAD;  // 1007
constexpr int32_t AV_ERR_CONTEXT_NOT_START = IZKW_ERR_CONTEXT_NOT_START;    // 1101
constexpr int32_t AV_ERR_ROOM_NOT_EXIST = IZKW_ERR_ROOM_NOT_EXIST;          // 1201
constexpr int32_t AV_ERR_ROOM_LOGIC_NOT_EXIST = 1202;  // a room request with no room logic to take it
constexpr int32_t AV_ERR_DEVICE_NOT_EXIST = 1301;      // no device in the asked direction
constexpr int32_t AV_ERR_VOICE_RECORD_NOT_START = 4104;
constexpr int32_t AV_ERR_ROVKT_FAIL = 6999;     // the messaging service failed the request
constexpr int32_t AV_ERR_ROVKT_REFUSED = 7000;  // the messaging service refused the request
constexpr int32_t AV_ERR_ALREADY_IN_OTHER_ROOM = IZKW_ERR_ALREADY_IN_OTHER_ROOM;  // 7007
constexpr int32_t AV_ERR_PLUGIN_NOT_AVAILABLE = IZKW_ERR_PLUGIN_NOT_AVAILABLE;    // 7014
constexpr int32_t AV_ERR_SDK_NOT_MATCH = IZKW_ERR_SDK_NOT_MATCH;                  // 7015
constexpr int32_t AV_ERR_STALE_REQUEST = 7016;          // a room-operator request older than the last one
constexpr int32_t AV_ERR_SERVER_FAIL = 10001;           // the server or the room logic failed the request
constexpr int32_t AV_ERR_SERVER_NO_PERMISSION = 10003;  // not allowed on this access connection
constexpr int32_t AV_ERR_APP_SERVER_REQUEST_FAIL = 10004;
constexpr int32_t AV_ERR_REQUEST_FAIL = 10005;  // the request was refused or could not be sent
constexpr int32_t AV_ERR_ROOM_OVERUSE = 10007;  // the server dissolved the room for overuse
constexpr int32_t AV_ERR_VOICE_PLAY_NOT_START = 20485;
constexpr int32_t AV_ERR_UNKNOWN = IZKW_ERR_UNKNOWN;  // 65536
constexpr int32_t AV_ERR_CHORUS_NOT_PARTNER = 720000;
constexpr int32_t AV_ERR_CHORUS_WRONG_STATUS = 720001;

}  // namespace av
}  // namespace nskyz

namespace PX {

// Engine results: 0 success, -1 the generic failure, codes with the high bit set the failures below.
constexpr int kFWErrOutOfMemory = static_cast<int>(0x80000000u);      // also a node that cannot be made
constexpr int kFWErrNullPointer = static_cast<int>(0x80000001u);      // also a bad argument, graph or node
constexpr int kFWErrInvalidArgument = static_cast<int>(0x80000002u);  // also a pin out of range
constexpr int kFWErrBuildTopo = static_cast<int>(0x80000003u);
constexpr int kFWErrStartEngine = static_cast<int>(0x80000004u);
constexpr int kFWErrStopEngine = static_cast<int>(0x80000005u);
constexpr int kFWErrItemNotFound = static_cast<int>(0x80000006u);  // also an unknown interface name
constexpr int kFWErrCreateAudioCapture = static_cast<int>(0x80010000u);
constexpr int kFWErrCreateAudioRenderer = static_cast<int>(0x80010003u);

}  // namespace PX
