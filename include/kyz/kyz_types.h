// kyz_types.h: what the game host's interface passes besides the interfaces themselves: the header's
// version text, the enumerations, the records whose layout the host reads as plain memory, and the
// ids of the events the library delivers to the host's delegate.
// Threads: plain types only.
#pragma once

#include <cstdint>

#include "kyz/kyz_limits.h"
#include "kyz/kyz_result_codes.h"
#include "kyz/kyz_voice_type.h"

// The version text a host hands to IZKWContextGetInstanceInner; a library of another version
// answers Init with IZKW_ERR_SDK_NOT_MATCH.
#define KYZ_SDK_HEADER_VERSION "2_9_13_452618d5"

enum IZKW_LOG_LEVEL : int32_t {
  IZKW_LOG_LEVEL_NONE = 0,
  IZKW_LOG_LEVEL_ERROR = 1,
  IZKW_LOG_LEVEL_INFO = 2,
  IZKW_LOG_LEVEL_DEBUG = 3,
  IZKW_LOG_LEVEL_VERBOSE = 4,
};

// The room type chooses the audio quality and the role configuration of the room.
enum IZKW_ROOM_TYPE : int32_t {
  IZKW_ROOM_TYPE_FLUENCY = 1,
  IZKW_ROOM_TYPE_STANDARD = 2,
  IZKW_ROOM_TYPE_HIGHQUALITY = 3,
};

enum IZKW_RANGE_AUDIO_MODE : int32_t {
  IZKW_RANGE_AUDIO_MODE_WORLD = 0,
  IZKW_RANGE_AUDIO_MODE_TEAM = 1,
};

// An audience member can neither capture nor send.
enum IZKW_AUDIO_MEMBER_ROLE : int32_t {
  IZKW_AUDIO_MEMBER_ROLE_ANCHOR = 0,
  IZKW_AUDIO_MEMBER_ROLE_AUDIENCE = 1,
};

// 1 and 2 apply to every member, 3 and 4 to the 1 to 10 members listed with them.
enum IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE : int32_t {
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE_NONE = 1,
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE_ALL = 2,
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE_BLACKLIST = 3,
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE_WHITELIST = 4,
};

enum IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE : int32_t {
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE_NONE = 1,
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE_ALL = 2,
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE_BLACKLIST = 3,
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE_WHITELIST = 4,
};

// 0 leaves the voice unchanged; 1 to 12 are the voice types.
enum IZKW_VOICE_TYPE : int32_t {
  IZKW_VOICE_TYPE_ORIGINAL_SOUND = 0,
  IZKW_VOICE_TYPE_LAST = 12,
};

// 0 to 8.
enum IZKW_KARAOKE_TYPE : int32_t {
  IZKW_KARAOKE_TYPE_ORIGINAL = 0,
  IZKW_KARAOKE_TYPE_LAST = 8,
};

// Which audio a host audio-data callback receives: the microphone, the mix about to be sent, what
// is sent, the mix about to be played, what is played.
enum AUDIO_DATA_TYPE : int32_t {
  AUDIO_DATA_TYPE_MIC = 0,
  AUDIO_DATA_TYPE_MIX_TO_SEND = 1,
  AUDIO_DATA_TYPE_SEND = 2,
  AUDIO_DATA_TYPE_MIX_TO_PLAY = 3,
  AUDIO_DATA_TYPE_PLAY = 4,
};

// A custom stream packet of another member, handed to the host's callback on the room's network
// task; `data` is valid during the call only.
struct _tag_KYZCustomStreamFrame {
  uint64_t userId = 0;  // the sender's tiny id
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint64_t timeStamp = 0;
};

namespace nskyz {
namespace av {

// One block of audio handed to a host audio-data callback on an audio-engine thread.
struct KYZAudioFrame {
  void* data;
  uint32_t length;  // bytes
  uint32_t sampleRate;
  uint32_t channelNum;
  uint64_t timeStamp;
  uint32_t bits;  // per sample
};

}  // namespace av
}  // namespace nskyz

using KYZAudioDataCallback = void (*)(AUDIO_DATA_TYPE type, nskyz::av::KYZAudioFrame* frame, void* userData);
using KYZCustomStreamDataCallback = void (*)(_tag_KYZCustomStreamFrame* frame, void* userData);

