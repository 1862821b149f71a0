// arq_packets.h: what the retransmission and receiver-report tests build: version-3 packets of any
// type around one frame (with a chosen duration byte), retransmission answers (type 14: the
// 36-byte block, then the packet), and a decoder sink that records what it is handed.
// Threads: the test's thread, except the sink, which locks its records (the retransmission object
// may call it from the playout side too).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "packet/arq/arq_info.h"
#include "packet/arq/arq_notify.h"
#include "packet/fec/fec_dec_sink.h"
#include "packet/format/rreport.h"
#include "packet/support/packet_toy_nodes.h"

namespace packet_test {

// A version-3 packet (format byte mono 48 kHz, codec 14) of type with one frame.
Bytes PacketOf(uint8_t type, uint16_t seq, uint32_t ts, const Bytes& frame, uint8_t duration = 1,
               uint32_t srcid = 0x1234);
// A retransmission answer carrying inner behind the block.
Bytes ArqAnswer(const PX::ArqBlock_t& block, const Bytes& inner);

class RecordingDecSink : public PX::CFECDecSink {
 public:
  struct ArqEvent {
    unsigned event;
    PX::tagArqInfo info;
  };

  int SendPacket(PX::CDatBuf* packet) override;
  int AllocOutputBuffer(PX::CDatBuf** out) override;
  int SendRR(PX::RRData_s* data) override;
  int NotifyRRStat(unsigned int event, void* data) override;
  int SyncDecoderRRState(PX::StatSyncData_t* record) override;
  int NotifyBwEstimatorState(unsigned int event, void* a, void* b) override;

  std::vector<ArqEvent> ArqEvents();
  std::vector<RReport_t> Reports();
  std::vector<PX::StatSyncData_t> Syncs();
  std::vector<Bytes> Sent();

 private:
  std::mutex m_mutex;
  std::vector<ArqEvent> m_vArq;
  std::vector<RReport_t> m_vReports;
  std::vector<PX::StatSyncData_t> m_vSyncs;
  std::vector<Bytes> m_vSent;
};

}  // namespace packet_test
