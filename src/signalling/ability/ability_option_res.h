// ability_option_res.h: tagAbilityOptionRes, the ability result of the enter and change-ability
// replies: a video limit result and the two frame-skip tables of the reliable-UDP sender (kind 0,
// and kind 1, the microphone table).
// Threads: made by the reply decoder on the network task and read by whoever holds the reply.
#pragma once

#include <cstdint>
#include <memory>

#include "transport/rudp/udt_interface.h"

struct tagVideoLimitRes {
  uint32_t dwValue = 0;  // VideoLimitRes field 1
};

class tagAbilityOptionRes {
 public:
  tagAbilityOptionRes() = default;
  tagAbilityOptionRes(const tagAbilityOptionRes&) = delete;
  tagAbilityOptionRes& operator=(const tagAbilityOptionRes&) = delete;
  virtual ~tagAbilityOptionRes() = default;

  std::unique_ptr<tagVideoLimitRes> pVideoLimitRes;  // may be null
  std::unique_ptr<tagUDTSkipInfo[]> pSkipTable;      // kind 0; null when the reply has none
  int32_t nSkipTableCount = 0;
  std::unique_ptr<tagUDTSkipInfo[]> pMicSkipTable;  // kind 1
  int32_t nMicSkipTableCount = 0;
};
