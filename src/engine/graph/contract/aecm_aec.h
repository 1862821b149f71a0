// aecm_aec.h: the engine graph's view of the echo-canceller node "CAecmAec" until its library
// lands: the operations the graph calls. Near end on input 0, far end on input 1. The graph gets
// the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread; the node runs on the capture thread
// (near end) and the render thread (far end).
#pragma once

#include <cstdint>

#include "engine/graph/contract/fw_node_records.h"
#include "engine/parser/parser_base.h"

namespace PX {
namespace contract {

class CAecmAec : public CParserBase {
 public:
  static constexpr const char* kName = "CAecmAec";
  CAecmAec() : CParserBase(kName) {}

  virtual int EnableANS(bool on) = 0;
  virtual bool IsANSEnabled() = 0;
  // Echo cancellation on or off.
  virtual int SetExSetParam(bool on) = 0;
  // 1 while echo cancellation is on.
  virtual int GetMode() = 0;
  virtual int GetAecInfoStatistic(tagAECInfo_t* info) = 0;
  virtual int SetAecOption(const char* name, void* value, int len) = 0;
  virtual int GetAecOption(const char* name, void* out, int len) = 0;
  virtual int SetOutputFormat(int rate, int channels) = 0;
  virtual uint32_t GetError() = 0;
};

}  // namespace contract
}  // namespace PX
