// ai_ns.h: the engine graph's view of the model-based noise-suppression node "ains" until its
// library lands: the operations the graph calls. The graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread; the node runs on the capture thread.
#pragma once

#include "engine/parser/parser_base.h"

namespace PX {
namespace contract {

class CAiNS : public CParserBase {
 public:
  static constexpr const char* kName = "ains";
  CAiNS() : CParserBase(kName) {}

  virtual int EnableNS(bool on) = 0;
  virtual bool IsNSEnabled() = 0;
  virtual int SetAiNSModelFilePath(const char* path) = 0;
};

}  // namespace contract
}  // namespace PX
