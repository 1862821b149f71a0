// fec_enc_parser.h: the engine graph's view of the FEC encoder node "FEC Enc" until its library
// lands: the operations the graph calls. The local user id reaches it as its output stream id. The
// graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread, the echoed ARQ requests on the receive
// thread; the node runs on the capture thread.
#pragma once

#include <cstdint>

#include "engine/parser/band_width_notify.h"
#include "engine/parser/parser.h"
#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CFECEncParser : public CXFormParserBase {
 public:
  static constexpr const char* kName = "FEC Enc";
  CFECEncParser() : CXFormParserBase(kName) {}

  virtual int SetBandWidthNotify(IBandWidthNotify* notify) = 0;
  virtual bool IsArqEnabled() = 0;
  virtual int SetArqEnabled(bool on) = 0;
  // Reed-Solomon group length N and parity count M; (0, 0) is off.
  virtual int SetRSPacketRedundance(int n, int m, bool flag) = 0;
  virtual int SetMergePacketMode(bool on) = 0;
  // A retransmission request (or its acknowledgement) the other side sent (event 3007).
  virtual int OnEchoArqSendRequest(SysGenericType_t packet) = 0;
  virtual int OnEchoArqSendRequestAck(SysGenericType_t packet) = 0;
  virtual uint32_t GetError() = 0;
};

}  // namespace contract
}  // namespace PX
