#include "packet/fec/fec_enc_parser.h"

#include <cstring>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/packet_strm_type.h"
#include "packet/packet_write.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;
constexpr uint8_t kFecFlags = FMT_V3_PREFIX16 | FMT_V3_SEQ | FMT_V3_TS;
constexpr uint8_t kEosFlags = FMT_V3_FORMAT | FMT_V3_PREFIX16 | FMT_V3_SEQ | FMT_V3_TS;
constexpr uint8_t kMergedTypeByte = FMT_TYPE_MERGE << 4;

int ReqOne(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  *req = {1, CFECEncParser::kBufBytes, 0};
  return 0;
}

}  // namespace

CFECEncParser::CFECEncParser() : CXFormParserBase(kName) {
  m_oEnc.SetSink(this);
  m_vMerge.reserve(kMergeListCap);
}

CFECEncParser::~CFECEncParser() {
  ClearMergeList();
  m_oQueue.Clear();
}

int CFECEncParser::GetInputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  return index == 0 ? CreatePacketStrmType(out) : kParNoMoreEntries;
}

int CFECEncParser::GetOutputType(int index, CParStrmType** out) { return GetInputType(index, out); }

int CFECEncParser::CheckInputType(CParStrmType* /*type*/) { return 0; }

int CFECEncParser::CheckOutputType(CParStrmType* /*type*/) { return 0; }

int CFECEncParser::GetInputBufReq(int pin, ParBufReq_t* req) { return ReqOne(pin, req); }

int CFECEncParser::GetOutputBufReq(int pin, ParBufReq_t* req) { return ReqOne(pin, req); }

int CFECEncParser::StartParser() {
  m_oEnc.Reset();
  m_oQueue.Clear();
  ClearMergeList();
  return 0;
}

int CFECEncParser::StopParser() { return StartParser(); }

int CFECEncParser::SetRSPacketRedundance(int n, int m, bool flag) {
  return m_oEnc.SetRSPacketRedundance(n, m, flag);
}

int CFECEncParser::SetMergePacketMode(bool on) {
  if (m_bMerge.exchange(on, std::memory_order_relaxed) != on)
    PYXO_LOG(kLogInfo, "[Received From Server]blEnableMerge %s\n", on ? "On" : "Off");
  return 0;
}

int CFECEncParser::EnablePyxoArq(bool on) {
  if (m_bArq.exchange(on, std::memory_order_relaxed) != on)
    PYXO_LOG(kLogInfo, "[Received From Server]blEnableArq %s\n", on ? "On" : "Off");
  return 0;
}

int CFECEncParser::ProcessInput(int /*pin*/, CDatBuf* packet) {
  if (packet && (packet->GetFlags() & DATBUF_FLAG_EOS)) ClearMergeList();
  const int n = m_oEnc.GetConfiguredN();
  const int m = m_oEnc.GetConfiguredM();
  m_oEnc.SetEnabled(m >= 1 && n >= 1 && m <= n);
  m_oEnc.vRSSetParameters(static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(m & 0xFF));
  m_oEnc.Receive(packet);
  return m_oQueue.Empty() ? kParInputHold : kParInputPush;
}

int CFECEncParser::ProcessOutput(int /*pin*/, CDatBuf* buf) {
  if (!buf) return kFWErrNullPointer;
  for (;;) {
    CDatBuf* raw = nullptr;
    if (m_oQueue.QueueOut(&raw) != 0 || !raw) return kNothingQueued;
    CRefPtr<CDatBuf> packet;
    packet.Attach(raw);
    if (!CopyPacketInto(packet.get(), buf)) {
      PYXO_LOG(kLogInfo, "[ERROR][CFECEnc] A packet of %d bytes does not fit its output.\n",
               packet->GetLen());
      continue;
    }
    return m_oQueue.Empty() ? kParOutputLast : kParOutputMore;
  }
}

void CFECEncParser::ClearMergeList() {
  CSysAutoLock hold(&m_oMergeLock);
  for (FecDataItem& item : m_vMerge) item.pBuf->Release();
  m_vMerge.clear();
}

CDatBuf* CFECEncParser::TakeMergeHead() {
  CSysAutoLock hold(&m_oMergeLock);
  if (m_vMerge.empty()) return nullptr;
  CDatBuf* head = m_vMerge.front().pBuf;
  m_vMerge.erase(m_vMerge.begin());
  return head;
}

size_t CFECEncParser::GetMergeListSize() {
  CSysAutoLock hold(&m_oMergeLock);
  return m_vMerge.size();
}

