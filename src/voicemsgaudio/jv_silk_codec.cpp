/*
 * Cuts a stream of 16-bit PCM into fixed-size frames, optionally denoises each one and has the
 * installed SILK library encode it, and turns packets back into PCM. Encoder and decoder keep
 * separate state blocks whose sizes the library reports, so either works without the other. The
 * encoder must be set up before PCM is fed in; setting it up again drops a partly filled frame and
 * restarts the frame count. Samples short of a whole frame stay buffered for the next call.
 */
#include "voicemsgaudio/jv_silk_codec.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/log/log_writer.h"
#include "kyz/kyz_types.h"

namespace nskyz {
namespace av {

namespace {

constexpr int32_t kStGainInitial = 65535;
// A codec state larger than this is not believed.
constexpr int32_t kMaxStateBytes = 1 << 20;

// The size comes from the library and decides an allocation, so a failed call, zero, a negative
// size or more than 1048576 bytes is refused.
bool StateSizeUsable(int rc, int32_t size) { return rc == 0 && size > 0 && size <= kMaxStateBytes; }

}  // namespace

JVSilkCodec::JVSilkCodec() : JVSilkCodec(GetSilkCodecLibrary()) {}

JVSilkCodec::JVSilkCodec(SilkCodecLibrary* library) : m_library(library) {}

JVSilkCodec::~JVSilkCodec() {
  // The noise suppressor is a raw handle that no member destructor releases; cleanEncode frees it
  // through freeNsx.
  cleanEncode();
  m_decControl.reset();
  m_decState.clear();
}

int JVSilkCodec::codecStatus() const { return m_library ? 0 : IZKW_ERR_PLUGIN_NOT_AVAILABLE; }

bool JVSilkCodec::setEncodeParam() {
  // Cleaning comes before the library check, so a failed setup leaves no earlier encoder that
  // encode could still run on.
  cleanEncode();
  if (m_library == nullptr) {
    KYZ_LOGE("PTT_silk, setEncodeParam, no SILK codec installed (%d)", IZKW_ERR_PLUGIN_NOT_AVAILABLE);
    return false;
  }
  int32_t size = 0;
  // Starts as a failure, so a setup that never reaches InitEncoder is not reported as ready.
  int initResult = -1;
  const int sizeResult = m_library->Get_Encoder_Size(&size);
  if (StateSizeUsable(sizeResult, size)) {
    m_encState.assign(static_cast<size_t>(size), 0);
    m_encControl = std::make_unique<SilkEncControl>();
    *m_encControl = SilkEncControl{};
    initResult = m_library->InitEncoder(m_encState.data(), m_encControl.get());
    // InitEncoder is handed the control block too, so the settings are written after it and are
    // what Encode sees.
    SilkEncControl& c = *m_encControl;
    c.API_sampleRate = static_cast<int32_t>(silkSampleRate);
    c.maxInternalSampleRate = kSilkMaxInternalSampleRateHz;
    // In samples: 20 ms at 8000 Hz gives 160, at 16000 Hz 320. silkSamplesPerFrame, which sizes
    // the frame buffer, is set separately and must be changed along with the rate.
    c.packetSize = static_cast<int32_t>(silkDurationPreFrame * silkSampleRate / 1000);
    c.bitRate = static_cast<int32_t>(silkBitRate);
    c.packetLossPercentage = 0;
    c.complexity = kSilkEncodeComplexity;
    c.useInBandFEC = 0;
    c.useDTX = 0;
  }
  if (encodeEnableAgc) initAgc();
  if (encodeEnableNsx) initNsx();
  allocEncodeBuffer();
  KYZ_LOGI(
      "PTT_silk, setEncodeParam, API_sampleRate:%u, bitRate:%u, enableAgc:%d, enableNsx:%d, "
      "frameBufferLength:%u, "
      "frameBuffer:0x%lx",
      silkSampleRate, silkBitRate, encodeEnableAgc ? 1 : 0, encodeEnableNsx ? 1 : 0, m_frameBufferLength,
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_frameBuffer.data())));
  // An empty frame buffer means silkSamplesPerFrame was 0. The noise suppressor has no say here,
  // since encoding goes on without it.
  const bool ready = !m_encState.empty() && m_encControl && initResult == 0 && !m_frameBuffer.empty();
  if (!ready) KYZ_LOGE("PTT_silk, setEncodeParam failed, init:%d, stateBytes:%d", initResult, size);
  return ready;
}

bool JVSilkCodec::cleanEncode() {
  m_encControl.reset();
  m_encState.clear();
  freeAgc();
  freeNsx();
  deallocEncodeBuffer();
  return true;
}

bool JVSilkCodec::allocEncodeBuffer() {
  deallocEncodeBuffer();
  if (silkSamplesPerFrame == 0) return false;
  // Two bytes per sample, so 160 samples give 320. The same number later limits the size of an
  // encoded packet.
  m_frameBufferLength = 2 * silkSamplesPerFrame;
  m_frameBuffer.assign(silkSamplesPerFrame, 0);
  m_nsBuffer.assign(silkSamplesPerFrame, 0);
  m_frameBufferedSamples = 0;
  m_frameCount = 0;
  return true;
}

