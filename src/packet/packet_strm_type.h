// packet_strm_type.h: the stream type of the links that carry audio packets (category 3, type
// 0x3001), offered by the packet encoder's output and the packet decoder's input.
// Threads: a plain function; any thread.
#pragma once

#include "engine/parser/parser.h"
#include "engine/stream/par_strm_type.h"

namespace PX {

// A new packet stream type with one reference for the caller, 0; kFWErrNullPointer when none can be made.
inline int CreatePacketStrmType(CParStrmType** out) {
  CParStrmType* t = nullptr;
  if (!out || CParStrmType::Create(&t) != 0 || !t) return kFWErrNullPointer;
  t->SetCat(CAT_MUX);
  t->SetType(TYPE_FW);
  *out = t;
  return 0;
}

}  // namespace PX