// The ids of the events delivered to IZKWDelegate::DeliverEvent, each with its JSON text.
enum IZKW_EVENT_ID : int32_t {
  IZKW_EVENTID_ENTER_ROOM = 1,
  IZKW_EVENTID_EXIT_ROOM = 2,
  IZKW_EVENTID_ROOM_DISCONNECT = 3,
  IZKW_EVENTID_ENDPOINTS_UPDATE_INFO = 4,
  IZKW_EVENTID_USER_COUNT = 7,
  IZKW_EVENTID_AUDIO_STREAMS = 8,
  IZKW_EVENTID_RECONNECT_START = 11,
  IZKW_EVENTID_RECONNECT_SUCCESS = 12,
  IZKW_EVENTID_SWITCH_ROOM = 13,
  IZKW_EVENTID_CHANGE_ROOM_TYPE = 21,
  IZKW_EVENTID_AUDIO_DISABLED = 22,
  IZKW_EVENTID_ROOM_SHARING_START = 23,
  IZKW_EVENTID_ROOM_SHARING_STOP = 24,
  IZKW_EVENTID_MUTE_SWITCH_STATE = 34,
  IZKW_EVENTID_DEFAULT_SPEAKER_CHANGED = 1008,
  IZKW_EVENTID_NEW_SPEAKER_DEVICE = 1009,
  IZKW_EVENTID_LOST_SPEAKER_DEVICE = 1010,
  IZKW_EVENTID_NEW_MIC_DEVICE = 1011,
  IZKW_EVENTID_LOST_MIC_DEVICE = 1012,
  IZKW_EVENTID_DEFAULT_MIC_CHANGED = 1013,
  IZKW_EVENTID_USER_VOLUMES = 1020,
  IZKW_EVENTID_QUALITY_STATE = 1022,
  IZKW_EVENTID_ACCOMPANY_FINISH = 1090,
  IZKW_EVENTID_SERVER_AUDIO_ROUTE = 1091,
  IZKW_EVENTID_CUSTOM_DATA = 1092,
  IZKW_EVENTID_REALTIME_ASR = 1093,
  IZKW_EVENTID_CHORUS = 1094,
  IZKW_EVENTID_CHANGE_TEAMID = 1095,
  IZKW_EVENTID_AGE_DETECTED = 1096,
  IZKW_EVENTID_AUDIO_READY = 2000,
  IZKW_EVENTID_HARDWARE_TEST_RECORD_FINISH = 2001,
  IZKW_EVENTID_HARDWARE_TEST_PREVIEW_FINISH = 2002,
  IZKW_EVENTID_PTT_RECORD_COMPLETE = 5001,
  IZKW_EVENTID_PTT_UPLOAD_COMPLETE = 5002,
  IZKW_EVENTID_PTT_DOWNLOAD_COMPLETE = 5003,
  IZKW_EVENTID_PTT_PLAY_COMPLETE = 5004,
  IZKW_EVENTID_PTT_SPEECH2TEXT_COMPLETE = 5005,
  IZKW_EVENTID_PTT_STREAMINGRECOGNITION_COMPLETE = 5006,
  IZKW_EVENTID_PTT_STREAMINGRECOGNITION_IS_RUNNING = 5007,
  IZKW_EVENTID_PTT_TEXT2SPEECH_COMPLETE = 5008,
  IZKW_EVENTID_PTT_TRANSLATE_TEXT_COMPLETE = 5009,
  IZKW_EVENTID_ROOM_MANAGEMENT_OPERATOR = 6000,
  IZKW_EVENTID_SYSTEM_AUDIO_CAPTURE_START = 6001,
  IZKW_EVENTID_SYSTEM_AUDIO_CAPTURE_STOP = 6002,
  IZKW_EVENTID_VOICE_CHANGER_LIST = 7000,
};

// The "event_id" of event 4: what changed for the members in its "user_list".
enum IZKW_ENDPOINT_EVENT_ID : int32_t {
  IZKW_EVENTID_ENDPOINT_ENTER = 1,
  IZKW_EVENTID_ENDPOINT_EXIT = 2,
  IZKW_EVENTID_ENDPOINT_HAS_CAMERA_VIDEO = 3,
  IZKW_EVENTID_ENDPOINT_NO_CAMERA_VIDEO = 4,
  IZKW_EVENTID_ENDPOINT_HAS_AUDIO = 5,
  IZKW_EVENTID_ENDPOINT_NO_AUDIO = 6,
  IZKW_EVENTID_ENDPOINT_HAS_SCREEN_VIDEO = 7,
  IZKW_EVENTID_ENDPOINT_NO_SCREEN_VIDEO = 8,
  IZKW_EVENTID_ENDPOINT_HAS_MEDIA_VIDEO = 9,
  IZKW_EVENTID_ENDPOINT_NO_MEDIA_VIDEO = 10,
  IZKW_EVENTID_ENDPOINT_HAS_MIC = 11,
  IZKW_EVENTID_ENDPOINT_NO_MIC = 12,
};
