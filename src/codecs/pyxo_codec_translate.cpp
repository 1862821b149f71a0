/*
 * Translates coded audio frames, each behind a 40-byte header, into another codec, sample rate or
 * channel count. TransLateCodec checks a frame and readies the codecs; Decode then puts converted
 * PCM into m_oPcmRingBuf, and Encode cuts that into pieces whose packets QueueOutput writes,
 * header first, into m_oOutRingBuf. GetOneFrameEncodedData takes them out one per call. Time
 * stamps travel beside the PCM in a ring of their own: Decode pushes one per completed output
 * frame and QueueOutput pops one per packet. Both entry points hold m_oLock while they use this
 * shared state, whereas the header helpers work on the caller's buffers alone.
 */
#include "codecs/pyxo_codec_translate.h"

#include <climits>
#include <cstring>
#include <new>

#include "codecs/auto_codecs.h"
#include "engineos/pyxo_log.h"

namespace PX {

namespace {

constexpr int kLogLevel = PYXO_LOG_INFO;
constexpr int64_t kTicksPerSecond = 10000000;  // 100-ns units
constexpr int kAacPrefixMinSize = 1;

// Position and width in bytes of one header field on the wire. Fields are copied one by one
// through this table, so the wire layout does not depend on any padding in _CodecDataHeader.
struct Field {
  uint32_t offset;
  uint32_t size;
};
// Wire order of the header after uHeaderLen.
constexpr Field kFields[] = {{4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 8}, {36, 4}};

// Field index i of kFields.
void* FieldOf(_CodecDataHeader* h, int i) {
  // The order must match kFields, since both copy loops pair the two tables by index; a new field
  // has to go into both at the same place.
  void* const fields[] = {&h->uStrmType,        &h->uSampleRate, &h->uChannels,  &h->uBitRate,
                          &h->uSamplesPerFrame, &h->uReserved,   &h->uTimeStamp, &h->uPayLoadLen};
  return fields[i];
}

bool IsAac(uint32_t codec) {
  return codec == kCodecAac4106 || codec == kCodecAac4107 || codec == kCodecAac4108;
}

// Bit rate, samples per frame and time stamp are left out on purpose of this test: they may change
// from frame to frame without a new codec object being needed.
bool SameSetting(const _CodecDataHeader& a, const _CodecDataHeader& b) {
  return a.uStrmType == b.uStrmType && a.uSampleRate == b.uSampleRate && a.uChannels == b.uChannels;
}

// The first row for the header's codec, rate and channels, logged as the codec is about to be made
// (what: "CreateDecCodec" or "CreateEncCodec"); null, logged, when none is.
template <typename Row>
const Row* FindCodecRow(const Row* rows, int count, const _CodecDataHeader& h, const char* what) {
  for (int i = 0; i < count; ++i) {
    const Row& r = rows[i];
    if (static_cast<uint32_t>(r.nCodecId) == h.uStrmType &&
        static_cast<uint32_t>(r.nSampleRate) == h.uSampleRate &&
        static_cast<uint32_t>(r.nChannels) == h.uChannels) {
      PYXO_LOG(kLogLevel, "%s nSampleRate:%d nCh:%d nBits:%d nDuration:%d nStrmType:%d", what, r.nSampleRate,
               r.nChannels, r.nBits, r.nDuration, r.nCodecId);
      return &r;
    }
  }
  PYXO_LOG(kLogLevel, "[Error] Cannot find this Decoder,this codec = %d\n", static_cast<int>(h.uStrmType));
  PYXO_LOG(kLogLevel, "[Error]%s Error\n", what);
  return nullptr;
}

// Comes back empty when there is no pool or no block to be had, so callers test the result before
// using its data.
CRefPtr<CDatBlk> Scratch(CDatBlkAlloc* pool) {
  CRefPtr<CDatBlk> blk;
  CDatBlk* b = nullptr;
  if (pool && pool->GetBlk(&b) == 0) blk.Attach(b);
  return blk;
}

}  // namespace

// Counts are per channel. 0 says that the codec has no fixed count here, and SamplesPerOutputFrame
// then works out 20 ms from the sample rate.
int GetSamplesCountPerFrame(uint32_t codec) {
  switch (codec) {
    case kCodecAac4106:
      return 1920;
    case kCodecAac4107:
      return 2048;
    case kCodecAac4108:
      return 1024;
    default:
      return 0;
  }
}

CPYXOCodecTransLateInterface* CPYXOCodecTransLate::CreateInstance() {
  CPYXOCodecTransLate* t = new (std::nothrow) CPYXOCodecTransLate();
  // The constructor cannot return an error, so the object is asked afterwards and deleted if a
  // part could not be had. The caller gets a complete translator or null.
  if (t && !t->Usable()) {
    delete t;
    t = nullptr;
  }
  return t;
}

int CPYXOCodecTransLate::DestroyInstance(CPYXOCodecTransLateInterface* instance) {
  delete instance;
  return 0;
}

CPYXOCodecTransLate::CPYXOCodecTransLate() {
  memset(&m_sInHeader, 0, sizeof m_sInHeader);
  memset(&m_sTargetHeader, 0, sizeof m_sTargetHeader);
  memset(m_szEncodedBuf, 0, sizeof m_szEncodedBuf);
  memset(m_aStamps, 0, sizeof m_aStamps);
  memset(m_szNextHeader, 0, sizeof m_szNextHeader);
  m_pDatBlkAlloc = new (std::nothrow) CDatBlkAlloc();
  if (m_pDatBlkAlloc) m_pDatBlkAlloc->Init(kBlockBytes, kBlockCount);
  CPCMStrmType* type = nullptr;
  // This format only gets the object made; PrepareEncoder sets the real one whenever it creates an
  // encoder.
  if (CPCMStrmType::Create(&type, 48000, 2, 16, kCodecFrameDuration) == 0) m_pPcmStrmType.Attach(type);
  m_bUsable = m_pDatBlkAlloc && m_pPcmStrmType && m_oPcmRingBuf.Init(kQueueBytes) == 0 &&
              m_oOutRingBuf.Init(kQueueBytes) == 0;
}

CPYXOCodecTransLate::~CPYXOCodecTransLate() = default;

// len is the number of header bytes to read, not the length of the frame. Fields are read until
// one no longer fits, and a short header passes only if it ends on a field boundary: 12 bytes give
// codec and rate, while 14 bytes fail. Fields not reached keep what out held before, so a caller
// that may pass a short header should clear it first.
int CPYXOCodecTransLate::DecodeHeader(uint8_t* buf, uint32_t len, _CodecDataHeader* out) {
  if (!buf || !out || len < 4) {
    PYXO_LOG(kLogLevel, "[Error] %s nHeaderLen = %d pHeadBuf = %p pOutHeader = %p  nHeaderLen = %d\n",
             __FUNCTION__, static_cast<int>(len), static_cast<void*>(buf), static_cast<void*>(out),
             static_cast<int>(len));
    return -1;
  }
  memcpy(&out->uHeaderLen, buf, 4);
  if (out->uHeaderLen > len) {
    PYXO_LOG(kLogLevel, "[Error] %s,Decoder Error,DecodeHeadLen %u not less nHeadLen %u\n", __FUNCTION__,
             out->uHeaderLen, len);
    return -1;
  }
  uint32_t end = 4;
  for (int i = 0; i < static_cast<int>(sizeof kFields / sizeof kFields[0]); ++i) {
    if (kFields[i].offset + kFields[i].size > len) break;
    memcpy(FieldOf(out, i), buf + kFields[i].offset, kFields[i].size);
    end = kFields[i].offset + kFields[i].size;
  }
  // At kHeaderLen or more all fields have been read, and further header bytes are accepted without
  // being looked at.
  if (len == end || len >= kHeaderLen) return 0;
  PYXO_LOG(kLogLevel, "[Error]%s EncHeaderLen exceed length %d \n", __FUNCTION__,
           static_cast<int>(len) - static_cast<int>(kHeaderLen));
  return -1;
}

int CPYXOCodecTransLate::EncodeHeader(_CodecDataHeader header, uint8_t* buf, uint32_t len, uint32_t* outLen) {
  if (!buf || len == 0 || !outLen) return -1;
  // The header came by value, so setting its length leaves the caller's copy alone.
  header.uHeaderLen = kHeaderLen;
  uint32_t written = 0;
  // A buffer that is too short still receives the fields that fit, but the call then returns -1
  // and leaves outLen unset.
  if (len >= 4) {
    memcpy(buf, &header.uHeaderLen, 4);
    written = 4;
    for (int i = 0; i < static_cast<int>(sizeof kFields / sizeof kFields[0]); ++i) {
      if (kFields[i].offset + kFields[i].size > len) break;
      memcpy(buf + kFields[i].offset, FieldOf(&header, i), kFields[i].size);
      written = kFields[i].offset + kFields[i].size;
    }
  }
  if (written == kHeaderLen) {
    *outLen = kHeaderLen;
    return 0;
  }
  PYXO_LOG(kLogLevel, "[Error] %s Enc HeaderLen length is not match EncLen = %d,totalSizeLen = %d \n",
           __FUNCTION__, static_cast<int>(written), static_cast<int>(kHeaderLen));
  return -1;
}

int CPYXOCodecTransLate::GetHeaderLen(uint8_t* buf, uint32_t len, uint32_t* outLen) {
  if (!buf || len < 4 || !outLen) {
    PYXO_LOG(kLogLevel, "[Error]%s nEncodedBufLen = %u,pOutHeaderLen = %p\n", __FUNCTION__, len,
             static_cast<void*>(outLen));
    return -1;
  }
  // This is the length the frame claims, not compared with len here; GetRawCodecFrame does that
  // before relying on it.
  memcpy(outLen, buf, 4);
  return 0;
}

int CPYXOCodecTransLate::GetPYXOAACHeaderLen(uint8_t firstByte) {
  // The high four bits hold the size of what follows this byte, and the lowest bit must be set.
  // 0x21 gives 2 + 1 = 3 bytes to skip, while 0x20 and 0x01 are both refused. A valid answer lies
  // between 2 and 16.
  const uint32_t confSize = firstByte >> 4;
  const int present = firstByte & 1;
  if (confSize >= kAacPrefixMinSize && present) return static_cast<int>(confSize) + 1;
  PYXO_LOG(kLogLevel, "[Error]%s uconfSize = %u,uHeadch = %d\n", __FUNCTION__, confSize, present);
  return -1;
}

// Strips the header and, for AAC, the prefix behind it, then copies the rest to out. For an AAC
// frame of 143 bytes with a 40-byte header and a first prefix byte of 0x21, skip becomes 43 and
// 100 bytes are copied.
int CPYXOCodecTransLate::GetRawCodecFrame(uint8_t* in, uint32_t len, uint8_t* out, uint32_t maxOut,
                                          uint32_t* outLen) {
  uint32_t headerLen = 0;
  _CodecDataHeader header;
  memset(&header, 0, sizeof header);
  // A header that cannot be read leaves no frame to take.
  if (GetHeaderLen(in, len, &headerLen) != 0 || headerLen > len ||
      DecodeHeader(in, headerLen, &header) != 0) {
    PYXO_LOG(kLogLevel, "[Error]%s header of %u bytes unreadable in %u bytes\n", __FUNCTION__, headerLen,
             len);
    return -1;
  }
  uint32_t skip = headerLen;
  if (IsAac(header.uStrmType)) {
    // An AAC frame that ends with its header has no prefix byte to read and is refused; for other
    // codecs it gives an empty raw frame.
    const int prefix = skip < len ? GetPYXOAACHeaderLen(in[skip]) : -1;
    if (prefix < 0 || static_cast<uint32_t>(prefix) > len - skip) {
      PYXO_LOG(kLogLevel, "[Error]%s CPYXOCodecTransLate::GetPYXOAACHeaderLen Error \n", __FUNCTION__);
      return -1;
    }
    skip += static_cast<uint32_t>(prefix);
  }
  // Cannot wrap: the header length was checked against len, and the prefix against what remained
  // after it.
  const uint32_t raw = len - skip;
  if (!out || !outLen || raw > maxOut) {
    PYXO_LOG(kLogLevel, "[Error]%s nEncodedBufLen %d nHeaderLen %d nMaxRawCodeLen %d\n", __FUNCTION__,
             static_cast<int>(len), static_cast<int>(headerLen), static_cast<int>(maxOut));
    return -1;
  }
  memcpy(out, in + skip, raw);
  *outLen = raw;
  return 0;
}

// Only kCodecAac4107 is told apart; any other codec is described as 48000 Hz stereo. GetADTSHeader
// therefore filters the codec and the payload length before calling.
int CPYXOCodecTransLate::ff_adts_write_frame_header(uint32_t codec, uint8_t* out, int32_t payloadLen) {
  // The length field covers the header as well and is spread over three bytes. A payload of 100
  // with the 7 header bytes makes 107: the low bits of out[3] are 0, out[4] is 0x0D and out[5] is
  // 0x7F.
  const uint32_t frameLen = static_cast<uint32_t>(payloadLen) + kAdtsHeaderLen;
  const bool mono24k = codec == kCodecAac4107;
  out[0] = 0xFF;
  out[1] = 0xF1;                   // MPEG-4, layer 0, no CRC
  out[2] = mono24k ? 0x58 : 0x4C;  // AAC LC; sampling index 6 (24000 Hz) or 3 (48000 Hz)
  out[3] = static_cast<uint8_t>((mono24k ? 0x40 : 0x80) | ((frameLen >> 11) & 0x03));  // channels 1 or 2
  out[4] = static_cast<uint8_t>((frameLen >> 3) & 0xFF);
  out[5] = static_cast<uint8_t>(((frameLen & 0x07) << 5) | 0x1F);  // buffer fullness 0x7FF
  out[6] = 0xFC;                                                   // one raw data block
  return 0;
}

int CPYXOCodecTransLate::GetADTSHeader(uint32_t codec, uint8_t* out, uint32_t outLen, int32_t payloadLen) {
  if ((codec != kCodecAac4107 && codec != kCodecAac4108) || !out || outLen < kAdtsHeaderLen) {
    PYXO_LOG(kLogLevel, "%s Not Standard AAC,cannot add adts header %d\n", __FUNCTION__,
             static_cast<int>(codec));
    return -1;
  }
  // The frame length field has 13 bits.
  if (payloadLen < 0 || payloadLen > kMaxAdtsPayloadLen) {
    PYXO_LOG(kLogLevel, "[Error]%s payload of %d bytes does not fit an ADTS frame\n", __FUNCTION__,
             static_cast<int>(payloadLen));
    return -1;
  }
  return ff_adts_write_frame_header(codec, out, payloadLen);
}

int CPYXOCodecTransLate::CheckData(const _CodecDataHeader* target, const _CodecDataHeader& in,
                                   uint32_t inLen) {
  if (!target) {
    PYXO_LOG(kLogLevel, "[Error] %s no target header\n", __FUNCTION__);
    return -1;
  }
  if (in.uHeaderLen < kHeaderLen) {
    PYXO_LOG(kLogLevel, "[Error] %s sEncHeader.uHeaderLen = %u,MinHeaderLen = %u \n", __FUNCTION__,
             in.uHeaderLen, kHeaderLen);
    return -1;
  }
  // Added in 64 bits so that a huge payload length cannot wrap round to a small sum. In 32 bits,
  // 40 + 0xFFFFFFFF would come out as 39.
  if (static_cast<uint64_t>(in.uHeaderLen) + in.uPayLoadLen != inLen) {
    PYXO_LOG(kLogLevel, "[Error] %s Len is not match uPayLoadLen %u,uHeaderLen = %u,nInBufBytesLen %d\n",
             __FUNCTION__, in.uPayLoadLen, in.uHeaderLen, static_cast<int>(inLen));
    return -1;
  }
  // Equal settings count as an error, even if the bit rates differ, and the caller has to pass
  // such a frame on by itself.
  if (SameSetting(in, *target)) {
    PYXO_LOG(kLogLevel, "[Error] %s same Codec Setting,we will not do translate\n", __FUNCTION__);
    return -1;
  }
  return 0;
}

int CPYXOCodecTransLate::PrepareDecoder(const _CodecDataHeader& in) {
  // The decoder carries state from frame to frame, so it is kept for as long as the input's codec,
  // rate and channels stay the same.
  if (!m_pDecoder || !SameSetting(in, m_sInHeader)) {
    const sAutoDecCodec* row = FindCodecRow(AUTODEC_CODECS, AUTODEC_CODECS_CNT, in, "CreateDecCodec");
    // Leaves the old decoder and m_sInHeader untouched, so a later frame in the former setting
    // carries on with them.
    if (!row) return -1;
    // The old decoder goes before the new one is made, so the two do not exist side by side. If
    // creation fails the pointer stays null, and the next frame tries again.
    m_pDecoder.reset();
    m_pDecoder.reset(row->CreateDec(row->nSampleRate, row->nChannels, row->nDuration, row->nCodecId));
    if (!m_pDecoder) {
      PYXO_LOG(kLogLevel, "[Error]CreateDecCodec Error\n");
      return -1;
    }
  }
  m_sInHeader = in;
  return 0;
}

int CPYXOCodecTransLate::PrepareEncoder(const _CodecDataHeader& target) {
  if (!m_pEncoder || !SameSetting(target, m_sTargetHeader)) {
    const sAutoEncCodec* row = FindCodecRow(AUTOENC_CODECS, AUTOENC_CODECS_CNT, target, "CreateEncCodec");
    if (!row) return -1;
    m_pEncoder.reset();
    // PCM, stamps and the held-back input belong to the setting that is going.
    ResetTargetQueues();
    m_pEncoder.reset(row->CreateEnc(row->nSampleRate, row->nChannels, row->nDuration, row->nCodecId));
    if (!m_pEncoder) {
      PYXO_LOG(kLogLevel, "[Error]CreateEncCodec Error\n");
      return -1;
    }
    // A starting value from the table; Encode sets the rate again for each input frame.
    m_pEncoder->SetBitRate(row->nDefaultBitRate);
    // One packet per frame: an encoder collects nothing before it is told how many frames make one.
    m_pEncoder->SetPacketSizeInband(1);
    // Encode takes the size of its PCM pieces from this object, so it has to follow the encoder's
    // rate and channels.
    m_pPcmStrmType->SetPCMFormat(row->nSampleRate, row->nChannels, 16, kCodecFrameDuration);
  }
  // Stored on every call, even when the encoder is kept, because QueueOutput uses it as the
  // pattern for output headers and the bit rate or time stamp may have changed.
  m_sTargetHeader = target;
  return 0;
}

// Clears the PCM together with its stamps, since one left without the other would put later
// packets at the wrong time. Packets already in m_oOutRingBuf stay, as each has its own header
// describing its format.
void CPYXOCodecTransLate::ResetTargetQueues() {
  m_oPcmRingBuf.Clear();
  m_nPendingSamples = 0;
  m_nStampHead = 0;
  m_nStampCount = 0;
}

int CPYXOCodecTransLate::SamplesPerOutputFrame() const {
  const int n = GetSamplesCountPerFrame(m_sTargetHeader.uStrmType);
  // The other codecs are encoded as one 20 ms frame per packet.
  return n > 0 ? n : static_cast<int>(m_sTargetHeader.uSampleRate / 50);
}

void CPYXOCodecTransLate::PushStamp(uint64_t stamp) {
  if (m_nStampCount == kMaxStamps) {  // no packet came for the oldest: drop it
    m_nStampHead = (m_nStampHead + 1) % kMaxStamps;
    m_nStampCount--;
  }
  // The write position is head plus count, wrapped at the end of the array: with the head on the
  // last slot and one stamp held, the new one goes into slot 0.
  m_aStamps[(m_nStampHead + m_nStampCount) % kMaxStamps] = stamp;
  m_nStampCount++;
}

bool CPYXOCodecTransLate::PopStamp(uint64_t* stamp) {
  if (m_nStampCount == 0) return false;
  *stamp = m_aStamps[m_nStampHead];
  m_nStampHead = (m_nStampHead + 1) % kMaxStamps;
  m_nStampCount--;
  return true;
}

// Decodes one payload, queues the result in the target's format and records a stamp for each
// output frame it completes. PrepareDecoder, PrepareEncoder and SetFormat must have succeeded for
// the same headers first, because the converter and the stamp arithmetic rely on them.
int CPYXOCodecTransLate::Decode(const _CodecDataHeader& in, const uint8_t* payload, uint32_t payloadLen) {
  // Size of one decoded frame in 16-bit samples: 960 samples in stereo are 3840 bytes. It is
  // worked out in 64 bits so that a huge uSamplesPerFrame fails the block test below and does not
  // wrap to a small size.
  const uint64_t frameBytes = static_cast<uint64_t>(in.uSamplesPerFrame) * in.uChannels * 2;
  CRefPtr<CDatBlk> packet = Scratch(m_pDatBlkAlloc.get());
  CRefPtr<CDatBlk> frame = Scratch(m_pDatBlkAlloc.get());
  // Both the payload and one decoded frame must fit a scratch block.
  if (payloadLen == 0 || payloadLen > static_cast<uint32_t>(kBlockBytes) || frameBytes < 1 ||
      frameBytes > static_cast<uint64_t>(kBlockBytes) || !m_pDecoder || !packet || !frame) {
    PYXO_LOG(kLogLevel, "[Error]%s nEncodebufLen %d FrameBytesSize ＝ %d\n", __FUNCTION__,
             static_cast<int>(payloadLen), static_cast<int>(frameBytes > INT_MAX ? INT_MAX : frameBytes));
    PYXO_LOG(kLogLevel, "[Error]Decode Error\n");
    return -1;
  }
  const int F = static_cast<int>(frameBytes);
  // DecodeFrame takes a writable pointer, so it is given a copy and the caller's input stays
  // unchanged.
  memcpy(packet->GetData(), payload, payloadLen);
  m_pDecoder->DecodeFrame(packet->GetData(), static_cast<int>(payloadLen));

  // Target samples ahead of this frame's first: queued without a stamp, or still held back.
  const int64_t ahead = static_cast<int64_t>(m_nPendingSamples) + m_oConvert.PendingOutputSamples();
  int written = 0;
  // A decoder holds at most 120 ms of 48 kHz stereo, so the loop ends even for one that keeps
  // reporting frames.
  for (int i = 0; i < kBlockBytes; ++i) {
    int remaining = 0;
    char lost = 0;
    int n = m_pDecoder->GetDecoded(frame->GetData(), F, &remaining, &lost);
    if (n > F) n = F;
    if (n > 0) {
      const int expected = m_oConvert.ConvertedBytes(n);
      const int room = m_oPcmRingBuf.GetRoom();
      if (room < expected)
        PYXO_LOG(
            kLogLevel,
            "[Warning]%s,buffers will full,will throw some data,ringbuf room = %d,nFrameBytesSize = %d\n",
            __FUNCTION__, room, expected);
      written += m_oConvert.Convert(frame->GetData(), n, &m_oPcmRingBuf, nullptr);
    }
    // Stops when no whole frame came out or the decoder reports none left, which saves a further
    // call.
    if (n <= 0 || remaining <= 0) break;
  }

  // One stamp per output frame completed, from the input's stamp at the target rate.
  m_nPendingSamples += static_cast<uint32_t>(written / (2 * m_oConvert.GetOutChannels()));
  // From here on the counting is in samples per channel at the target's rate, whatever the input's
  // rate was.
  const int64_t S = SamplesPerOutputFrame();
  const int64_t rate = m_sTargetHeader.uSampleRate;
  // A stamp marks the end of its output frame, counted from the input's stamp. With S 960 at 48000
  // Hz and nothing ahead, the first offset is 200000 ticks, or 20 ms. If 480 samples were waiting
  // already, this input supplies only the other 480 and the offset is 100000. That is why ahead is
  // taken before the new samples are counted. A rest shorter than S stays in m_nPendingSamples for
  // the next input.
  for (int64_t k = 0; m_nPendingSamples >= S; ++k) {
    const int64_t offset = ((k + 1) * S - ahead) * kTicksPerSecond / rate;
    PushStamp(in.uTimeStamp + static_cast<uint64_t>(offset));
    m_nPendingSamples -= static_cast<uint32_t>(S);
  }
  return 0;
}

void CPYXOCodecTransLate::QueueOutput(const uint8_t* packet, int len, uint32_t bitRate) {
  _CodecDataHeader h = m_sTargetHeader;
  h.uBitRate = bitRate;
  h.uSamplesPerFrame = static_cast<uint32_t>(SamplesPerOutputFrame());
  uint64_t stamp = 0;
  // The stamp is taken before the room test below, so a dropped packet uses up its own stamp and
  // the packets after it keep theirs. Without a queued stamp, the one from the target header is
  // used.
  if (PopStamp(&stamp)) {
    PYXO_LOG(kLogLevel, "curTimeStamp = %lld,lastTS = %lld,delte = %lld\n", static_cast<long long>(stamp),
             static_cast<long long>(m_nLastTimeStamp), static_cast<long long>(stamp - m_nLastTimeStamp));
  } else {
    stamp = m_sTargetHeader.uTimeStamp;
  }
  m_nLastTimeStamp = stamp;
  h.uTimeStamp = stamp;
  h.uPayLoadLen = static_cast<uint32_t>(len);
  // A frame goes in whole or not at all, so the queue never holds half of one.
  if (m_oOutRingBuf.GetRoom() < static_cast<int>(kHeaderLen) + len) {
    PYXO_LOG(kLogLevel, "[Warning]%s output queue full, frame of %d bytes dropped\n", __FUNCTION__, len);
    return;
  }
  uint8_t header[kHeaderLen];
  uint32_t headerLen = 0;
  EncodeHeader(h, header, kHeaderLen, &headerLen);
  m_oOutRingBuf.WriteBuffer(header, static_cast<int>(headerLen));
  m_oOutRingBuf.WriteBuffer(packet, len);
}

void CPYXOCodecTransLate::Encode(const _CodecDataHeader& in) {
  // The higher of the two rates wins. A target of 0 takes the input's rate, and a target of 32000
  // with an input of 64000 is also encoded at 64000.
  const uint32_t bitRate = m_sTargetHeader.uBitRate > in.uBitRate ? m_sTargetHeader.uBitRate : in.uBitRate;
  m_pEncoder->SetBitRate(bitRate > INT_MAX ? INT_MAX : static_cast<int>(bitRate));
  const int piece = m_pPcmStrmType->GetFrameSize();
  const int queued = m_oPcmRingBuf.GetBufferedSize();
  // Not a failure: the PCM stays queued, and a later input completes the piece.
  if (piece < 1 || queued < piece) {
    PYXO_LOG(kLogLevel, "[Warning]buf is not enough,nBuffsize = %d,nEncPcmSize = %d\n", queued, piece);
    return;
  }
  CRefPtr<CDatBlk> pcm = Scratch(m_pDatBlkAlloc.get());
  if (!pcm) return;
  // Whatever is shorter than a piece is left for the next call. With pieces of 3840 bytes, 4096
  // queued bytes give one piece and leave 256.
  while (m_oPcmRingBuf.GetBufferedSize() >= piece) {
    m_oPcmRingBuf.ReadBuffer(pcm->GetData(), piece);
    m_pEncoder->EncodeFrame(pcm->GetData(), piece);
    // Asked after every piece because the packet size is 1. Leaving a piece uncollected would take
    // the Opus encoder's count past that size, and it would discard the audio.
    int n = m_pEncoder->GetEncoded(m_szEncodedBuf, kBlockBytes);
    if (n > kBlockBytes) n = kBlockBytes;
    // An encoder that has no packet yet takes no stamp from the queue; the stamp waits for the
    // packet that does come.
    if (n > 0) QueueOutput(m_szEncodedBuf, n, bitRate);
  }
}

// Returns 0 when output is waiting, EDataCodecErrorCodeNeedFillData when the input was taken but
// no output frame is ready yet, and -1 when the frame was refused or could not be processed.
int CPYXOCodecTransLate::TransLateCodec(_CodecDataHeader* target, uint8_t* in, uint32_t inLen) {
  if (inLen <= kHeaderLen - 1) {
    PYXO_LOG(kLogLevel, "[Error]%s nInBufBytesLen is small %d\n", __FUNCTION__, static_cast<int>(inLen));
    return -1;
  }
  _CodecDataHeader inHeader;
  memset(&inHeader, 0, sizeof inHeader);
  // Offering exactly kHeaderLen bytes makes DecodeHeader refuse a longer claimed header, and
  // CheckData refuses a shorter one, so the payload starts at byte 40 in all that follows.
  if (DecodeHeader(in, kHeaderLen, &inHeader) != 0) {
    PYXO_LOG(kLogLevel, "[Error]GetEncodeHeadr DecodeHeader Err\n");
    return -1;
  }
  if (CheckData(target, inHeader, inLen) != 0) return -1;
  // The rest of the call works from this copy, so the codec, the converter and the output headers
  // all see the same target settings.
  const _CodecDataHeader targetHeader = *target;

  CSysAutoLock hold(&m_oLock);
  // The encoder comes first: the decoded audio is queued in the target's format.
  if (PrepareDecoder(inHeader) != 0 || PrepareEncoder(targetHeader) != 0) return -1;
  if (m_oConvert.SetFormat(static_cast<int>(inHeader.uSampleRate), static_cast<int>(inHeader.uChannels),
                           static_cast<int>(targetHeader.uSampleRate),
                           static_cast<int>(targetHeader.uChannels)) != 0) {
    PYXO_LOG(kLogLevel, "[Error]%s cannot convert %u Hz %u ch to %u Hz %u ch\n", __FUNCTION__,
             inHeader.uSampleRate, inHeader.uChannels, targetHeader.uSampleRate, targetHeader.uChannels);
    return -1;
  }
  if (Decode(inHeader, in + inHeader.uHeaderLen, inLen - inHeader.uHeaderLen) != 0) return -1;
  Encode(inHeader);
  // A header that GetOneFrameEncodedData has already taken from the queue still stands for a frame
  // waiting to be fetched.
  if (!m_oOutRingBuf.IsEmpty() || m_bHaveNextHeader) return 0;
  PYXO_LOG(kLogLevel, " EDataCodecErrorCodeNeedFillData\n");
  return EDataCodecErrorCodeNeedFillData;
}

// Delivers one frame, header and payload together, in two steps. The header leaves the queue first
// and is kept in m_szNextHeader, because its payload length is needed to tell whether the caller's
// buffer is large enough. A later call then carries on from the kept header without reading
// another.
int CPYXOCodecTransLate::GetOneFrameEncodedData(uint8_t* out, uint32_t maxLen, _CodecDataHeader* outHeader) {
  if (maxLen < kHeaderLen + 9 || !out || !outHeader) {
    PYXO_LOG(kLogLevel, "[Error]%s pOutBuf = %p pResultOutEncoderHeader = %p nOutBufMaxBytesLen = %u\n",
             __FUNCTION__, static_cast<void*>(out), static_cast<void*>(outHeader), maxLen);
    return -1;
  }
  CSysAutoLock hold(&m_oLock);
  if (!m_bHaveNextHeader) {
    if (m_oOutRingBuf.IsEmpty()) {
      PYXO_LOG(kLogLevel, "EDataCodecErrorCodeNeedFillData\n");
      return EDataCodecErrorCodeNeedFillData;
    }
    // Frames go into the queue whole, each behind a 40-byte header.
    if (m_oOutRingBuf.ReadBuffer(m_szNextHeader, kHeaderLen) != static_cast<int>(kHeaderLen)) return -1;
    m_bHaveNextHeader = true;
  }
  uint32_t headerLen = 0;
  memcpy(&headerLen, m_szNextHeader, 4);
  if (headerLen > maxLen || headerLen != kHeaderLen) {
    PYXO_LOG(kLogLevel, "[Error]%s nHeaderLen  = %u nOutBufMaxBytesLen = %u\n", __FUNCTION__, headerLen,
             maxLen);
    return -1;
  }
  memcpy(out, m_szNextHeader, headerLen);
  // outHeader is filled in before the size test, so after a refusal for lack of room the caller
  // can read uPayLoadLen and come back with a buffer of 40 bytes more than that.
  DecodeHeader(out, headerLen, outHeader);
  // The frame stays queued until a buffer large enough for it comes.
  if (static_cast<uint64_t>(headerLen) + outHeader->uPayLoadLen > maxLen) {
    PYXO_LOG(kLogLevel, "[Error]%s nHeaderLen = %u uPayLoadLen = %u nOutBufMaxBytesLen = %u\n", __FUNCTION__,
             headerLen, outHeader->uPayLoadLen, maxLen);
    return -1;
  }
  if (outHeader->uPayLoadLen > 0)
    m_oOutRingBuf.ReadBuffer(out + headerLen, static_cast<int>(outHeader->uPayLoadLen));
  // Cleared only once the payload has been taken out; any earlier, and the next call would read
  // payload bytes as a header.
  m_bHaveNextHeader = false;
  // The frame has been delivered with either result: 0 means the queue is now empty, and
  // EDataCodecErrorCodeHaveMoreData asks for another call.
  if (m_oOutRingBuf.IsEmpty()) return 0;
  PYXO_LOG(kLogLevel, " EDataCodecErrorCodeHaveMoreData \n");
  return EDataCodecErrorCodeHaveMoreData;
}

}  // namespace PX
