/*
 * Builds packets through the begin, payload and end calls of the version-3 encoder, and implements
 * a decoder sink that stores copies of what reaches it. Packets are written into a buffer with 64
 * spare bytes and then cut to the length the encoder reports. The sink's records share one mutex,
 * and tests read them through getters that return copies, so a result does not change while
 * callbacks go on.
 */
#include "packet/support/arq_packets.h"

#include <cstring>

#include "packet/format/pyxo_fmt_enc.h"
#include "packet/packet_write.h"
#include "packet/support/fec_packets.h"

namespace packet_test {

Bytes PacketOf(uint8_t type, uint16_t seq, uint32_t ts, const Bytes& frame, uint8_t duration,
               uint32_t srcid) {
  pyxo_fmt_param_t p = PX::MakePacketParam(type, 0x3F, seq, ts);
  p.srcid = srcid;
  p.channels = 1;
  p.mode = 7;
  p.codec = 14;
  p.duration = duration;
  Bytes out(frame.size() + 64);
  pyxo_fmt_enc_t st;
  pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, frame.data(), static_cast<int>(frame.size()));
  int n = 0;
  pyxo_fmt_enc_end_v3(&st, &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes ArqAnswer(const PX::ArqBlock_t& block, const Bytes& inner) {
  Bytes payload(PX::kArqBlockBytes);
  PX::MakeArqBlock(block, payload.data());
  payload.insert(payload.end(), inner.begin(), inner.end());
  // The sequence number is the low 16 bits of block.ulSeq, so 70000 goes out as 4464.
  pyxo_fmt_param_t p = PX::MakePacketParam(14, 0x0E, static_cast<uint16_t>(block.ulSeq), 0);
  Bytes out(payload.size() + 64);
  pyxo_fmt_enc_t st;
  pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, payload.data(), static_cast<int>(payload.size()));
  int n = 0;
  pyxo_fmt_enc_end_v3(&st, &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

int RecordingDecSink::SendPacket(PX::CDatBuf* packet) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_vSent.push_back(BytesOf(packet));
  return 0;
}

int RecordingDecSink::AllocOutputBuffer(PX::CDatBuf** out) {
  if (!out) return -1;
  // The local reference ends with this function, so the extra AddRef leaves the caller with one of
  // its own to release.
  PX::CRefPtr<PX::CDatBuf> buf = BufferOf(Bytes(2560));
  *out = buf.get();
  (*out)->AddRef();
  return 0;
}

int RecordingDecSink::SendRR(PX::RRData_s*) { return 0; }

int RecordingDecSink::NotifyRRStat(unsigned int event, void* data) {
  std::lock_guard<std::mutex> hold(m_mutex);
  const PX::RRStatEvent_t* e = static_cast<const PX::RRStatEvent_t*>(data);
  // Keeps only reports of kind 0 that carry data. Other events are dropped, yet still answered
  // with 0.
  if (event == PX::kEventRRStat && e && e->nKind == 0 && e->pData)
    m_vReports.push_back(*static_cast<const RReport_t*>(e->pData));
  return 0;
}

int RecordingDecSink::SyncDecoderRRState(PX::StatSyncData_t* record) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (record) m_vSyncs.push_back(*record);
  return 0;
}

int RecordingDecSink::NotifyBwEstimatorState(unsigned int event, void* a, void*) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // The info part starts zeroed and stays so when a is null. Otherwise a must point to at least a
  // whole tagArqInfo.
  ArqEvent e{event, {}};
  if (a) memcpy(&e.info, a, sizeof e.info);
  m_vArq.push_back(e);
  return 0;
}

std::vector<RecordingDecSink::ArqEvent> RecordingDecSink::ArqEvents() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vArq;
}

std::vector<RReport_t> RecordingDecSink::Reports() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vReports;
}

std::vector<PX::StatSyncData_t> RecordingDecSink::Syncs() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vSyncs;
}

std::vector<Bytes> RecordingDecSink::Sent() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vSent;
}

}  // namespace packet_test
