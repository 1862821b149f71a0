// Feeds arbitrary payloads to the SILK decoder through its public interface, as a stream of packets
// with losses and output rates taken from the input, and each payload to the packet inspection
// (table of contents, in-band FEC search). Every payload and output buffer is allocated at exactly
// its size, so a read or write past one is caught; every result must be 0 or a combination of the
// decoder's own flags, and every reported count must lie inside the buffer it describes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

// The rates a caller may ask for, and some it may not.
constexpr SKP_int32 kApiRates[] = {8000, 12000, 16000, 24000, 32000, 44100, 48000, 4000, 96000, 11025};

constexpr uint32_t kDecoderFlags = 0x80000000u | static_cast<uint32_t>(PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE) |
                                   static_cast<uint32_t>(PYXO_SKP_SILK_DEC_PAYLOAD_ERROR) |
                                   static_cast<uint32_t>(PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL) | 0x80000200u;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckResult(SKP_int rc) {
  const uint32_t r = static_cast<uint32_t>(rc);
  Check(r == 0 || ((r & 0x80000000u) && (r & ~kDecoderFlags) == 0));
}

bool ApiRateValid(SKP_int32 rate) { return rate >= 8000 && rate <= 48000; }

void Inspect(const std::vector<uint8_t>& payload, SKP_int32 lostOffset) {
  const SKP_int32 n = static_cast<SKP_int32>(payload.size());
  PYXO_SKP_Silk_TOC_struct toc;
  std::memset(&toc, 0x5a, sizeof toc);
  PYXO_SKP_Silk_SDK_get_TOC(payload.data(), n, &toc);
  Check(toc.corrupt == 0 || toc.corrupt == 1);
  if (toc.corrupt || n > PYXO_SKP_SILK_MAX_PAYLOAD_BYTES) {
    Check(toc.corrupt == 1 && toc.framesInPacket == 0 && toc.fs_kHz == 0 && toc.inbandLBRR == 0);
    for (int i = 0; i < PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET; ++i) {
      Check(toc.vadFlags[i] == 0 && toc.sigtypeFlags[i] == 0);
    }
  } else {
    Check(toc.framesInPacket >= 1 && toc.framesInPacket <= PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET);
    Check(toc.fs_kHz == 8 || toc.fs_kHz == 12 || toc.fs_kHz == 16 || toc.fs_kHz == 24);
    Check(toc.inbandLBRR >= 0 && toc.inbandLBRR <= 2);
    for (int i = 0; i < PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET; ++i) {
      Check(toc.vadFlags[i] == 0 || toc.vadFlags[i] == 1);
      Check(toc.sigtypeFlags[i] == 0 || toc.sigtypeFlags[i] == 1);
    }
  }

  // The copy is the tail of the packet, so it never needs more room than the largest payload.
  std::vector<uint8_t> lbrr(PYXO_SKP_SILK_MAX_PAYLOAD_BYTES);
  SKP_int16 lbrrBytes = -1;
  PYXO_SKP_Silk_SDK_search_for_LBRR(payload.data(), n, lostOffset, lbrr.data(), &lbrrBytes);
  Check(lbrrBytes >= 0 && lbrrBytes <= n && lbrrBytes <= PYXO_SKP_SILK_MAX_PAYLOAD_BYTES);
  if (lostOffset != 1 && lostOffset != 2) Check(lbrrBytes == 0);
  if (lbrrBytes > 0) {
    Check(std::memcmp(lbrr.data(), payload.data() + (n - lbrrBytes), static_cast<size_t>(lbrrBytes)) == 0);
  }
}

class Decoder {
 public:
  Decoder() {
    SKP_int32 size = 0;
    Check(PYXO_SKP_Silk_SDK_Get_Decoder_Size(&size) == 0 && size > 0);
    m_state.reset(new uint8_t[static_cast<size_t>(size)]);
    Check(PYXO_SKP_Silk_SDK_InitDecoder(m_state.get()) == 0);
    SKP_uint16 fs = 0;
    Check(PYXO_SKP_Silk_SDK_get_kernel_fs(m_state.get(), &fs) == 0 && fs == 24);
  }

