#include "packet/fw_dec.h"

#include <algorithm>
#include <cstring>

#include "engine/parser/par_ctx.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/packet_strm_type.h"

namespace PX {

namespace {

constexpr int kLogError = 1;
constexpr int kFrame100n = 200000;  // 20 ms
constexpr int kCodedBits = 16;
constexpr uint8_t kFallbackCodec = 14;  // Opus
constexpr uint32_t kSenderStillSending = 2;

int ReqOne(int pin, ParBufReq_t* req, int bytes, std::atomic<uint32_t>& error) {
  if (pin != 0 || !req) {
    error.fetch_or(CFWDec::kErrBadArgument, std::memory_order_relaxed);
    return kFWErrInvalidArgument;
  }
  *req = {1, bytes, 0};
  return 0;
}

}  // namespace

CFWDec::CFWDec() : CXFormParserBase(kName) { memset(&m_oInfo, 0, sizeof m_oInfo); }

CFWDec::~CFWDec() = default;

int CFWDec::GetInputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index != 0) return kParNoMoreEntries;
  return CreatePacketStrmType(out);
}

int CFWDec::CheckInputType(CParStrmType* /*type*/) { return 0; }

int CFWDec::GetOutputType(int /*index*/, CParStrmType** out) {
  if (out) *out = nullptr;
  return kParNoMoreEntries;
}

int CFWDec::CheckOutputType(CParStrmType* /*type*/) { return 0; }

int CFWDec::GetInputBufReq(int pin, ParBufReq_t* req) { return ReqOne(pin, req, kInputBufBytes, m_nError); }

int CFWDec::GetOutputBufReq(int pin, ParBufReq_t* req) { return ReqOne(pin, req, kOutputBufBytes, m_nError); }

void CFWDec::ReleasePacket() {
  m_pPacket.Reset();
  m_pBlk.Reset();
  m_nFrameOffset = 0;
  m_nFrameLen = 0;
}

int CFWDec::StartParser() {
  ReleasePacket();
  m_pOutType.Reset();
  m_bEosPending = false;
  m_nHeartBeat = 1;
  return 0;
}

int CFWDec::StopParser() {
  ReleasePacket();
  m_pOutType.Reset();
  m_bEosPending = false;
  return 0;
}

int CFWDec::EnableOutput(bool on) {
  m_bOutputEnabled.store(on, std::memory_order_relaxed);
  return 0;
}

int CFWDec::EnableOutputByUid(bool on, unsigned low, unsigned high) {
  const uint64_t uid = (uint64_t{high} << 32) | low;
  CSysAutoLock hold(&m_oMutedLock);
  auto it = std::find(m_vMuted.begin(), m_vMuted.end(), uid);
  if (on && it != m_vMuted.end()) m_vMuted.erase(it);
  if (!on && it == m_vMuted.end()) m_vMuted.push_back(uid);
  return 0;
}

bool CFWDec::IsMuted(uint64_t uid) {
  CSysAutoLock hold(&m_oMutedLock);
  return std::find(m_vMuted.begin(), m_vMuted.end(), uid) != m_vMuted.end();
}

void CFWDec::NotifyHeartBeat() {
  CParCtx* ctx = GetCtx();
  if (!ctx) return;
  if (m_nUserCnt == 0) {
    ctx->NotifyEvent(kEventUserEntered, m_nUidLow, kSenderStillSending);
    ctx->NotifyEvent(kEventUserSending, m_nUidLow, m_nUidHigh);
    return;
  }
  for (int i = 0; i < m_nUserCnt; ++i) {
    ctx->NotifyEvent(kEventUserSending, static_cast<uint32_t>(m_aUsers[i]),
                     static_cast<uint32_t>(m_aUsers[i] >> 32));
  }
}

bool CFWDec::UpdateOutputType() {
  if (m_pOutType && m_nTypeCodec == m_oInfo.codec && m_nTypeChannels == m_oInfo.channels &&
      m_nTypeMode == m_oInfo.mode)
    return true;
  m_nTypeCodec = m_oInfo.codec;
  m_nTypeChannels = m_oInfo.channels;
  m_nTypeMode = m_oInfo.mode;
  m_pOutType.Reset();
  uint8_t codec = m_oInfo.codec;
  if (codec >= PACKET_ENC_IN_TYPES_CNT) {
    LogCodecIDError();
    codec = kFallbackCodec;
  }
  CParStrmType* t = nullptr;
  CParStrmType::CreateAudio(&t, PACKET_ENC_IN_TYPES[codec], MOD_TO_SRATE[m_oInfo.mode & 7], m_oInfo.channels,
                            kCodedBits, kFrame100n, 0);
  m_pOutType.Attach(t);
  return static_cast<bool>(m_pOutType);
}

