// net_src.h: the engine graph's view of the network receive node "NetSrc" until its library
// lands: the operations the graph calls. The graph gets the node from CFWNodeMakers.
// Threads: the Receive and ReceiveEOS forms run on the room's delivery thread; the node pushes into
// the receive graph from its own thread.
#pragma once

#include <cstdint>

#include "engine/parser/push_src_parser_base.h"

namespace PX {
namespace contract {

class CNetSrc : public CPushSrcParserBase {
 public:
  static constexpr const char* kName = "NetSrc";
  CNetSrc() : CPushSrcParserBase(kName) {}

  virtual int Receive(unsigned char* buf, int len) = 0;
  virtual int Receive(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                      unsigned capTimeStamp, unsigned sendSeq) = 0;
  virtual int Receive(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                      unsigned capTimeStamp) = 0;
  // End of stream for a user: resets that user's receive state.
  virtual int ReceiveEOS(unsigned uid) = 0;
  virtual int ReceiveEOS(unsigned uidLow, unsigned uidHigh) = 0;
  virtual uint32_t GetError() = 0;
};

}  // namespace contract
}  // namespace PX