// m_frameCount is left as it is, so the total can still be read after cleanEncode; the next
// allocEncodeBuffer sets it to 0.
bool JVSilkCodec::deallocEncodeBuffer() {
  const bool had = !m_frameBuffer.empty();
  m_frameBuffer.clear();
  m_frameBuffer.shrink_to_fit();
  m_nsBuffer.clear();
  m_nsBuffer.shrink_to_fit();
  m_frameBufferLength = 0;
  m_frameBufferedSamples = 0;
  return had;
}

// No gain control runs here: the recorder applies its own gain.
bool JVSilkCodec::initAgc() {
  freeAgc();
  m_stgain = kStGainInitial;
  return true;
}

bool JVSilkCodec::freeAgc() { return false; }

bool JVSilkCodec::initNsx() {
  freeNsx();
  if (KYZ_PYXO_Ns_Create(&m_nsInst) != 0 || m_nsInst == nullptr) {
    // A missing suppressor does not fail the setup: the null handle makes encodeOneFrame skip the
    // denoising step.
    m_nsInst = nullptr;
    KYZ_LOGE("PTT_silk, initNsx, no noise suppressor");
    return true;
  }
  if (KYZ_PYXO_Ns_Init(m_nsInst, kSilkNsSampleRateHz, kSilkNsFrameMs) != 0) {
    KYZ_LOGE("PTT_silk, initNsx, the noise suppressor refused %d Hz %d ms", kSilkNsSampleRateHz,
             kSilkNsFrameMs);
  }
  return true;
}

bool JVSilkCodec::freeNsx() {
  if (m_nsInst == nullptr) return false;
  KYZ_PYXO_Ns_Free(m_nsInst);
  m_nsInst = nullptr;
  return true;
}

// With frames of 160 samples and 100 already buffered, 500 bytes bring 250 more: the first 60
// complete one frame, the next 160 another, and 30 stay buffered, so the result is 2 if both
// frames encode.
uint64_t JVSilkCodec::encode(const uint8_t* pcm, size_t lengthBytes, unsigned /*sampleCount*/,
                             const EncodeCallback& callback) {
  if (pcm == nullptr || lengthBytes < 2 || m_frameBuffer.empty()) return 0;
  uint64_t produced = 0;
  // An odd last byte is ignored, not kept for the next call: 5 bytes give 2 samples.
  const size_t samples = lengthBytes / 2;
  // The frame as allocated, even if the settings changed since.
  const uint32_t frameSamples = static_cast<uint32_t>(m_frameBuffer.size());
  for (size_t i = 0; i < samples; ++i) {
    // Copied bytewise because pcm need not be aligned for int16_t.
    std::memcpy(&m_frameBuffer[m_frameBufferedSamples], pcm + 2 * i, sizeof(int16_t));
    if (++m_frameBufferedSamples < frameSamples) continue;
    // Reset before encoding, so the buffer refills from its start even when this frame is lost.
    m_frameBufferedSamples = 0;
    std::optional<Packet> packet = encodeOneFrame(m_frameBuffer.data(), m_frameBufferLength, frameSamples);
    if (!packet) continue;  // this frame is lost; the next one goes on
    // Only encoded frames are numbered, so the count has no gaps. JVSilkFile::getSilkDataFromFrame
    // adds its header at 1, which is therefore the first packet that really exists.
    ++m_frameCount;
    ++produced;
    // The callback must not set up or clean this encoder: the loop goes on writing into
    // m_frameBuffer afterwards.
    if (callback) callback(std::move(*packet), m_frameCount);
  }
  return produced;
}

std::optional<JVSilkCodec::Packet> JVSilkCodec::encodeOneFrame(int16_t* frame, size_t lengthBytes,
                                                               unsigned sampleCount) {
  if (frame == nullptr) return std::nullopt;
  const int n = static_cast<int>(lengthBytes / 2);
  if (encodeEnableNsx && m_nsInst != nullptr && n > 0 && static_cast<size_t>(n) <= m_nsBuffer.size()) {
    // A frame the suppressor cannot take (another length than its 20 ms) is encoded as it is.
    if (KYZ_PYXO_Ns_Process(m_nsInst, frame, m_nsBuffer.data(), n) == 0) {
      // The suppressor writes to its own buffer and the result is copied back only on success, so
      // a refusal leaves the frame untouched.
      std::memcpy(frame, m_nsBuffer.data(), static_cast<size_t>(n) * sizeof(int16_t));
    }
  }
  return encode(frame, sampleCount);
}

