// auto_dec.h: the engine graph's view of the decoder node "AutoDec" of a receive channel until its
// library lands: the operations the graph calls. The graph gets the node from CFWNodeMakers.
// Threads: the node runs on the thread that pulls the render node; the error getters may be read
// from any thread.
#pragma once

#include <cstdint>

#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CAutoDec : public CXFormParserBase {
 public:
  static constexpr const char* kName = "AutoDec";
  CAutoDec() : CXFormParserBase(kName) {}

  virtual uint32_t GetError() = 0;
  virtual uint32_t GetCodecDecodeError() = 0;
};

}  // namespace contract
}  // namespace PX
