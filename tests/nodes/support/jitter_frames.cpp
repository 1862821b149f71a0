/*
 * Builds the coded, end-of-stream and output buffers that the jitter and decoder tests use, and
 * scripts a decoder whose output shows which frame it came from. MakeFrame puts a marker into the
 * payload, DecodeFrame reads it back, and GetDecoded fills a PCM frame with it. A loss travels the
 * same way with kLostMarker in the marker's place.
 */
#include "nodes/support/jitter_frames.h"

#include <cstring>

#include "engine/stream/par_strm_type.h"

namespace nodes_test {

PX::CRefPtr<PX::CDatBuf> MakeFrame(const CodedFrame& f) {
  PX::CDatBuf* raw = nullptr;
  PX::CDatBuf::Create(&raw);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(raw);
  std::vector<uint8_t> bytes = f.payload;
  // Without a payload the frame is 4 bytes: the 2-byte marker, then two zero bytes that resize put
  // there.
  if (bytes.empty()) {
    bytes.resize(4);
    memcpy(bytes.data(), &f.marker, sizeof f.marker);
  }
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, static_cast<int>(bytes.size()));
  memcpy(blk->GetData(), bytes.data(), bytes.size());
  buf->SetBlk(blk, 0, static_cast<int>(bytes.size()));
  blk->Release();
  PX::CParStrmType* type = nullptr;
  PX::CParStrmType::CreateAudio(&type, f.codec, f.rate, f.channels, 16, 200000, 0);
  buf->SetStrmType(type);
  type->Release();
  buf->SetFlags(f.flags);
  buf->SetUID(f.uidHigh, f.uidLow);
  buf->SetFramenum(1, f.seq);
  buf->SetEncTS(f.ts);
  // Converts samples to 100 ns units: ts 320 at 16000 Hz gives 200000, which is 20 ms. The cast
  // comes first because the product soon outgrows 32 bits. rate must not be 0.
  buf->SetTS0(static_cast<int64_t>(f.ts) * 10000000 / f.rate);
  buf->SetTS2(f.captureMs);
  buf->SetArqDelayParam(f.arqDelayMs);
  buf->SetUdtSeq(f.udtSeq);
  buf->SetRSFecParam(f.fecN, f.fecM);
  return buf;
}

// Carries flags and the default stream id but no block.
PX::CRefPtr<PX::CDatBuf> MakeEos() {
  PX::CDatBuf* raw = nullptr;
  PX::CDatBuf::Create(&raw);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(raw);
  buf->SetFlags(PX::DATBUF_FLAG_EOS);
  buf->SetUID(kUidHigh, kUidLow);
  return buf;
}

PX::CRefPtr<PX::CDatBuf> MakeOutBuffer(int bytes) {
  PX::CDatBuf* raw = nullptr;
  PX::CDatBuf::Create(&raw);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(raw);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, bytes);
  // A non-zero fill, so samples a node leaves unwritten read as 0x5A5A and can't pass for silence.
  memset(blk->GetData(), 0x5A, static_cast<size_t>(bytes));
  buf->SetBlk(blk, 0, bytes);
  blk->Release();
  return buf;
}

// Null data or fewer than 2 bytes counts as a loss. Only one result is held, so decoding again
// before GetDecoded replaces it. The log entry is written before onDecode runs, so the callback
// already sees it.
int ScriptedDecoder::DecodeFrame(uint8_t* data, int len) {
  if (data && len >= 2) {
    memcpy(&m_nValue, data, sizeof m_nValue);
    m_bLost = 0;
  } else {
    m_nValue = kLostMarker;
    m_bLost = 1;
  }
  m_nHeld = 1;
  m_pLog->decoded.push_back(m_nValue);
  if (m_pLog->onDecode) m_pLog->onDecode(m_nValue);
  return 0;
}

int ScriptedDecoder::GetDecoded(uint8_t* out, int len, int* remainingFrames, char* lost) {
  *remainingFrames = 0;
  *lost = 0;
  // Too little room returns 0 but keeps the held frame for a later call with a larger buffer.
  if (m_nHeld == 0 || len < m_nFrameBytes) return 0;
  for (int i = 0; i + 1 < m_nFrameBytes; i += 2) memcpy(out + i, &m_nValue, 2);
  --m_nHeld;
  *lost = m_bLost;
  return m_nFrameBytes;
}

}  // namespace nodes_test
