// jv_silk_codec.h: JVSilkCodec turns 16-bit mono PCM into SILK packets for voice messages and
// packets back into PCM. It gathers samples into whole frames, runs each frame through the
// spectral noise suppressor (16 kHz, 20 ms) when asked, and drives the installed SILK codec
// (silk_codec_library.h). Without an installed codec setEncodeParam and setDecodeParam fail with a
// log line and codecStatus answers AV_ERR_PLUGIN_NOT_AVAILABLE; nothing is encoded or decoded.
// Threads: an instance is used from one thread at a time (the voice thread); it holds no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aec/ns/noise_suppression.h"
#include "voicemsgaudio/silk_codec_library.h"

namespace nskyz {
namespace av {

constexpr int32_t kSilkMaxInternalSampleRateHz = 24000;
constexpr int32_t kSilkEncodeComplexity = 2;
constexpr int kSilkNsSampleRateHz = 16000;
constexpr int kSilkNsFrameMs = 20;
// A packet holds at most five 20 ms frames; a decoder that keeps asking for more is stopped there.
constexpr int kSilkMaxFramesPerPacket = 5;

class JVSilkCodec {
 public:
  using Packet = std::vector<uint8_t>;
  // Receives each packet and the running frame count (1 for the first after setEncodeParam).
  using EncodeCallback = std::function<void(Packet&& packet, uint64_t frameCount)>;

  // Uses the codec installed when it is constructed (none: the codec refuses to work).
  JVSilkCodec();
  explicit JVSilkCodec(SilkCodecLibrary* library);
  ~JVSilkCodec();
  JVSilkCodec(const JVSilkCodec&) = delete;
  JVSilkCodec& operator=(const JVSilkCodec&) = delete;

  // 0 with a codec; AV_ERR_PLUGIN_NOT_AVAILABLE without one.
  int codecStatus() const;

  // Starts the encoder from nothing with the current settings; true when it is ready.
  bool setEncodeParam();
  // Frees encoder, gain control, noise suppressor and frame buffer; true.
  bool cleanEncode();
  bool allocEncodeBuffer();
  bool deallocEncodeBuffer();
  bool initAgc();
  bool freeAgc();
  bool initNsx();
  bool freeNsx();

  // Appends the samples of `pcm` (length / 2 of them) to the frame being filled and encodes each
  // frame that fills; returns the packets this call produced, each handed to `callback`. A frame
  // the codec fails on is dropped. Input below 2 bytes gives 0. `sampleCount` is not used.
  uint64_t encode(const uint8_t* pcm, size_t lengthBytes, unsigned sampleCount,
                  const EncodeCallback& callback);
  // Noise-suppresses the frame in place when that is on, then encodes it; none on failure.
  std::optional<Packet> encodeOneFrame(int16_t* frame, size_t lengthBytes, unsigned sampleCount);
  std::optional<Packet> encode(const int16_t* samples, unsigned sampleCount);

  // Prepares the decoder once; false when one exists already (it is kept) or the codec fails.
  bool setDecodeParam();
  // One packet's PCM bytes, at most silkSamplesPerFrame samples: each decoder call is given the
  // room left, so a packet holding more (further frames, a higher rate) is cut there and the codec's
  // error for the frame that did not fit is logged. None without a decoder, for an empty packet,
  // with the lost flag set (no concealment) or when no sample came out.
  std::optional<Packet> decode(const uint8_t* packet, size_t length, bool lostFlag);

  std::string description() const;

  // Settings; the recorder and the player set them before setEncodeParam / setDecodeParam.
  unsigned silkSampleRate = 8000;
  unsigned silkBitRate = 25000;
  unsigned silkDurationPreFrame = 20;
  unsigned silkSamplesPerFrame = 160;
  bool encodeEnableAgc = false;
  bool encodeEnableNsx = true;
  bool needSavePcmFile = false;  // kept for the recorder; the codec writes no PCM

  const SilkEncControl* encoderControl() const { return m_encControl.get(); }
  const SilkDecControl* decoderControl() const { return m_decControl.get(); }
  uint64_t frameCount() const { return m_frameCount; }
  uint32_t frameBufferedSamples() const { return m_frameBufferedSamples; }
  uint32_t frameBufferLength() const { return m_frameBufferLength; }
  int32_t stgain() const { return m_stgain; }
  bool hasNoiseSuppressor() const { return m_nsInst != nullptr; }

 private:
  SilkCodecLibrary* const m_library;
  std::unique_ptr<SilkEncControl> m_encControl;
  std::vector<uint8_t> m_encState;
  std::vector<int16_t> m_frameBuffer;
  std::vector<int16_t> m_nsBuffer;   // the suppressor's output frame, sized with the frame buffer
  uint32_t m_frameBufferLength = 0;  // bytes
  uint32_t m_frameBufferedSamples = 0;
  uint64_t m_frameCount = 0;
  int32_t m_stgain = 0;
  KYZ_PYXO_NsInst* m_nsInst = nullptr;
  std::unique_ptr<SilkDecControl> m_decControl;
  std::vector<uint8_t> m_decState;
  std::vector<int16_t> m_decScratch;  // the packet's samples, silkSamplesPerFrame of them
};

}  // namespace av
}  // namespace nskyz
