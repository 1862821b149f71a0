/*
 * Collects passing audio packets into groups and emits parity blocks after the last packet of each
 * group. Receive sends end of stream and unprotected packets straight to the sink and hands the
 * others to FECEncProcess. There m_cPos selects the slot, and vCheckPacketType closes the group
 * and returns the position to 0. Reset also switches encoding off, so the enabled flag must be set
 * again, for instance through ucGetSysRR, before the next packet that is to be protected.
 */
#include "packet/fec/fec_enc.h"

#include <cstring>

#include "engineos/pyxo_log.h"
#include "packet/fec/rs_data_group_send.h"
#include "packet/format/pyxo_fmt_dec.h"

namespace PX {

namespace {

constexpr int kLogError = 1;
constexpr int kLogInfo = 2;

uint8_t Clamp10(int v) { return static_cast<uint8_t>(v > kRSMaxN ? kRSMaxN : (v < 0 ? 0 : v)); }

}  // namespace

CFECEnc::CFECEnc() { Reset(); }

int CFECEnc::SetSink(CFECEncSink* sink) {
  m_pSink = sink;
  return 0;
}

int CFECEnc::Reset() {
  m_cPos = 0;
  m_ucN = 10;
  m_ucM = 1;
  m_bEnabled.store(false, std::memory_order_relaxed);
  m_nMaxLen = 0;
  // Without FEC the reset runs for every packet; the stored blocks are cleared only when used.
  if (m_bBlocksUsed) memset(m_aFecBlocks, 0, sizeof m_aFecBlocks);
  m_bBlocksUsed = false;
  memset(m_aSeq, 0, sizeof m_aSeq);
  return 0;
}

// The flag is judged on the values as given, the stored ones are capped: 20 and 3 are kept as 10
// and 3, while 3 and 5 turn FEC off.
int CFECEnc::SetRSPacketRedundance(int n, int m, bool /*flag*/) {
  m_nCfgN.store(n > kRSMaxN ? kRSMaxN : n, std::memory_order_relaxed);
  m_nCfgM.store(m > kRSMaxM ? kRSMaxM : m, std::memory_order_relaxed);
  m_bEnabled.store(n > 0 && m > 0 && m <= n, std::memory_order_relaxed);
  PYXO_LOG(kLogInfo, "[INFO] [CFECEnc]: RS FEC Configuration: [N = %d]  [M = %d]\n", n, m);
  return 0;
}

int CFECEnc::ucGetSysRR(unsigned char* n, unsigned char* m) {
  const int cn = GetConfiguredN();
  const int cm = GetConfiguredM();
  if (n) *n = static_cast<unsigned char>(cn);
  if (m) *m = static_cast<unsigned char>(cm);
  m_bEnabled.store(cn >= 1 && cm >= 1 && cm <= cn, std::memory_order_relaxed);
  return 0;
}

void CFECEnc::vRSSetParameters(unsigned char n, unsigned char m) {
  m_ucN = Clamp10(n);
  m_ucM = Clamp10(m);
}

void CFECEnc::vRSGetParameters(unsigned char* n, unsigned char* m) {
  if (n) *n = Clamp10(m_ucN);
  if (m) *m = Clamp10(m_ucM);
}

void CFECEnc::vCheckPacketType(unsigned char, unsigned char n) {
  if (m_cPos >= n) {
    m_cPos = 0;
    m_nGroupComplete = 1;
  } else {
    m_nGroupComplete = 0;
  }
}

int CFECEnc::CheckRSParameters(FECHeader* header) {
  return CheckFECHeader(header, kLogError, __FILE__, __LINE__);
}

int CFECEnc::GetReturnError(int* error) {
  if (!error) return 1;
  *error = m_nError.load(std::memory_order_relaxed);
  return 0;
}

int CFECEnc::Receive(CDatBuf* packet) {
  if (!packet) return 0;
  const bool eos = (packet->GetFlags() & DATBUF_FLAG_EOS) != 0;
  if (eos) {
    Reset();
    if (m_pSink) m_pSink->SendPacket(packet);
    return 0;
  }
  if (!IsEnabled()) {
    // A group left unfinished when FEC goes off is dropped; after a complete one the position is
    // already 0.
    if (m_nGroupComplete == 0) Reset();
    if (m_pSink) m_pSink->SendPacket(packet);
    return 0;
  }
  if (FECEncProcess(packet) != 0) PYXO_LOG(kLogError, "[INFO][CFECEnc] FECEncProcess error.\n");
  return 0;
}

int CFECEnc::FECEncProcess(CDatBuf* packet) {
  uint8_t* data = nullptr;
  int len = 0;
  if (!packet || packet->GetBuf(&data, &len) != 0 || !data) {
    PYXO_LOG(kLogError, "[INFO][CFECEnc] Receive GetBuf error.\n");
    return -1;
  }
  pyxo_fmt_info_t info;
  const int parsed = pyxo_fmt_decode(data, len, &info);
  // The length must be checked before the copy below, which writes into a slot of fixed size.
  if (parsed != 0 || len > kMaxPacketBytes) {
    PYXO_LOG(kLogError, "[INFO][CFECEnc] Receive decode audio error: %d.\n", parsed);
    m_nError.fetch_or(kErrUnreadable, std::memory_order_relaxed);
    return -1;
  }
  // N and M are fixed for the whole group: a change from 5 to 8 at the third packet still closes
  // this group at 5.
  if (m_cPos == 0) {
    m_ucGroupN = Clamp10(m_ucN);
    m_ucGroupM = Clamp10(m_ucM);
  }
  if (!m_pSink) return 0;
  uint8_t* slot = m_oEncoder.GetDataBlock(m_cPos % kRSMaxN);
  memcpy(slot, data, static_cast<size_t>(len));
  // Parity covers the longest length, so shorter packets take part with zeros: with lengths 100
  // and 120, the first adds 20 zero bytes.
  memset(slot + len, 0, static_cast<size_t>(kRSBlockBytes - len));
  if (len > m_nMaxLen) m_nMaxLen = len;
  ++m_cPos;
  m_aSeq[(m_cPos - 1) % kRSMaxN] = static_cast<uint16_t>(packet->GetTS0());
  m_bBlocksUsed = true;
  vCheckPacketType(0, m_ucGroupN);
  // Read before the packet is handed on, because the parity blocks sent later still need it.
  const int packetSize = packet->GetPacketSizeInband();
  m_pSink->SendPacket(packet);
  if (m_nGroupComplete != 1) return 0;

  const int n = m_ucGroupN;
  const int m = m_ucGroupM < n ? m_ucGroupM : n;
  const int l = m_nMaxLen;
  const int r = m_oEncoder.enRSEncodeProcess(m_oEncoder.GetDataBlock(0), &m_aParity[0][0], n, m, l);
  // Clearing L bytes is enough, as no packet of the group was longer. It comes before the error
  // check, so a failed encoding also leaves zeroed slots.
  for (int j = 0; j < kRSMaxN; ++j) memset(m_oEncoder.GetDataBlock(j), 0, static_cast<size_t>(l));
  m_nMaxLen = 0;
  if (r != 0) {
    PYXO_LOG(kLogError, "[ERROR][CFECEnc] enRSEncodeProcess error: %d.\n", r);
    m_nError.fetch_or(kErrEncode, std::memory_order_relaxed);
    return -1;
  }
  // Blocks from k = N on repeat earlier ones: N = 2 and M = 3 send blocks 0 and 1, then block 0
  // again from m_aFecBlocks, which the earlier rounds filled. Parity is numbered after the data,
  // so with N = 5 block 1 has index 6.
  for (int k = 0; k < m_ucGroupM; ++k) {
    const bool repeat = k >= n;
    const int j = repeat ? (k - n) % kRSMaxN : k;
    FECHeader h{static_cast<uint16_t>(l),
                static_cast<uint8_t>(n + j),
                static_cast<uint8_t>(n),
                static_cast<uint8_t>(m),
                m_aSeq[j],
                kRSTypeReedSolomon};
    if (repeat) {
      if (CheckFECHeader(&h, kLogInfo, __FILE__, __LINE__) != 0) return 0;
      m_pSink->EncodeSendMultiRsPacket(m_aFecBlocks[j], l + kFECBlockOverhead, packetSize);
      continue;
    }
    if (CheckRSParameters(&h) != 0) {
      PYXO_LOG(kLogError, "[ERROR][CFECEnc] CheckRSParameters error.\n");
      return 0;
    }
    uint8_t* block = m_aFecBlocks[k % kRSMaxN];
    CRSDataGroupSend::vFmtEncodeHeader(h, l, block, m_aParity[k]);
    m_pSink->EncodeSendRedundant(block, l + kFECBlockOverhead, packetSize);
  }
  return 0;
}

}  // namespace PX