int CFECEncParser::SendPacket(CDatBuf* packet) {
  if (!packet) return -1;
  if (IsPyxoArqEnabled()) ArqEosProcess(packet);
  if (!IsMergePacketMode()) return m_oQueue.QueueIn(packet);
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  if (packet->GetBuf(&data, &len) != 0 || !data || len <= 0 || pyxo_fmt_decode(data, len, &info) != 0)
    return -1;
  if (info.type != FMT_TYPE_AUDIO) return m_oQueue.QueueIn(packet);
  data[0] = kMergedTypeByte;
  CRefPtr<CDatBuf> fec;
  fec.Attach(TakeMergeHead());
  if (!fec) return m_oQueue.QueueIn(packet);
  uint8_t* fecData = nullptr;
  int fecLen = 0;
  fec->GetBuf(&fecData, &fecLen);
  const bool fits = fecData && fecLen > 0 && packet->GetMaxLen() - len >= fecLen && len + fecLen <= kBufBytes;
  if (!fits) {
    // Without room behind the audio packet the FEC packet follows it on its own.
    m_oQueue.QueueIn(packet);
    return m_oQueue.QueueIn(fec.get());
  }
  memcpy(data + len, fecData, static_cast<size_t>(fecLen));
  packet->SetLen(len + fecLen);
  return m_oQueue.QueueIn(packet);
}

CDatBuf* CFECEncParser::BuildFecPacket(unsigned char* block, int len, int packetSize) {
  CDatBuf* buf = nullptr;
  if (GetOutputBuffer(0, &buf) != 0 || !buf) {
    if (buf) buf->Release();
    return nullptr;
  }
  uint8_t* data = nullptr;
  int room = 0;
  ++m_usFecCounter;
  const pyxo_fmt_param_t p = MakePacketParam(FMT_TYPE_FEC, kFecFlags, m_usFecCounter, SysGetTimeMS());
  pyxo_fmt_enc_t st;
  int n = 0;
  if (!GetWritableRoom(buf, &data, &room) || pyxo_fmt_enc_begin_v3(&p, data, room, &st) != 0 ||
      pyxo_fmt_enc_payload_v3(&st, block, len) != 0 || pyxo_fmt_enc_end_v3(&st, &n) != 0) {
    buf->Release();
    return nullptr;
  }
  buf->SetLen(n);
  buf->SetFlags(DATBUF_FLAG_CODED);
  buf->SetTS0(m_usFecCounter);
  buf->SetPacketSizeInband(packetSize);
  return buf;
}

int CFECEncParser::EncodeSendRedundant(unsigned char* block, int len, int packetSize) {
  CRefPtr<CDatBuf> buf;
  buf.Attach(BuildFecPacket(block, len, packetSize));
  if (!buf) return -1;
  if (!IsMergePacketMode()) {
    SendPacket(buf.get());
    return 0;
  }
  CSysAutoLock hold(&m_oMergeLock);
  if (m_usFecCounter == 0) {
    for (FecDataItem& item : m_vMerge) item.pBuf->Release();
    m_vMerge.clear();
  }
  if (m_vMerge.size() >= kMergeListCap) {
    // No audio has come for a long while: the packet goes out unmerged.
    m_oQueue.QueueIn(buf.get());
    return 0;
  }
  auto at = m_vMerge.begin();
  while (at != m_vMerge.end() && at->nSeq <= m_usFecCounter) ++at;
  m_vMerge.insert(at, FecDataItem{m_usFecCounter, buf.Detach()});
  return 0;
}

int CFECEncParser::EncodeSendMultiRsPacket(unsigned char* block, int len, int packetSize) {
  CRefPtr<CDatBuf> buf;
  buf.Attach(BuildFecPacket(block, len, packetSize));
  if (buf) SendPacket(buf.get());
  return 0;
}

int CFECEncParser::ArqEosProcess(CDatBuf* packet) {
  const uint32_t t = SysGetTimeMS();
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  if (!packet || packet->GetBuf(&data, &len) != 0 || !data || pyxo_fmt_decode(data, len, &info) != 0)
    return -1;
  // Only an end of stream is repeated: repeating before another command would end a live stream.
  if (info.type != FMT_TYPE_CMD || info.cmd != FMT_CMD_EOS) return 0;
  ++m_usEosCounter;
  const pyxo_fmt_param_t p = MakePacketParam(FMT_TYPE_CMD, kEosFlags, m_usEosCounter, t);
  for (int i = 0; i < kEosRepeats; ++i) {
    CDatBuf* raw = nullptr;
    if (GetOutputBuffer(0, &raw) != 0 || !raw) {
      if (raw) raw->Release();
      return -1;
    }
    CRefPtr<CDatBuf> buf;
    buf.Attach(raw);
    uint8_t* out = nullptr;
    int room = 0;
    int n = 0;
    if (!GetWritableRoom(buf.get(), &out, &room) || pyxo_fmt_enc_eos_v3(&p, out, room, &n) != 0) return -1;
    buf->SetLen(n);
    buf->SetPacketSizeInband(1);
    buf->SetFlags(DATBUF_FLAG_EOS);
    m_oQueue.QueueIn(buf.get());
  }
  return 0;
}

}  // namespace PX
