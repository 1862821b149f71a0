// av_context_role_params.h: the enter parameters of a room session drawn from the role
// configuration. A room type and the microphone give the local user's role (a speaker or a
// listener); the role's "audio", "net" and "video" sections give the audio codec and processing
// record, the reliable-UDP record and the custom-stream data rate the session is handed before it
// requests a room (and again when the capture or the room type changes). Also the role lookups the
// room object makes: the role name, the role information map and the codec of a room type.
// Threads: plain functions over the configuration, whose getters any thread may call. The records
// are handed to the session from the host's main thread.
#pragma once

#include <map>
#include <string>

#include "config/av_core_cloud_tarn_engine_ctrl.h"
#include "roomlogic/sdk/dwk_sdk.h"
#include "session/audiologic/aud_param.h"
#include "signalling/ability/dwk_ability_option.h"

namespace nskyz {
namespace av {

// What the session of one room is given.
struct AVEnterParams {
  static constexpr int kDefaultScheme = 3;
  static constexpr int kCustomStreamFps = 60;
  static constexpr uint32_t kJitterScale = 100;

  int roleType = 1;
  std::string roleName;  // empty without a configuration
  int scheme = kDefaultScheme;
  // Handed to the audio logic only when the role has an "audio" section; otherwise the audio logic
  // keeps the record it had.
  bool hasAudio = false;
  tagAudParam audio;
  // Always handed to the session.
  tagSpeciUDTParam udt;
  // The role has a "video" section: the custom-stream data rate becomes kCustomStreamFps.
  bool hasVideo = false;
};

// The role type (1 to 6) of a room type: 1 "esports" / 4 "Raudience" for room type 1, 2 "Werewolf" /
// 3 "Rhost" for 2, 5 "host" / 6 "audience" for 3 (speaker / listener), 1 for any other.
int RoleTypeFromRoomType(int roomType, bool micInUse);

// Fills `out` for the room type from the configuration (null: no role values, every transport
// field -1 but the switch). `connectH5` is the stored "ConnectH5" parameter: "1" forces the
// transport flag on. Logs the records as they are made.
void FillEnterParams(AVCloudTarnEngineCtrl* config, int roomType, bool micInUse, const std::string& connectH5,
                     AVEnterParams& out);

// Hands the records to the session: the audio record to `audioLogic` (the session's, with the
// session's codec interface; skipped when null or without an audio section), the transport record
// and the data rate to the session when it is the room SDK's.
void ApplyEnterParams(IDWKSession* session, IDWKAudioLogic* audioLogic, const AVEnterParams& params);

// The six-key role information map of a role ("scheme", "type", "au_scheme", "fps", "width",
// "udt_flag"); empty without a configuration.
std::map<std::string, int> RoleInfoOf(AVCloudTarnEngineCtrl* config, const std::string& roleName);

// The "codec_prof" of the role's audio section; 0 without a configuration, section or value, or for -1.
int CodecTypeOf(AVCloudTarnEngineCtrl* config, const std::string& roleName);

}  // namespace av
}  // namespace nskyz
