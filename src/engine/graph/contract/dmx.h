// dmx.h: the engine graph's view of the receive demultiplexer "dmx" until its library lands: the
// operations the graph calls. One output pin per receive channel. The graph gets the node from
// CFWNodeMakers.
// Threads: SetStrmCnt and SetRRStatNotify run on the engine's control thread while the graph is
// stopped; the channel queries may come from any thread; the node runs on the receive thread.
#pragma once

#include <cstdint>

#include "engine/parser/parser_base.h"
#include "engine/parser/parser_event_notify.h"

namespace PX {
namespace contract {

class CDmx : public CParserBase {
 public:
  static constexpr const char* kName = "dmx";
  CDmx() : CParserBase(kName) {}

  virtual int SetStrmCnt(int count) = 0;
  // Whether channel index carries a user now, and which one.
  virtual bool IsChannelActive(int index) = 0;
  virtual uint64_t GetChannelUid(int index) = 0;
  // The channel of the packet handled last.
  virtual int GetCurChannel() = 0;
  // The receiver-report listener, installed for its 3002 events when it starts.
  virtual int SetRRStatNotify(CParserEventNotify* listener) = 0;
};

}  // namespace contract
}  // namespace PX
