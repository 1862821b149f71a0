/*
 * Collects coded frames into packets and leaves the byte format to a version-specific subclass.
 * The first frame obtains a buffer from the sink and starts the packet; each frame is then written
 * and counted, and reaching the frames-per-packet limit finishes the packet and sends it. The sink
 * must be set with Init before encoding, as buffers, sequence numbers and delivery all come from
 * it. Flush, end of stream and parameter changes close a partly filled packet first.
 */
#include "packet/fenwa_enc.h"

#include <new>

#include "packet/fenwa_enc_v1.h"
#include "packet/fenwa_enc_v3.h"

namespace PX {

namespace {

constexpr int kLegacyRate = 8000;

// Version 1 exists only for 8000 Hz mono; 2 and any other legacy request become version 2.
int EffectiveVersion(const FenwaEncParam_t& p) {
  if (p.nFormatVersion == 1) return p.nSampleRate == kLegacyRate && p.nChannels == 1 ? 1 : 2;
  // Anything other than 1 or 2 selects version 3, including 0 and negative values.
  return p.nFormatVersion == 2 ? 2 : 3;
}

}  // namespace

CFenwaEnc::~CFenwaEnc() = default;

CFenwaEnc* CFenwaEnc::CreateEnc(FenwaEncParam_t* param) {
  if (!param) return nullptr;
  const int version = EffectiveVersion(*param);
  // Only a version 1 request is written back: 1 at 16000 Hz becomes 2 in param, while 7 stays 7
  // although a version 3 packetiser is made.
  if (param->nFormatVersion == 1) param->nFormatVersion = version;
  CFenwaEnc* enc = nullptr;
  if (version == 1) {
    enc = new (std::nothrow) CFenwaEncV1();
  } else if (version == 2) {
    enc = new (std::nothrow) CFenwaEncV2();
  } else {
    enc = new (std::nothrow) CFenwaEncV3();
  }
  if (enc) enc->SetParam(param);
  return enc;
}

int CFenwaEnc::CalcBufferSize(FenwaEncParam_t* param, int frameBytes) {
  if (!param) return 0;
  switch (EffectiveVersion(*param)) {
    case 1:
      return CFenwaEncV1::CalcBufferSize(param, frameBytes);
    case 2:
      return CFenwaEncV2::CalcBufferSize(param, frameBytes);
    default:
      return CFenwaEncV3::CalcBufferSize(param, frameBytes);
  }
}

int CFenwaEnc::ClampFramePerPacket(int n) {
  if (n < 1) return 1;
  return n > kMaxFramePerPacket ? kMaxFramePerPacket : n;
}

bool CFenwaEnc::NewPacketBuffer(uint8_t** data, int* room) {
  m_pPacket.Reset();
  if (!m_pSink) return false;
  CDatBuf* buf = nullptr;
  const int r = m_pSink->GetFenwaPacketBuffer(&buf);
  CRefPtr<CDatBuf> held;
  held.Attach(buf);
  if (r != 0 || !held) return false;
  CDatBlk* blk = nullptr;
  held->GetBlk(&blk, nullptr, nullptr);
  CRefPtr<CDatBlk> block;
  block.Attach(blk);
  const int space = held->GetMaxLen();
  if (!block || space <= 0) return false;
  *data = block->GetData() + held->GetOffset();
  *room = space;
  // The buffer becomes current only after every check has passed; on failure there is no current
  // packet, and data and room are unchanged.
  m_pPacket = std::move(held);
  return true;
}

void CFenwaEnc::SendCurrent() {
  int n = 0;
  FinishPacket(&n);
  // FinishPacket supplies the final length, so it has to run before the buffer is given its length
  // and sent.
  m_pPacket->SetLen(n);
  m_pSink->SendFenwaPacket(m_pPacket.get());
  m_pPacket.Reset();
  m_nFrames = 0;
}

int CFenwaEnc::Encode(const uint8_t* data, int length, uint32_t sourceId, int64_t ts100n, int64_t encTs,
                      uint16_t frameEnergy, bool energyFlag) {
  if (m_nFrames == 0) {
    uint8_t* buffer = nullptr;
    int room = 0;
    if (!NewPacketBuffer(&buffer, &room)) return -1;
    // The number is drawn after the buffer is secured, so a failed request leaves no gap in the
    // sequence.
    const uint16_t sequence = static_cast<uint16_t>(m_pSink->AllocSN());
    m_pPacket->SetFlags(DATBUF_FLAG_CODED);
    m_pPacket->SetTS0(sequence);
    m_pPacket->SetEncTS(encTs);
    StartPacket(buffer, room, sourceId, ts100n, sequence, frameEnergy, energyFlag);
  }
  if (!m_pPacket) return -1;
  const int r = EncodeFrame(data, length);
  // The frame counts whatever EncodeFrame answers. With three frames per packet, the third call
  // sends the packet and the fourth opens a new one.
  if (++m_nFrames >= m_nFramePerPacket) SendCurrent();
  return r;
}

int CFenwaEnc::Flush() {
  if (m_nFrames > 0 && m_pPacket) SendCurrent();
  m_nFrames = 0;
  return 0;
}

int CFenwaEnc::EOS(uint32_t sourceId) {
  // Pending frames must go out first: they precede the end of stream, and NewPacketBuffer drops
  // the current packet.
  Flush();
  uint8_t* buffer = nullptr;
  int room = 0;
  if (!NewPacketBuffer(&buffer, &room)) return -1;
  int n = 0;
  // The end-of-stream packet is written with sequence 0 and draws no number from the sink.
  const int r = EncodeEOS(buffer, room, sourceId, 0, &n);
  m_pPacket->SetLen(n);
  m_pPacket->SetFlags(DATBUF_FLAG_EOS);
  m_pSink->SendFenwaPacket(m_pPacket.get());
  m_pPacket.Reset();
  return r;
}

int CFenwaEnc::SetFramePerPacket(int n) {
  Flush();
  m_nFramePerPacket = ClampFramePerPacket(n);
  return 0;
}

int CFenwaEnc::UpdateParam(FenwaEncParam_t* param) {
  // The flush comes before the null check in SetParam, so a null param still sends the pending
  // frames and then answers -1.
  Flush();
  return SetParam(param);
}

int CFenwaEnc::SetParam(FenwaEncParam_t* param) {
  if (!param) return -1;
  m_nFramePerPacket = ClampFramePerPacket(param->nFramePerPacket);
  return 0;
}

}  // namespace PX
