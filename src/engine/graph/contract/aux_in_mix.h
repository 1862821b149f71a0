// aux_in_mix.h: the engine graph's view of the auxiliary-input mixer node "AuxInMix" until its
// library lands. The graph gets the node from CFWNodeMakers.
// Threads: SetMicOpen runs on the engine's control thread; the node runs on the capture thread.
#pragma once

#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CAuxInMix : public CXFormParserBase {
 public:
  static constexpr const char* kName = "AuxInMix";
  CAuxInMix() : CXFormParserBase(kName) {}

  virtual int SetMicOpen(bool on) = 0;
};

}  // namespace contract
}  // namespace PX
