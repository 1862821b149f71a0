// aud_cap_base.h: the engine graph's view of a capture device node until the capture node base
// lands: the device face (aud_dev_base.h) and the switches the graph calls. The graph asks the capture
// factory (for now CFWNodeMakers) for the node. Threads: the device operations run on the engine's control
// thread; the node captures and pushes the send graph from its own thread and raises 1004, 1006 and 1007
// there.
#pragma once

#include <cstdint>

#include "engine/graph/contract/aud_dev_base.h"
#include "engine/parser/push_src_parser_base.h"

namespace PX {
namespace contract {

class CAudCapBase : public CPushSrcParserBase, public CAudDevBase {
 public:
  explicit CAudCapBase(const char* name) : CPushSrcParserBase(name) {}

  virtual int SetVirtual_Mic_Kind(int kind) = 0;
  virtual int SetVirtual_Mic_Gain(unsigned gain) = 0;
  virtual int GetMicBoost(bool* on) = 0;
  virtual int SetMicBoost(bool on) = 0;
};

}  // namespace contract
}  // namespace PX