int CFWDec::ProcessInput(int /*pin*/, CDatBuf* buf) {
  CRefPtr<CDatBuf> held(buf);
  ReleasePacket();
  if (!buf) return kParInputHold;
  if (buf->GetFlags() & DATBUF_FLAG_EOS) {
    m_bEosPending = true;
    m_nHeartBeat = 1;
    return kParInputPush;
  }
  CDatBlk* rawBlk = nullptr;
  int offset = 0;
  int length = 0;
  buf->GetBlk(&rawBlk, &offset, &length);
  CRefPtr<CDatBlk> blk;
  blk.Attach(rawBlk);
  if (!blk || length <= 0) return kParInputHold;

  const uint8_t* packet = blk->GetData() + offset;
  if (pyxo_fmt_decode(packet, length, &m_oInfo) != 0) {
    LogDecodeError();
    return kParInputHold;
  }
  if (pyxo_fmt_is_audio(&m_oInfo) != 1) {
    LogPacketTypeWarning();
    return kParInputHold;
  }
  if (buf->GetFlags() & DATBUF_FLAG_UID_VALID) {
    buf->GetUID(&m_nUidHigh, &m_nUidLow);
  } else {
    m_nUidLow = m_oInfo.srcid;
    m_nUidHigh = 0;
  }
  m_nUid = (uint64_t{m_nUidHigh} << 32) | m_nUidLow;
  if (m_oInfo.user_cnt >= 1 && m_oInfo.user_cnt <= PYXO_FMT_MAX_USERS) {
    m_nUserCnt = m_oInfo.user_cnt;
    memcpy(m_aUsers, m_oInfo.users, sizeof m_aUsers);
    CPYXOEngineStat::GetInstance()->onReportServerMix(true);
  }
  m_nTS1 = buf->GetTS1();
  m_nTS2 = static_cast<uint32_t>(buf->GetTS2());
  m_nTS0 = static_cast<int64_t>(pyxo_fmt_ts_100n(&m_oInfo, m_oInfo.ts));
  if (!UpdateOutputType()) {
    LogOutofMemoryError();
    m_nError.fetch_or(kErrMemory, std::memory_order_relaxed);
    return kFWErrOutOfMemory;
  }
  const uint8_t* frame = nullptr;
  int frameLen = 0;
  if (pyxo_fmt_payload(&m_oInfo, &frame, &frameLen) != 0) return kParInputHold;
  m_pPacket = std::move(held);
  m_pBlk = std::move(blk);
  m_nFrameOffset = static_cast<int32_t>(frame - m_pBlk->GetData());
  m_nFrameLen = frameLen;

  m_nHeartBeat -= m_oInfo.duration;
  if (m_nHeartBeat <= 0) {
    NotifyHeartBeat();
    m_nHeartBeat = kHeartBeatFrames;
  }
  m_pPacket->GetRSFecParam(&m_nRSFirst, &m_nRSSecond);
  m_nBitRate = m_pPacket->GetBitRate();
  m_nArqDelay = m_pPacket->GetArqDelayParam();
  m_nUdtSeq = m_pPacket->GetUdtSeq();

  if (!m_bOutputEnabled.load(std::memory_order_relaxed) || IsMuted(m_nUid)) {
    ReleasePacket();
    return kParInputHold;
  }
  return kParInputPush;
}

int CFWDec::ProcessOutput(int /*pin*/, CDatBuf* buf) {
  if (!buf) {
    m_nError.fetch_or(kErrBadArgument, std::memory_order_relaxed);
    return kFWErrNullPointer;
  }
  if (m_bEosPending) {
    m_bEosPending = false;
    buf->SetFlags(DATBUF_FLAG_EOS);
    // No bytes of the pool's block pass for a frame.
    buf->SetLen(0);
    return m_pPacket ? kParOutputMore : kParOutputLast;
  }
  if (!m_pPacket) return kParOutputNeedInput;
  buf->SetBlk(m_pBlk.get(), m_nFrameOffset, m_nFrameLen);
  buf->SetStrmType(m_pOutType.get());
  buf->SetTS0(m_nTS0);
  buf->SetTS1(m_nTS1);
  buf->SetTS2(m_nTS2);
  buf->SetEncTS(m_oInfo.ts);
  buf->SetFlags(kFrameFlags);
  buf->SetUID(m_nUidHigh, m_nUidLow);
  buf->SetKey(m_pPacket->GetKey());
  buf->SetRSFecParam(m_nRSFirst, m_nRSSecond);
  buf->SetBitRate(m_nBitRate);
  buf->SetArqDelayParam(m_nArqDelay);
  buf->SetUdtSeq(m_nUdtSeq);
  buf->SetFramenum(m_oInfo.duration, m_oInfo.seq);
  m_nLastSeq = m_oInfo.seq;

  const uint8_t* frame = nullptr;
  int frameLen = 0;
  if (pyxo_fmt_payload(&m_oInfo, &frame, &frameLen) != 0) {
    ReleasePacket();
    return kParOutputLast;
  }
  m_nFrameOffset = static_cast<int32_t>(frame - m_pBlk->GetData());
  m_nFrameLen = frameLen;
  m_nTS0 += kFrame100n;
  return kParOutputMore;
}

void CFWDec::LogDecodeError() { PYXO_LOG(kLogError, " FWDec: Packet Decode Error\n"); }

void CFWDec::LogPacketTypeWarning() { PYXO_LOG(kLogError, " FWDec: Packet type error\n"); }

void CFWDec::LogCodecIDError() { PYXO_LOG(kLogError, " FWDec: Packet CodecID error\n"); }

void CFWDec::LogOutofMemoryError() { PYXO_LOG(kLogError, " FWDec: Out of Memory\n"); }

void CFWDec::LogInternalError(const char* file, int line) {
  PYXO_LOG(kLogError, " FWDec: Internal Error [%s] [#%d]\n", file, line);
}

}  // namespace PX
