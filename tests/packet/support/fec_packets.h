// fec_packets.h: what the FEC tests build and take apart: audio packets of the packet format with
// a sequence number and a payload of chosen bytes, FEC packets around a FEC block, buffers holding
// bytes, and the FEC decoder's recovery round over the group receiver and the coding engine (the
// order the FEC decoder node runs them in), which hands back the rebuilt packets.
// Threads: the test's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/stream/dat_buf.h"
#include "packet/fec/rs_data_group_receive.h"
#include "packet/fec/rs_decoder.h"
#include "packet/format/pyxo_fmt.h"
#include "packet/support/packet_toy_nodes.h"

namespace packet_test {

// A version-3 audio packet (type 0) with sequence number seq, time stamp ts, source id and one
// frame of frameBytes bytes made from seq.
Bytes AudioPacket(uint16_t seq, int frameBytes, uint32_t ts = 0, uint32_t srcid = 0x1234);
// A version-3 end-of-stream packet with the flag byte (format byte: mono 48 kHz Opus when 0x10).
Bytes EosPacket(uint8_t flags, uint32_t srcid, uint32_t ts = 0);
// A version-3 FEC packet (type 2) carrying block as its one payload.
Bytes FecPacket(uint16_t seq, const Bytes& block);
// A FEC block of len parity bytes.
Bytes FecBlock(uint16_t len, uint8_t id, uint8_t n, uint8_t m, uint16_t sn, const Bytes& parity);
// An unpooled buffer holding the bytes (room for extra bytes behind them).
PX::CRefPtr<PX::CDatBuf> BufferOf(const Bytes& bytes, int extraRoom = 0);
Bytes BytesOf(PX::CDatBuf* buf);
// Parses the packet; the description's result.
int Parse(const Bytes& packet, pyxo_fmt_info_t* info);

class FecGroupRecovery {
 public:
  // Keeps an audio packet, or runs a FEC packet's recovery round; the packets rebuilt by it.
  std::vector<Bytes> Receive(const Bytes& packet);
  PX::CRSDataGroupReceive& Receiver() { return m_rx; }
  // The answers of the last FEC packet's enMonitorGroup and RSValidationCheck (-1 when not run).
  int LastMonitor() const { return m_nMonitor; }
  int LastValidation() const { return m_nValidation; }

 private:
  void CheckSnEdgeStatus();

  PX::CRSDecoder m_dec;
  PX::CRSDataGroupReceive m_rx;
  int m_nMonitor = -1;
  int m_nValidation = -1;
};

}  // namespace packet_test
