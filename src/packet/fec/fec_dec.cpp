/*
 * Sorts received packets by header type and rebuilds lost audio packets from FEC groups. Audio
 * goes to the sink first and then into the group receiver; a FEC packet goes into the same
 * receiver, and once the group can be solved its packets are staged and decoded and the missing
 * ones sent to that sink, which may therefore see both an original and its rebuilt copy. The error
 * word gathers bits that nothing here clears, Reset included.
 */
#include "packet/fec/fec_dec.h"

#include <cstring>
#include <new>

#include "engine/parser/parser.h"
#include "engineos/pyxo_log.h"
#include "packet/format/pyxo_fmt_dec.h"

namespace PX {

namespace {
constexpr int kLogError = 1;
constexpr int kLogInfo = 2;
constexpr uint32_t kFlagsRebuilt = 0x300;
}  // namespace

// Either allocation may give null. Receive tests both pointers before it handles a packet, so the
// processing methods use them unchecked and rely on being entered through it.
CFECDec::CFECDec()
    : m_pDecoder(new (std::nothrow) CRSDecoder()), m_pGroup(new (std::nothrow) CRSDataGroupReceive()) {
  memset(m_aCopy, 0, sizeof m_aCopy);
}

CFECDec::~CFECDec() = default;

int CFECDec::SetPyxoArqMode(int mode) { return m_oArq.SetPyxoArqMode(mode); }

int CFECDec::RegisterARQFunc(FECARQ_CBFunction function, void* context) {
  if (!function || !context) return -1;
  return m_oArq.RegisterARQFunc(function, context);
}

int CFECDec::SetSink(CFECDecSink* sink) {
  m_pSink.store(sink);
  m_oRR.SetSink(sink);
  m_oArq.SetSink(sink);
  return 0;
}

int CFECDec::GetUinParam(unsigned int& a, unsigned int& b) const {
  a = m_uUidA.load(std::memory_order_relaxed);
  b = m_uUidB.load(std::memory_order_relaxed);
  return 0;
}

int CFECDec::GetRSFecParam(int& n, int& m) const {
  n = m_nN.load(std::memory_order_relaxed);
  m = m_nM.load(std::memory_order_relaxed);
  return 0;
}

int CFECDec::GetLossRate(unsigned int& rate) const {
  rate = m_oRR.GetLossRate();
  return 0;
}

int CFECDec::GetReturnError(int* error) const {
  if (!error) return 1;
  *error = static_cast<int>(GetError());
  return 0;
}

int CFECDec::Reset() {
  if (m_pDecoder) m_pDecoder->vReset();
  if (m_pGroup) m_pGroup->lReset();
  m_oRR.SetResetPending();
  m_oArq.Reset();
  return 0;
}

void CFECDec::RememberUid(CDatBuf* packet) {
  uint32_t a = 0;
  uint32_t b = 0;
  packet->GetUID(&a, &b);
  // The retransmission object hears of the id only when it changes. Both words start at 0, so a
  // first id of 0, 0 is not forwarded.
  if (a != m_uUidA.load(std::memory_order_relaxed) || b != m_uUidB.load(std::memory_order_relaxed)) {
    m_uUidA.store(a, std::memory_order_relaxed);
    m_uUidB.store(b, std::memory_order_relaxed);
    // Buffer words A, B are the sender's high and low id words.
    m_oArq.SetUserUinValue(a, b);
  }
}

void CFECDec::CheckSnEdgeStatus() {
  const int edge = m_pGroup->GetSnEdgeStatus();
  if (!edge) return;
  PYXO_LOG(kLogInfo, "[INFO][FECCDec]: Get Edge Status: %d. \n", edge);
  PYXO_LOG(kLogInfo, "[INFO][CFECDec]: Endge recovery ok, reset list. \n");
  m_pGroup->vUpdateGroup(0);
  PYXO_LOG(kLogInfo, "[INFO][FECCDec]: Reset Edge Status: %d. \n", edge);
  m_pGroup->ResetEdgeStatus();
}

int CFECDec::Receive(CDatBuf* packet, const pyxo_fmt_info_t* read) {
  if (!packet) return 0;
  CFECDecSink* sink = m_pSink.load();
  // Tested before the header is read, because a flagged buffer may carry no bytes, as the one from
  // CDmxCh::GetOutput does.
  if (packet->GetFlags() & DATBUF_FLAG_EOS) {
    PYXO_LOG(kLogInfo, "[INFO] CFECDec: DBF_EOS.\n");
    Reset();
    if (sink) sink->SendPacket(packet);
    return 0;
  }
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  if (!m_pGroup || !m_pDecoder || packet->GetBuf(&data, &len) != 0 || !data ||
      !TakeOrReadHeader(data, len, read, &info)) {
    PYXO_LOG(kLogError, "[ERROR] CFECDec: Fmt error.\n");
    m_uError.fetch_or(kErrUnreadable, std::memory_order_relaxed);
    return 0;
  }
  // Cases that break go on to ArqPktProcess below the switch. An end of stream returns because
  // Reset has just reset the retransmission object, a retransmitted packet because it has already
  // been there.
  switch (info.type) {
    case FMT_TYPE_AUDIO:
    case FMT_TYPE_MERGE:
      AudioPktProcess(packet, info);
      break;
    case FMT_TYPE_CMD:
      if (info.cmd == FMT_CMD_EOS) {
        PYXO_LOG(kLogInfo, " CFECDec:  EOS pkt.\n");
        m_oRR.SetResetPending();
        packet->SetFlags(packet->GetFlags() | DATBUF_FLAG_EOS);
        if (sink) sink->SendPacket(packet);
        Reset();
        return 0;
      }
      if (info.cmd == FMT_CMD_PACK) AudioPktProcess(packet, info);
      break;
    case FMT_TYPE_FEC:
      FECPktProcess(packet);
      break;
    case FMT_TYPE_RR:
      RRPktProcess(packet);
      break;
    case FMT_TYPE_ARQ_ACK: {
      // A retransmitted packet is its audio packet once the retransmission object has taken it
      // apart; it then goes the way of a received one.
      if (ArqPktProcess(packet) != 0) {
        PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Arq packet process error.\n");
        return 0;
      }
      // info describes the packet as it arrived, so the header is read again from the changed
      // bytes.
      pyxo_fmt_info_t inner;
      if (packet->GetBuf(&data, &len) == 0 && data && pyxo_fmt_decode(data, len, &inner) == 0 &&
          pyxo_fmt_is_audio(&inner) == 1)
        AudioPktProcess(packet, inner);
      return 0;
    }
    default:
      break;
  }
  if (ArqPktProcess(packet) != 0) PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Arq packet process error.\n");
  return 0;
}

// The result of OnRecvData counts only if the packet can still be read afterwards; otherwise -1
// takes its place.
int CFECDec::ArqPktProcess(CDatBuf* packet) {
  const int r = m_oArq.OnRecvData(packet, 0);
  uint8_t* data = nullptr;
  int len = 0;
  if (packet->GetBuf(&data, &len) != 0 || !data) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]:  get buf error.\n");
    return -1;
  }
  pyxo_fmt_info_t info;
  if (pyxo_fmt_decode(data, len, &info) != 0) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]:  Fmt error.\n");
    return -1;
  }
  return r;
}

