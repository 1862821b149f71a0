// fw_dec.h: the engine graph's view of the packet decoder node "FW Dec" of a receive channel until
// its library is linked: the operations the graph calls, as the node declares them. The graph gets
// the node from CFWNodeMakers.
// Threads: EnableOutputByUid runs on the engine's control thread; the node runs on the receive thread.
#pragma once

#include <cstdint>

#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CFWDec : public CXFormParserBase {
 public:
  static constexpr const char* kName = "FW Dec";
  CFWDec() : CXFormParserBase(kName) {}

  // Mutes (off) or unmutes (on) the user high x 2^32 + low; 0.
  virtual int EnableOutputByUid(bool on, unsigned low, unsigned high) = 0;
  virtual uint32_t GetError() const = 0;
};

}  // namespace contract
}  // namespace PX
