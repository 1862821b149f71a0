// fec_dec_sink.h: what the FEC decoder of a receive channel hands on, and the records that go with
// it: passed-on and rebuilt packets, the 8 bytes of report data of its second output, the
// receiver-report and bandwidth-estimator events, and the report window the nodes downstream are
// told about. The FEC decoder node implements the sink; the retransmission object shares the
// interface (its own versions do nothing).
// Threads: the sink is called on the thread that pushes the receive graph (the network receive
// thread), and by the retransmission object also on the thread that pulls the jitter node.
#pragma once

#include <cstdint>

#include "engine/parser/parser.h"
#include "engine/stream/dat_buf.h"

namespace PX {

// Report data of the second output.
struct RRData_s {
  uint8_t data[8];
};

// Where the next report window lies: first and end sequence number, frame duration (100 ns).
struct StatSyncData_t {
  uint32_t ulFirstSeq;
  uint32_t ulEndSeq;
  uint32_t ulDuration;
};

// The record of event 3001: kind 0 with a receiver report (RReport_t*) measured here, kind 1 with a
// receiver-report packet of the remote side (CDatBuf*).
struct RRStatEvent_t {
  int32_t nKind;
  void* pData;
};

// The receiver of the statistics events: user, event and the two values, which it may change.
typedef int (*RRStatNotifyFunc)(void* user, uint32_t event, SysGenericType_t& p1, SysGenericType_t& p2);

constexpr uint32_t kEventRRStat = 3001;
constexpr uint32_t kEventArqStatCommon = 3008;
constexpr uint32_t kEventArqStatSpecial = 3009;

class CFECDecSink {
 public:
  virtual int SendPacket(CDatBuf* packet) = 0;
  virtual int AllocOutputBuffer(CDatBuf** out) = 0;
  virtual int SendRR(RRData_s* data) = 0;
  virtual int NotifyRRStat(unsigned int event, void* data) = 0;
  virtual int SyncDecoderRRState(StatSyncData_t* record) = 0;
  virtual int NotifyBwEstimatorState(unsigned int event, void* a, void* b) = 0;

 protected:
  virtual ~CFECDecSink() = default;
};

}  // namespace PX