int CFECDec::RRPktProcess(CDatBuf* packet) {
  // The record lives in this stack frame, so its address is valid only during the NotifyRRStat
  // call.
  RRStatEvent_t record{1, packet};
  if (CFECDecSink* sink = m_pSink.load()) sink->NotifyRRStat(kEventRRStat, &record);
  return 0;
}

int CFECDec::AudioPktProcess(CDatBuf* packet, const pyxo_fmt_info_t& info) {
  uint8_t* data = nullptr;
  int len = 0;
  if (packet->GetBuf(&data, &len) != 0 || !data) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: AudioPktProcess get buf error.\n");
    return -1;
  }
  RememberUid(packet);
  // Sent before the group sees it, so delivery does not wait for FEC. The sink's result is
  // ignored: a packet refused as a duplicate is still offered to the group, which decides by its
  // own result whether it is measured.
  if (CFECDecSink* sink = m_pSink.load()) sink->SendPacket(packet);
  if (m_pGroup->lRecv(packet, 1, &info) == 0)
    m_oRR.DoAudioStatisProcess(packet, info, m_pGroup->GetStatistics());
  return 0;
}

// Indexes 0 to s - 1 are the group's audio packets and s to s + f - 1 its FEC packets. With s = 8
// and f = 2, i = 0..7 is fetched with speech 1 and i = 8, 9 with speech 0.
bool CFECDec::StageGroup(FECHeader& h) {
  m_pGroup->SnListReset();
  int s = 0;
  int f = 0;
  m_pGroup->vGetRecPktNum(&s, &f);
  for (int i = 0; i < s + f; ++i) {
    if (s > kRSMaxN || f > kRSMaxM) {
      PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: lRecSpeech : %d, lRecRS: %d. \n", s, f);
      return true;
    }
    // Cleared for each packet, so bytes that vRSGetPacket does not write are zero and not left
    // over from the packet before.
    memset(m_aCopy, 0, sizeof m_aCopy);
    const signed char speech = i < s ? 1 : 0;
    m_pGroup->vRSGetPacket(static_cast<unsigned short>(i), m_aCopy, h.usLen, speech);
    if (m_pGroup->AssembleRecoveryMatrix(m_aCopy, h.usLen, speech) != RS_OK) {
      PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Assemble Recovery Matrix error, recovery process abort. \n");
      m_pGroup->vUpdateGroup(1);
      return false;
    }
  }
  return true;
}

