/*
 * Builds audio, end-of-stream and FEC packets and the buffers that carry them, and runs the
 * receive side of FEC one packet at a time. Audio packets are only stored; a readable FEC packet
 * starts a round of monitoring, staging, validation and decoding. That round returns the rebuilt
 * packets, or an empty list when it stops early. The last monitor and validation results are kept
 * for tests to inspect.
 */
#include "packet/support/fec_packets.h"

#include <cstring>

#include "packet/fec/rs_data_group_send.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/packet_write.h"

namespace packet_test {

namespace {

Bytes Write(uint8_t type, uint8_t flags, uint16_t seq, uint32_t ts, uint32_t srcid, const Bytes& frame) {
  pyxo_fmt_param_t p = PX::MakePacketParam(type, flags, seq, ts);
  p.srcid = srcid;
  p.channels = 1;
  p.mode = 7;
  p.codec = 14;
  p.duration = 1;
  Bytes out(frame.size() + 64);
  pyxo_fmt_enc_t st;
  pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, frame.data(), static_cast<int>(frame.size()));
  int n = 0;
  pyxo_fmt_enc_end_v3(&st, &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

Bytes AudioPacket(uint16_t seq, int frameBytes, uint32_t ts, uint32_t srcid) {
  Bytes frame(static_cast<size_t>(frameBytes));
  // The content depends on both number and position, so mixed-up packets show in a comparison:
  // number 1000 starts with 25, then 32.
  for (int i = 0; i < frameBytes; ++i)
    frame[static_cast<size_t>(i)] = static_cast<uint8_t>(seq * 31 + i * 7 + 1);
  return Write(0, 0x3F, seq, ts, srcid, frame);
}

Bytes EosPacket(uint8_t flags, uint32_t srcid, uint32_t ts) {
  pyxo_fmt_param_t p = PX::MakePacketParam(1, flags, 0, ts);
  p.srcid = srcid;
  p.channels = 1;
  p.mode = 7;
  p.codec = 14;
  Bytes out(64);
  int n = 0;
  pyxo_fmt_enc_eos_v3(&p, out.data(), static_cast<int>(out.size()), &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes FecPacket(uint16_t seq, const Bytes& block) { return Write(2, 0x0E, seq, 0, 0, block); }

Bytes FecBlock(uint16_t len, uint8_t id, uint8_t n, uint8_t m, uint16_t sn, const Bytes& parity) {
  Bytes block(static_cast<size_t>(len) + PX::kFECBlockOverhead);
  Bytes payload(parity);
  // The encoder is told len, so the parity is padded with zeros or cut to exactly that size first.
  payload.resize(len);
  PX::CRSDataGroupSend::vFmtEncodeHeader(PX::FECHeader{len, id, n, m, sn, 1}, len, block.data(),
                                         payload.data());
  return block;
}

PX::CRefPtr<PX::CDatBuf> BufferOf(const Bytes& bytes, int extraRoom) {
  PX::CDatBuf* buf = nullptr;
  PX::CDatBuf::Create(&buf);
  PX::CRefPtr<PX::CDatBuf> held;
  // Attach takes over the reference from Create without adding one. The block's own creation
  // reference is released once SetBlk has handed it to the buffer.
  held.Attach(buf);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, static_cast<int>(bytes.size()) + extraRoom);
  if (!bytes.empty()) memcpy(blk->GetData(), bytes.data(), bytes.size());
  held->SetBlk(blk, 0, static_cast<int>(bytes.size()));
  blk->Release();
  return held;
}

Bytes BytesOf(PX::CDatBuf* buf) {
  uint8_t* data = nullptr;
  int len = 0;
  if (!buf || buf->GetBuf(&data, &len) != 0 || !data) return {};
  return Bytes(data, data + len);
}

int Parse(const Bytes& packet, pyxo_fmt_info_t* info) {
  return pyxo_fmt_decode(packet.data(), static_cast<int>(packet.size()), info);
}

void FecGroupRecovery::CheckSnEdgeStatus() {
  if (!m_rx.GetSnEdgeStatus()) return;
  m_rx.vUpdateGroup(0);
  m_rx.ResetEdgeStatus();
}

std::vector<Bytes> FecGroupRecovery::Receive(const Bytes& packet) {
  pyxo_fmt_info_t info;
  if (Parse(packet, &info) != 0) return {};
  PX::CRefPtr<PX::CDatBuf> buf = BufferOf(packet);
  if (info.type == 0) {
    m_rx.lRecv(buf.get(), 1);
    return {};
  }
  if (info.type != 2) return {};
  const uint8_t* block = nullptr;
  int blockLen = 0;
  PX::FECHeader h;
  if (pyxo_fmt_payload(&info, &block, &blockLen) != 0 || blockLen <= PX::kFECBlockHeaderBytes ||
      !PX::CRSDataGroupReceive::vFmtDecodeHeader(block, blockLen, &h) || m_rx.lRecv(buf.get(), 0) != 0)
    return {};
  // -1 marks a round that has not reached validation. Packets that return earlier leave both
  // results of the previous round in place.
  m_nValidation = -1;
  m_nMonitor = m_rx.enMonitorGroup(&h);
  // Runs before the early returns, so incomplete groups are reported to the statistics too.
  m_rx.lCalRSRecoveryRate(m_nMonitor == 0, &h, 0, 0);
  if (m_nMonitor == PX::RS_ERR_NOT_YET) return {};
  if (m_nMonitor != 0) {
    if (m_nMonitor == PX::RS_ERR_BAD_HEADER) m_rx.vUpdateGroup(0);
    m_rx.vUpdateGroup(1);
    return {};
  }
  m_rx.SnListReset();
  int s = 0;
  int f = 0;
  m_rx.vGetRecPktNum(&s, &f);
  uint8_t copy[PX::kRSBlockBytes];
  // Indexes below s are audio copies and the rest are FEC copies: with s = 3 and f = 2, indexes 3
  // and 4 are parity.
  for (int i = 0; i < s + f; ++i) {
    if (s > 10 || f > 10) break;
    // Clearing the copy each time keeps bytes of a longer packet from showing up behind a shorter
    // one, where the encoder had zeros.
    memset(copy, 0, sizeof copy);
    const signed char speech = i < s ? 1 : 0;
    m_rx.vRSGetPacket(static_cast<unsigned short>(i), copy, h.usLen, speech);
    if (m_rx.AssembleRecoveryMatrix(copy, h.usLen, speech) != 0) {
      m_rx.vUpdateGroup(1);
      return {};
    }
  }
  m_nValidation = m_rx.RSValidationCheck(&h);
  // A non-zero validation result, such as that of a complete group, skips the decoder. This exit
  // does not forget the group, so its copies stay queued.
  if (m_nValidation != 0 ||
      m_dec.enRSDecodeProcess(&h, m_rx.GetDecodeHeaders(), m_rx.GetDecodeBlocks()) != 0) {
    CheckSnEdgeStatus();
    return {};
  }
  std::vector<Bytes> rebuilt;
  // The loss count comes from the current list, so it must be read before vUpdateGroup forgets the
  // group.
  const int lost = m_rx.GetList().CalcLossPktNum(h.ucN);
  // Views the decoder's flat output as rows of kRSBlockBytes, one for each rebuilt packet.
  auto recovered = reinterpret_cast<uint8_t(*)[PX::kRSBlockBytes]>(m_dec.GetRecoverBuff());
  for (int k = 0; k < lost; ++k) {
    Bytes out(h.usLen);
    if (m_rx.RSGetRecoveryPkt(h.ucN, out.data(), &h, recovered, k) == 0) rebuilt.push_back(out);
  }
  m_rx.resetPayloadBuff();
  CheckSnEdgeStatus();
  m_rx.vUpdateGroup(1);
  return rebuilt;
}

}  // namespace packet_test
