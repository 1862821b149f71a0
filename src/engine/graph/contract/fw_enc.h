// fw_enc.h: the engine graph's view of the packet encoder node "FWEnc" until its library is
// linked: the operations the graph calls, as the node declares them. The local user id reaches it
// as its input stream id. The graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread; the node runs on the capture thread.
#pragma once

#include <cstdint>

#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CFWEnc : public CXFormParserBase {
 public:
  static constexpr const char* kName = "FWEnc";
  CFWEnc() : CXFormParserBase(kName) {}

  // Coded frames per network packet, taken at the next input buffer.
  virtual int SetFramePerPacket(int n) = 0;
  virtual uint32_t GetError() const = 0;
};

}  // namespace contract
}  // namespace PX