bool CFECDec::SendRecovered(FECHeader& h) {
  CFECDecSink* sink = m_pSink.load();
  int lost = m_pGroup->GetList().CalcLossPktNum(h.ucN);
  if (lost > kRSMaxN) lost = kRSMaxN;
  m_pGroup->ucCalculateRedundantNum(h.ucN, 0, 0);
  auto recovered = reinterpret_cast<uint8_t(*)[kRSBlockBytes]>(m_pDecoder->GetRecoverBuff());
  const uint32_t a = m_uUidA.load(std::memory_order_relaxed);
  const uint32_t b = m_uUidB.load(std::memory_order_relaxed);
  bool ok = true;
  for (int k = 0; k < lost; ++k) {
    CDatBuf* raw = nullptr;
    // Without a buffer the rest of the group is given up, but the result stays as it was: running
    // out of buffers is not a decoding error.
    if (sink->AllocOutputBuffer(&raw) != 0 || !raw) return ok;
    CRefPtr<CDatBuf> buf;
    buf.Attach(raw);
    uint8_t* out = nullptr;
    int len = 0;
    if (buf->GetBuf(&out, &len) != 0 || !out || buf->SetLen(h.usLen) != 0) return ok;
    buf->SetFlags(kFlagsRebuilt);
    buf->SetUID(a, b);
    if (m_pGroup->RSGetRecoveryPkt(h.ucN, out, &h, recovered, k) != RS_OK) continue;
    pyxo_fmt_info_t info;
    if (pyxo_fmt_decode(out, h.usLen, &info) != 0) {
      PYXO_LOG(kLogInfo, "[ERROR] CFECDec: Recovery Redundant Packet Formate error [SN = %d]\n", info.seq);
      m_uError.fetch_or(kErrRebuilt, std::memory_order_relaxed);
      ok = false;
      continue;
    }
    // A rebuilt packet carries the transport number of its place in the stream.
    buf->SetUdtSeq(info.seq);
    // The count grows only when the sink accepts the packet; a rebuilt copy of one that has
    // arrived meanwhile is refused and is no error.
    if (sink->SendPacket(buf.get()) == 0) m_nRebuilt.fetch_add(1, std::memory_order_relaxed);
  }
  return ok;
}

int CFECDec::FECPktProcess(CDatBuf* packet) {
  RememberUid(packet);
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  const uint8_t* block = nullptr;
  int blockLen = 0;
  // A payload under kMinFecPayload bytes sets the unreadable bit here, while a header that
  // vFmtDecodeHeader refuses is logged without setting one.
  if (packet->GetBuf(&data, &len) != 0 || !data || pyxo_fmt_decode(data, len, &info) != 0 ||
      pyxo_fmt_payload(&info, &block, &blockLen) != 0 || blockLen < kMinFecPayload) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Decode RS packet Fmt error.\n");
    m_uError.fetch_or(kErrUnreadable, std::memory_order_relaxed);
    return -1;
  }
  FECHeader h;
  if (!CRSDataGroupReceive::vFmtDecodeHeader(block, blockLen, &h)) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode RS Header packet fmt error.\n");
    return -1;
  }
  // N and M are published after this test, so GetRSFecParam describes the last FEC packet the
  // group accepted.
  if (m_pGroup->lRecv(packet, 0) != 0) return 0;
  m_nN.store(h.ucN, std::memory_order_relaxed);
  m_nM.store(h.ucM, std::memory_order_relaxed);
  int r = m_pGroup->enMonitorGroup(&h);
  // Called before the result is sorted out, so groups that cannot be solved enter the recovery
  // rate too. After that, a group that is not ready is left untouched to wait for more packets,
  // and the other failures update it at once.
  m_pGroup->lCalRSRecoveryRate(r == 0, &h, 0, 0);
  if (r == RS_ERR_NOT_YET) return 0;
  if (r == RS_ERR_BAD_HEADER) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Recovery Redundant Packet error, [Rs SN = %d]. \n", h.usSn);
    m_pGroup->vUpdateGroup(0);
    m_pGroup->vUpdateGroup(1);
    return 0;
  }
  if (r != 0) {
    m_pGroup->vUpdateGroup(1);
    return 0;
  }
  if (!StageGroup(h)) return 0;
  if (m_pGroup->RSValidationCheck(&h) != 0) {
    CheckSnEdgeStatus();
    return 0;
  }
  r = m_pDecoder->enRSDecodeProcess(&h, m_pGroup->GetDecodeHeaders(), m_pGroup->GetDecodeBlocks());
  if (r != 0 || !m_pSink.load()) {
    CheckSnEdgeStatus();
    return 0;
  }
  const bool ok = SendRecovered(h);
  m_pGroup->resetPayloadBuff();
  // Comes after SendRecovered, which still reads the group's list, because an edge status makes
  // this call update the group.
  CheckSnEdgeStatus();
  if (!ok) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Recovery Redundant Packet error, [Rs SN = %d]. \n", h.usSn);
    m_pGroup->vUpdateGroup(0);
  } else {
    m_pGroup->vUpdateGroup(1);
  }
  return 0;
}

}  // namespace PX
