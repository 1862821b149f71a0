// fec_dec_parser.h: the engine graph's view of the FEC decoder node "FEC Dec" of a receive channel
// and of its retransmission notifier until their library lands: the operations the graph calls.
// The graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread, the jitter feedback on the receive and
// render threads; the node runs on the receive thread and raises its statistics events there.
#pragma once

#include <cstdint>

#include "engine/graph/contract/fw_node_records.h"
#include "engine/graph/rr_stat_notify.h"
#include "engine/parser/arq_param.h"
#include "engine/parser/xform_parser_base.h"

namespace PX {

// The room session's retransmission request function: user id words, count and sequence numbers,
// a reserved pointer, and the context it registered with.
typedef int (*FECARQ_CBFunction)(unsigned* uidLow, unsigned* uidHigh, unsigned* count,
                                 unsigned* sequenceNumbers, void* reserved, void* context);

namespace contract {

// The receive-side retransmission of one channel.
class ARQNotify {
 public:
  virtual int SetRttValue(unsigned ms) = 0;
  virtual int UpdateLastDecodedPacket(unsigned arqSequence, unsigned playTimestamp) = 0;
  virtual int ResetArqStatInfo() = 0;
  // Hands the user id to the buffer-empty listener when one is registered.
  virtual int NotifyBufferEmpty(unsigned uidLow, unsigned uidHigh) = 0;

 protected:
  virtual ~ARQNotify() = default;
};

class CFECDecParser : public CXFormParserBase {
 public:
  static constexpr const char* kName = "FEC Dec";
  CFECDecParser() : CXFormParserBase(kName) {}

  // Where its statistics events (3001, 3007 to 3009) go.
  virtual int SetRRStatCallback(RRStatNotifyFunc callback, void* user) = 0;
  virtual int SetRRStatisticsEnabled(bool on) = 0;
  virtual int EnablePyxoArq(bool on) = 0;
  virtual int SetPyxoArqParam(stArqParam* param) = 0;
  virtual int SetPyxoArqMode(int mode) = 0;
  virtual int RegisterARQFunc(FECARQ_CBFunction function, void* context) = 0;
  // The round-trip time the graph smooths for this channel.
  virtual uint32_t GetRttValue() = 0;
  virtual int SetRttValue(uint32_t ms) = 0;
  // The user whose packets the channel carries (0, 0 when none).
  virtual int GetChannelUid(uint32_t* uidLow, uint32_t* uidHigh) = 0;
  virtual ARQNotify* GetArqNotify() = 0;
  virtual uint32_t GetError() = 0;
};

}  // namespace contract
}  // namespace PX
