// ability_values.h: the "value not given" rule of the records that feed the ability option.
// Threads: plain functions over messages owned by the caller.
#pragma once

#include <cstdint>

namespace nskyz {
namespace im {
namespace groupvideo {
namespace access {

// A record value with all 32 bits set was not given; its field stays absent.
constexpr uint32_t kAbilityValueNotGiven = 0xFFFFFFFFu;

// Sets the field through `setter` unless `value` is kAbilityValueNotGiven; true when written.
// Used for CreateRoomAndInReq.tarn_scene, GeneralLimit.general_role_type and every field of
// SpeciAudParam, SpeciVidParam and SpeciUDTParam.
template <typename Message>
bool SetUnlessNotGiven(Message* message, void (Message::*setter)(uint32_t), uint32_t value) {
  if (message == nullptr || value == kAbilityValueNotGiven) return false;
  (message->*setter)(value);
  return true;
}

}  // namespace access
}  // namespace groupvideo
}  // namespace im
}  // namespace nskyz
