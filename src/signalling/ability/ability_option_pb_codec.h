// ability_option_pb_codec.h: the converters between the ability records and the protocol messages
// AbilityOption and AbilityOptionRes, used by the enter request and the ability change.
// Every converter returns false on failure, after an assertion line; a failed part fails every
// converter above it and nothing after it is written. Each encoder logs the record it converts in
// one line. Texts that go out in lower case are lower-cased in the record itself.
// Threads: plain functions over the caller's records and messages.
#pragma once

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/ability/ability_option_res.h"
#include "signalling/ability/dwk_ability_option.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

bool CodeAbilityOption(tagDWKAbilityOption* option, nskyz::im::groupvideo::access::AbilityOption* message);
bool CodeGeneralLimit(tagGeneralLimit& limit, nskyz::im::groupvideo::access::GeneralLimit* message);
bool CodeCPULimit(tagCPULimit& limit, nskyz::im::groupvideo::access::CPULimit* message);
bool CodeAudioLimit(tagAudioLimit& limit, nskyz::im::groupvideo::access::AudioLimit* message);
bool CodeVideoLimit(tagVideoLimit& limit, nskyz::im::groupvideo::access::VideoLimit* message);
bool CodeCameraLimit(tagCameraLimit* limit, nskyz::im::groupvideo::access::CameraLimit* message);
bool CodeVideoCodecLimit(tagVideoCodecLimit& limit, nskyz::im::groupvideo::access::VideoCodecLimit* message);
bool CodeVideoPAC(tagVideoPAC& pac, nskyz::im::groupvideo::access::VideoPAC* message);
bool CodeVideoFormat(tagVideoFormat& format, nskyz::im::groupvideo::access::VideoFormat* message);
// Also hands the finished SpeciParam to the two-second report (record "test", type 4).
bool CodeSpeciLimit(tagSpeciParam& param, nskyz::im::groupvideo::access::SpeciParam* message);
bool CodeSpeciUDTParam(tagSpeciUDTParam* param, nskyz::im::groupvideo::access::SpeciUDTParam* message);
bool CodeSpeciVidParam(tagSpeciVidParam* param, nskyz::im::groupvideo::access::SpeciVidParam* message);
bool CodeSpeciAudParam(tagSpeciAudParam* param, nskyz::im::groupvideo::access::SpeciAudParam* message);

bool DecodeAbilityOptionRes(const nskyz::im::groupvideo::access::AbilityOptionRes& message,
                            tagAbilityOptionRes* result);
bool DecodeVideoLimitRes(const nskyz::im::groupvideo::access::VideoLimitRes& message,
                         tagVideoLimitRes* result);
bool DecodeUdtCodeTable(const nskyz::im::groupvideo::access::UdtCodeTable& message, tagUDTSkipInfo* entry);

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