std::optional<JVSilkCodec::Packet> JVSilkCodec::encode(const int16_t* samples, unsigned sampleCount) {
  if (m_library == nullptr || m_encState.empty() || !m_encControl || samples == nullptr) return std::nullopt;
  // A packet may take at most as many bytes as the raw frame, 320 for 160 samples. `bytes` carries
  // this room in and the packet's size out.
  const int32_t budget = static_cast<int32_t>(m_frameBufferLength);
  Packet out(static_cast<size_t>(budget));
  int32_t bytes = budget;
  const int rc = m_library->Encode(m_encState.data(), m_encControl.get(), samples,
                                   static_cast<int32_t>(sampleCount), out.data(), &bytes);
  // The size is checked before the resize below, which would otherwise pad the packet with zeros
  // up to a false count.
  if (rc != 0 || bytes < 0 || bytes > budget) {
    if (rc == 0) KYZ_LOGE("PTT_silk, encode, the codec claims %d bytes of %d", bytes, budget);
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(bytes));
  return out;
}

bool JVSilkCodec::setDecodeParam() {
  // Once m_decControl exists only the destructor drops it, so a later change of silkSampleRate
  // does not reach the decoder.
  if (m_decControl) return false;
  if (m_library == nullptr) {
    KYZ_LOGE("PTT_silk, setDecodeParam, no SILK codec installed (%d)", IZKW_ERR_PLUGIN_NOT_AVAILABLE);
    return false;
  }
  int32_t size = 0;
  const int sizeResult = m_library->Get_Decoder_Size(&size);
  if (!StateSizeUsable(sizeResult, size)) {
    KYZ_LOGE("PTT_silk, setDecodeParam, decoder state of %d bytes", size);
    return false;
  }
  m_decState.assign(static_cast<size_t>(size), 0);
  m_decControl = std::make_unique<SilkDecControl>();
  *m_decControl = SilkDecControl{};
  const int rc = m_library->InitDecoder(m_decState.data());
  m_decControl->API_sampleRate = static_cast<int32_t>(silkSampleRate);
  m_decScratch.assign(silkSamplesPerFrame, 0);
  return rc == 0 && !m_decState.empty();
}

std::optional<JVSilkCodec::Packet> JVSilkCodec::decode(const uint8_t* packet, size_t length, bool lostFlag) {
  if (m_library == nullptr || m_decState.empty() || !m_decControl || packet == nullptr || length == 0) {
    return std::nullopt;
  }
  if (lostFlag || silkSamplesPerFrame == 0 || length > INT32_MAX) return std::nullopt;
  // Read anew for each packet, so a changed silkSamplesPerFrame takes effect at once and the
  // scratch buffer is resized to match.
  const int32_t capacity = static_cast<int32_t>(std::min<unsigned>(silkSamplesPerFrame, INT32_MAX / 2));
  if (m_decScratch.size() != static_cast<size_t>(capacity))
    m_decScratch.assign(static_cast<size_t>(capacity), 0);
  int32_t written = 0;
  // Each call is given the room that is left and may write no more: a packet of more frames, or
  // one at a higher rate than the frame was sized for, never runs past it. Frames beyond the room
  // are still decoded (with no room, so the codec refuses to write them) to keep the decoder in
  // step with the packet; a decoder that never ends its packet is stopped after five frames.
  for (int call = 0; call < kSilkMaxFramesPerPacket; ++call) {
    // With a capacity of 320 and a packet of two 320-sample frames, the first call fills the
    // buffer and the second is offered 0.
    const int32_t room = capacity - written;
    int32_t samples = room;
    const int rc = m_library->Decode(m_decState.data(), m_decControl.get(), 0, packet,
                                     static_cast<int32_t>(length), m_decScratch.data() + written, &samples);
    // An error does not end the loop: samples already written are kept, and the decoder's own flag
    // below decides whether to go on.
    if (rc != 0) {
      KYZ_LOGE("PTT_silk PYXO_SKP_Silk_SDK_Decode ret:0x%x, error:0x%x, outSamples:%d",
               static_cast<unsigned>(rc),
               static_cast<unsigned>(m_library->Decode_GetError(m_decState.data())), samples);
    }
    written += std::clamp<int32_t>(samples, 0, room);  // a count beyond the room is not believed
    if (m_decControl->moreInternalDecoderFrames == 0) break;
  }
  if (written == 0) return std::nullopt;
  // From samples to bytes: 320 samples make 640 bytes, in the machine's own byte order.
  Packet out(static_cast<size_t>(written) * sizeof(int16_t));
  std::memcpy(out.data(), m_decScratch.data(), out.size());
  return out;
}

std::string JVSilkCodec::description() const {
  char line[512];
  std::snprintf(
      line, sizeof line,
      "JVSilkCodec sampleRate:%u, bitRate:%u, durationPerFrame:%u, samplesPerFrame:%u, agc:%d, nsx:%d, "
      "savePcm:%d, encoder:%p, decoder:%p, ns:%p, frameBufferLength:%u, buffered:%u, frameCount:%" PRIu64,
      silkSampleRate, silkBitRate, silkDurationPreFrame, silkSamplesPerFrame, encodeEnableAgc ? 1 : 0,
      encodeEnableNsx ? 1 : 0, needSavePcmFile ? 1 : 0, static_cast<const void*>(m_encControl.get()),
      static_cast<const void*>(m_decControl.get()), static_cast<void*>(m_nsInst), m_frameBufferLength,
      m_frameBufferedSamples, m_frameCount);
  return line;
}

}  // namespace av
}  // namespace nskyz
