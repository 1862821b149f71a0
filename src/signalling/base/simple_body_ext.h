// simple_body_ext.h: tagSimpleBodyExt, the optional extension a command's send record carries into
// the head of its protocol-message packet.
// Threads: a plain counted record; whoever holds the send record owns its fields.
#pragma once

#include <cstdint>

#include "transport/binary/st_obj.h"

struct tagSimpleBodyExt : nskyz::av::tag_st_obj {
  // Presence bits of the three values.
  static constexpr uint32_t kValue1 = 1u << 0;
  static constexpr uint32_t kValue2 = 1u << 1;
  static constexpr uint32_t kValue3 = 1u << 2;

  uint32_t dwMask = 0;
  uint32_t dwValue1 = 0;
  uint32_t dwValue2 = 0;
  uint32_t dwValue3 = 0;
};
