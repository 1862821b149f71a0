// tee.h: the engine graph's view of the tee node "tee" until its library lands. The graph only
// creates and links it (input from the mixer, output 0 to the render node, output 1 to the echo
// canceller's far end). The graph gets the node from CFWNodeMakers.
// Threads: the node runs on the thread that pulls the render node.
#pragma once

#include "engine/parser/parser_base.h"

namespace PX {
namespace contract {

class CTee : public CParserBase {
 public:
  static constexpr const char* kName = "tee";
  CTee() : CParserBase(kName) {}
};

}  // namespace contract
}  // namespace PX
