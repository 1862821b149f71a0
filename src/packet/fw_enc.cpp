/*
 * Packs coded frames in two steps: ProcessInput hands each frame to the packetiser, which uses the
 * sink methods to get a buffer and a sequence number and to put finished packets on m_oQueue, and
 * ProcessOutput takes them off again. One input buffer can give no packet, one or several.
 * Requested settings wait in atomics until the next input buffer, so the packetiser changes only
 * between frames. Without a packetiser, which StartParser makes when the input is typed,
 * ProcessInput refuses every buffer.
 */
#include "packet/fw_enc.h"

#include "engine/stream/par_strm_type.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt.h"
#include "packet/packet_strm_type.h"

namespace PX {

namespace {

constexpr uint32_t kChangedFlags = DATBUF_FLAG_TYPE_CHANGED | DATBUF_FLAG_TYPE_CHANGED2;
constexpr uint32_t kPacketFlag = 0x2000;  // set on every coded packet the node hands on
constexpr int kSizeFramePerPacket = CFenwaEnc::kMaxFramePerPacket;

bool IsPacketCodec(int codecId) {
  for (int id : PACKET_ENC_IN_TYPES) {
    if (id == codecId) return true;
  }
  return false;
}

}  // namespace

CFWEnc::CFWEnc() : CXFormParserBase(kName) {}

CFWEnc::~CFWEnc() = default;

int CFWEnc::GetInputType(int index, CParStrmType** out) {
  if (!out) {
    m_nError.fetch_or(kErrBadCall, std::memory_order_relaxed);
    return kFWErrNullPointer;
  }
  *out = nullptr;
  if (index < 0 || index >= PACKET_ENC_IN_TYPES_CNT) return kParNoMoreEntries;
  return CParStrmType::CreateAudio(out, PACKET_ENC_IN_TYPES[index], 0, 0, 0, 0, 0);
}

int CFWEnc::CheckInputType(CParStrmType* type) {
  if (!type) return 0;
  return type->GetCat() == CAT_AUDIO && IsPacketCodec(type->GetType()) ? 0 : -1;
}

int CFWEnc::GetOutputType(int index, CParStrmType** out) {
  if (!out) {
    m_nError.fetch_or(kErrBadCall, std::memory_order_relaxed);
    return kFWErrNullPointer;
  }
  *out = nullptr;
  if (index != 0) return kParNoMoreEntries;
  return CreatePacketStrmType(out);
}

int CFWEnc::CheckOutputType(CParStrmType* /*type*/) { return 0; }

int CFWEnc::SetInputStrmId(int pin, CParStrmId* id) {
  m_bInStrmIdSet = true;
  if (pin != 0 || !id) return kFWErrInvalidArgument;
  m_oInStrmId = *id;
  m_nSourceId.store(static_cast<uint32_t>(id->m_nId), std::memory_order_relaxed);
  return CXFormParserBase::SetInputStrmId(pin, id);
}

int CFWEnc::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0 || !req) {
    m_nError.fetch_or(kErrBadCall, std::memory_order_relaxed);
    return kFWErrInvalidArgument;
  }
  *req = {1, kInputFrameBytes, 0};
  return 0;
}

int CFWEnc::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0 || !req) {
    m_nError.fetch_or(kErrBadCall, std::memory_order_relaxed);
    return kFWErrInvalidArgument;
  }
  CPCMStrmType* in = CurrentInType();
  if (!HasRateAndChannels(in)) return kFWErrInvalidArgument;
  // The size is worked out for the packetiser's largest frame count, not for m_nFramePerPacket,
  // because the count can change at a later input buffer when the buffer size is already settled.
  FenwaEncParam_t p = {kSizeFramePerPacket,   in->GetSampleRate(), in->GetChannels(),
                       kDefaultFormatVersion, in->GetType(),       1};
  *req = {1, CFenwaEnc::CalcBufferSize(&p, CFenwaEnc::kMaxFrameBytes), 0};
  return 0;
}

// Both callers test HasRateAndChannels first, since the details are read here without a null
// check.
FenwaEncParam_t CFWEnc::ParamsFor(CParStrmType* type) const {
  const StrmTypeDetails_t* d = type->GetDetails();
  return {m_nFramePerPacket, d->nSampleRate,  d->nChannels,
          m_nFormatVersion,  type->GetType(), m_nPacketSizeInband};
}

int CFWEnc::CreateEncoder() {
  CPCMStrmType* in = CurrentInType();
  // An untyped input counts as success but makes no packetiser, so ProcessInput tests m_pEncoder
  // and not this result.
  if (!HasRateAndChannels(in)) return 0;
  FenwaEncParam_t p = ParamsFor(in);
  m_pEncoder.reset(CFenwaEnc::CreateEnc(&p));
  if (!m_pEncoder) return 1;
  m_pEncoder->Init(this);
  return 0;
}

void CFWEnc::DestroyEncoder() { m_pEncoder.reset(); }

int CFWEnc::StartParser() {
  m_oQueue.Clear();
  CreateEncoder();
  return 0;
}

