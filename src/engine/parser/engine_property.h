// engine_property.h: the property requests the engine facade sends to its nodes by name (the dump
// switches of the pre-processing node and the mixer): the request header the graph context reads,
// then the property's name, a switch and up to three texts.
// Threads: a plain record, filled by the caller and read by the nodes during the call.
#pragma once

#include <cstdint>

#include "engine/parser/parser.h"

namespace PX {

struct PyxoPropertyRequest_t {
  static constexpr int kTextChars = 260;
  static constexpr int kTexts = 3;

  CPropertyParam head;  // the node's name, 0xFFFFFFFF for every node of it, the request's size
  char szProperty[kTextChars];
  int32_t nFlag;
  char szText[kTexts][kTextChars];
};
static_assert(sizeof(PyxoPropertyRequest_t) >= CPropertyParam::kMinSize, "a property request is big enough");

}  // namespace PX
