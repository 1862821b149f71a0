/*
 * A scripted source copies test bytes into a buffer obtained from the engine, stamps it and pushes
 * it downstream; the recording sink turns each buffer that arrives into a plain value. Both answer
 * type negotiation on pin 0 through one helper that offers a single type at index 0. Records copy
 * the payload and attributes, so they stay valid whatever later happens to the buffer.
 */
#include "packet/support/packet_toy_nodes.h"

#include <cstring>

#include "foundation/result/av_result_codes.h"
#include "packet/packet_strm_type.h"

namespace packet_test {

namespace {

constexpr int kFrame100n = 200000;

// The caller gets a reference of its own, hence the AddRef before the pointer is handed out. A
// null type gives the same answer as an index past the end, which is how a sink built without a
// type offers none.
int Offer(PX::CParStrmType* type, int index, PX::CParStrmType** out) {
  if (!out) return PX::kFWErrNullPointer;
  *out = nullptr;
  if (index != 0 || !type) return PX::kParNoMoreEntries;
  type->AddRef();
  *out = type;
  return 0;
}

}  // namespace

PX::CRefPtr<PX::CParStrmType> CodedType(int codecId, int rate, int channels) {
  PX::CParStrmType* t = nullptr;
  PX::CParStrmType::CreateAudio(&t, codecId, rate, channels, 16, kFrame100n, 0);
  PX::CRefPtr<PX::CParStrmType> held;
  // Attach takes over the reference made by the creation call, so no Release follows here.
  held.Attach(t);
  return held;
}

PX::CRefPtr<PX::CParStrmType> PacketStreamType() {
  PX::CParStrmType* t = nullptr;
  PX::CreatePacketStrmType(&t);
  PX::CRefPtr<PX::CParStrmType> held;
  held.Attach(t);
  return held;
}

ScriptedSource::ScriptedSource(PX::CParStrmType* offered, int bufferBytes)
    : CPushSrcParserBase("scriptsrc"), m_pType(offered), m_nBufferBytes(bufferBytes) {}

int ScriptedSource::Push(const Bytes& bytes, uint32_t flags, int64_t ts0,
                         const std::function<void(PX::CDatBuf*)>& setup) {
  PX::CDatBuf* raw = nullptr;
  if (GetOutputBuffer(0, &raw) != 0 || !raw) {
    if (raw) raw->Release();
    return -1;
  }
  // Ownership moves to m_pLast before anything can fail, so the early return below needs no
  // Release. After that return, Last gives the new, unfilled buffer.
  m_pLast.Attach(raw);
  uint8_t* data = nullptr;
  int len = 0;
  raw->GetBuf(&data, &len);
  // Bytes that exceed the buffer are refused with -1 and nothing is pushed, the same answer as
  // when no buffer is available.
  if (static_cast<int>(bytes.size()) > len) return -1;
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
  raw->SetLen(static_cast<int>(bytes.size()));
  raw->SetFlags(flags);
  raw->SetTS0(ts0);
  // setup runs after the length, flags and time stamp are written, so it can override them, and
  // before the push, so the sink sees its changes.
  if (setup) setup(raw);
  return NotifyBuffer(0, raw);
}

int ScriptedSource::GetOutputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return Offer(m_pType.get(), index, out);
}

int ScriptedSource::SetOutputType(int pin, PX::CParStrmType* /*type*/) {
  return pin == 0 ? 0 : PX::kFWErrInvalidArgument;
}

int ScriptedSource::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = {2, m_nBufferBytes, 0};
  return 0;
}

Received RecordOf(PX::CDatBuf* buf) {
  Received r;
  uint8_t* data = nullptr;
  int len = 0;
  // A buffer without readable bytes leaves r.bytes empty, but its attributes are still recorded.
  if (buf->GetBuf(&data, &len) == 0 && data && len > 0) r.bytes.assign(data, data + len);
  r.flags = buf->GetFlags();
  r.ts0 = buf->GetTS0();
  r.ts1 = buf->GetTS1();
  r.ts2 = buf->GetTS2();
  r.encTs = buf->GetEncTS();
  buf->GetUID(&r.uidHigh, &r.uidLow);
  r.maxFramenum = buf->GetMaxFramenum();
  r.seq = buf->GetPacketSeqNum();
  r.allFrames = buf->GetAllFrames();
  r.packetSizeInband = buf->GetPacketSizeInband();
  r.key = buf->GetKey();
  r.bitRate = buf->GetBitRate();
  buf->GetRSFecParam(&r.rsFirst, &r.rsSecond);
  r.arqDelay = buf->GetArqDelayParam();
  r.udtSeq = buf->GetUdtSeq();
  r.arrivalTs = buf->GetArrivalTS();
  if (PX::CParStrmType* t = buf->PeekStrmType()) {
    r.cat = t->GetCat();
    r.codec = t->GetType();
    r.rate = t->GetDetails()->nSampleRate;
    r.channels = t->GetDetails()->nChannels;
  }
  return r;
}

RecordingSink::RecordingSink(PX::CParStrmType* offered) : CRndBase("recsink"), m_pType(offered) {}

int RecordingSink::GetInputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return Offer(m_pType.get(), index, out);
}

int RecordingSink::SetInputType(int pin, PX::CParStrmType* /*type*/) {
  return pin == 0 ? 0 : PX::kFWErrInvalidArgument;
}

int RecordingSink::ProcessInput(int pin, PX::CDatBuf* buf) {
  // Null buffers are refused and leave no record, unlike in GatedRecordingSink, which counts them.
  if (pin != 0 || !buf) return PX::kFWErrNullPointer;
  m_vGot.push_back(RecordOf(buf));
  return PX::kParInputHold;
}

int RecordingSink::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = {1, 512, 0};
  return 0;
}

}  // namespace packet_test