int CFWEnc::StopParser() {
  // The packetiser goes first, so that nothing is left that could queue a packet after the queue
  // is emptied.
  DestroyEncoder();
  m_oQueue.Clear();
  return 0;
}

int CFWEnc::SetFramePerPacket(int n) {
  m_nReqFramePerPacket.store(n, std::memory_order_relaxed);
  return 0;
}

int CFWEnc::SetFormatVersion(int version) {
  m_nReqFormatVersion.store(version, std::memory_order_relaxed);
  return 0;
}

int CFWEnc::ProcessInput(int /*pin*/, CDatBuf* buf) {
  if (!m_pEncoder) {
    m_nError.fetch_or(kErrBadCall, std::memory_order_relaxed);
    return -1;
  }
  if (!buf) return 0;
  m_nCaptureMs = static_cast<uint32_t>(buf->GetTS2());
  if (buf->GetFlags() & DATBUF_FLAG_EOS) {
    // ProcessOutput stamps these two counts on every packet it takes out after this call.
    m_nAllFrames = 1;
    m_nPacketSizeInband = 1;
    return m_pEncoder->EOS(SourceId());
  }
  const int requested = m_nReqFramePerPacket.load(std::memory_order_relaxed);
  if (requested != m_nFramePerPacket) {
    m_nFramePerPacket = requested;
    // A new frame count is passed to the running packetiser; only a new format version needs a
    // rebuild.
    m_pEncoder->SetFramePerPacket(requested);
  }
  if ((buf->GetFlags() & kChangedFlags) && buf->PeekStrmType()) {
    CRefPtr<CParStrmType> type(buf->PeekStrmType());
    if (!HasRateAndChannels(type.get())) return -1;
    // This must be read before ParamsFor, which copies it into the parameters.
    m_nPacketSizeInband = buf->GetPacketSizeInband();
    FenwaEncParam_t p = ParamsFor(type.get());
    buf->SetFlags(buf->GetFlags() & ~DATBUF_FLAG_TYPE_CHANGED2);
    m_pEncoder->UpdateParam(&p);
    // The new type is set before the version step below, where CreateEncoder reads the current
    // input type.
    SetInputType(0, type.get());
    // Version 1 is kept for 8000 Hz mono only. With 16000 Hz mono the request becomes 2, and the
    // check just below picks it up in this same call, before the frame is encoded.
    if (m_nFormatVersion == 1 && (p.nSampleRate != 8000 || p.nChannels != 1))
      m_nReqFormatVersion.store(2, std::memory_order_relaxed);
  }
  const int version = m_nReqFormatVersion.load(std::memory_order_relaxed);
  if (version != m_nFormatVersion) {
    m_nFormatVersion = version;
    // The flush has to come before the packetiser is destroyed, while it can still hand over the
    // frames it holds.
    m_pEncoder->Flush();
    DestroyEncoder();
    CreateEncoder();
    if (!m_pEncoder) {
      m_nError.fetch_or(kErrBadCall, std::memory_order_relaxed);
      return -1;
    }
  }
  // With 3 frames in each input buffer and 2 buffers per packet this gives 6.
  m_nAllFrames = m_nPacketSizeInband * m_nFramePerPacket;
  uint8_t* data = nullptr;
  int length = 0;
  if (buf->GetBuf(&data, &length) != 0) {
    data = nullptr;
    length = 0;
  }
  return m_pEncoder->Encode(data, length, SourceId(), buf->GetTS0(), buf->GetEncTS(), buf->GetFrameEnergy(),
                            buf->GetEnergyReportFlag());
}

int CFWEnc::ProcessOutput(int /*pin*/, CDatBuf* buf) {
  if (!buf) {
    m_nError.fetch_or(kErrBadCall, std::memory_order_relaxed);
    return kFWErrNullPointer;
  }
  CDatBuf* raw = nullptr;
  if (m_oQueue.QueueOut(&raw) != 0 || !raw) return kParOutputNeedInput;
  CRefPtr<CDatBuf> packet;
  // Attach takes over the reference that came from the queue, so the packet is released when this
  // call ends.
  packet.Attach(raw);
  packet->SetAllFrames(m_nAllFrames);
  packet->SetPacketSizeInband(m_nPacketSizeInband);
  packet->CopyTo(buf);
  buf->SetFlags(buf->GetFlags() | kPacketFlag);
  // The time is that of the newest input buffer, so a packet of several frames carries the capture
  // time of its last one.
  buf->SetTS2(m_nCaptureMs);
  // An end of stream in the middle of a packet leaves two packets: both go now.
  return m_oQueue.Empty() ? kParOutputLast : kParOutputMore;
}

int CFWEnc::GetFenwaPacketBuffer(CDatBuf** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  CParserNotify* vertex = GetParserNotify();
  if (!vertex) return -1;
  return vertex->GetOutputBuffer(0, out);
}

int CFWEnc::SendFenwaPacket(CDatBuf* packet) { return m_oQueue.QueueIn(packet); }

// The number after 65535 is 0. StartParser leaves the counter alone, so numbering goes on across a
// restart.
int CFWEnc::AllocSN() { return static_cast<int>(++m_nSequence & 0xFFFF); }

}  // namespace PX