  // One packet: its first frame, then the further frames while the decoder says more follow.
  void Packet(const std::vector<uint8_t>& payload, SKP_int32 apiRate, SKP_int32 lost) {
    for (int frame = 0; frame < PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET + 1; ++frame) {
      PYXO_SKP_SILK_SDK_DecControlStruct control;
      std::memset(&control, 0, sizeof control);
      control.API_sampleRate = apiRate;
      std::vector<SKP_int16> out(PYXO_SKP_SILK_MAX_DECODED_SAMPLES);
      SKP_int16 samples = PYXO_SKP_SILK_MAX_DECODED_SAMPLES;
      const SKP_int rc =
          PYXO_SKP_Silk_SDK_Decode(m_state.get(), &control, lost, payload.data(),
                                   static_cast<SKP_int32>(payload.size()), out.data(), &samples);
      CheckResult(rc);
      Check(PYXO_SKP_Silk_SDK_Decode_GetError(m_state.get()) == rc);
      Check(samples >= 0 && samples <= PYXO_SKP_SILK_MAX_DECODED_SAMPLES);
      SKP_uint16 fs = 0;
      Check(PYXO_SKP_Silk_SDK_get_kernel_fs(m_state.get(), &fs) == 0);
      Check(fs == 8 || fs == 12 || fs == 16 || fs == 24);
      if (!ApiRateValid(apiRate)) {
        Check((static_cast<uint32_t>(rc) & 0x80000200u) == 0x80000200u);
        m_packetOpen = true;  // unknown: the control record is not written
        return;
      }
      // A payload over the limit is refused when it starts a packet; one handed over while a
      // packet is still open is not parsed either, the open packet goes on.
      if (payload.size() > PYXO_SKP_SILK_MAX_PAYLOAD_BYTES && !m_packetOpen && lost == 0) {
        Check((static_cast<uint32_t>(rc) & static_cast<uint32_t>(PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE)) ==
              static_cast<uint32_t>(PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE));
      }
      Check(control.frameSize == apiRate / 50);
      Check(control.framesPerPacket >= 0 && control.framesPerPacket <= PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET);
      Check(control.moreInternalDecoderFrames == 0 || control.moreInternalDecoderFrames == 1);
      Check(control.inBandFECOffset >= 0 && control.inBandFECOffset <= 2);
      m_packetOpen = control.moreInternalDecoderFrames != 0;
      // A packet holds at most five frames: the sixth call must not be asked for.
      Check(frame < PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET);
      // A lost call ends an open packet.
      if (lost) Check(control.moreInternalDecoderFrames == 0);
      if (!control.moreInternalDecoderFrames) return;
    }
  }

 private:
  std::unique_ptr<uint8_t[]> m_state;
  bool m_packetOpen = false;  // the decoder may still hold frames of an earlier packet
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  kyz_fuzz::Reader in{data, size};
  const uint8_t mode = in.U8();
  SKP_int32 apiRate = kApiRates[mode % (sizeof kApiRates / sizeof kApiRates[0])];
  const SKP_int32 lostOffset = (mode >> 4) & 3;
  Decoder decoder;
  if (mode & 0x80) {
    // The rest is one payload of any size, the way a caller hands over a received packet.
    std::vector<uint8_t> payload(in.p, in.p + in.n);
    Inspect(payload, lostOffset);
    decoder.Packet(payload, apiRate, 0);
    return 0;
  }
  // A stream: each packet a 16-bit length (up to a little over the largest payload), a byte of
  // loss and rate change, and that many bytes (fewer at the end of the input).
  while (in.n > 0) {
    const size_t length = in.U16() % 1100;
    const uint8_t flags = in.U8();
    if (flags & 2) apiRate = kApiRates[(flags >> 2) % (sizeof kApiRates / sizeof kApiRates[0])];
    const size_t take = length < in.n ? length : in.n;
    std::vector<uint8_t> payload(in.p, in.p + take);
    in.p += take;
    in.n -= take;
    Inspect(payload, lostOffset);
    decoder.Packet(payload, apiRate, flags & 1);
  }
  return 0;
}
