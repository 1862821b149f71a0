// The Opus encoder moves between rates and channel counts in the memory it was made with: a
// format change on the capture thread re-initialises it without touching the heap, and what it
// codes afterwards is what libopus's own parser reads as the new format.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "codecs/opus_enc.h"
#include "support/alloc/alloc_counter.h"

namespace {

// One 20 ms frame of a 440 Hz tone, interleaved.
std::vector<int16_t> Tone(int rate, int channels) {
  std::vector<int16_t> frame(static_cast<size_t>(rate / 50 * channels));
  for (size_t i = 0; i < frame.size(); ++i) {
    const double t = static_cast<double>(i / static_cast<size_t>(channels)) / rate;
    frame[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
  }
  return frame;
}

uint64_t ThisThreadCount() {
  const long self = kyz_alloc::CurrentTid();
  for (const kyz_alloc::ThreadAllocations& t : kyz_alloc::Snapshot()) {
    if (t.tid == self) return t.count;
  }
  return 0;
}

TEST(OpusReformat, ChangesFormatInPlaceAndCodesTheNewOne) {
  struct Format {
    int rate;
    int channels;
  };
  const Format formats[] = {{16000, 1}, {48000, 2}, {16000, 2}, {48000, 1}};
  std::vector<std::vector<int16_t>> tones;
  for (const Format& f : formats) tones.push_back(Tone(f.rate, f.channels));
  PX::COPUSEnc enc(48000, 1);
  std::vector<uint8_t> packet(PX::COPUSEnc::kOutBufBytes);
  for (size_t k = 0; k < sizeof formats / sizeof formats[0]; ++k) {
    const Format& f = formats[k];
    std::vector<int16_t>& tone = tones[k];
    kyz_alloc::Arm();
    const bool reformatted = enc.Reformat(f.rate, f.channels);
    enc.SetBitRate(32000);
    enc.SetPacketSizeInband(1);
    enc.EncodeFrame(reinterpret_cast<uint8_t*>(tone.data()), static_cast<int>(tone.size() * 2));
    const int bytes = enc.GetEncoded(packet.data(), static_cast<int>(packet.size()));
    kyz_alloc::Disarm();
    ASSERT_TRUE(reformatted);
    EXPECT_EQ(0u, ThisThreadCount()) << f.rate << " Hz x " << f.channels << " allocated";
    ASSERT_GT(bytes, 0) << f.rate << " Hz x " << f.channels;
    EXPECT_EQ(f.channels, opus_packet_get_nb_channels(packet.data()));
    EXPECT_EQ(f.rate / 50, opus_packet_get_samples_per_frame(packet.data(), f.rate));
    // A 16 kHz encoder codes wideband at most.
    if (f.rate == 16000) {
      EXPECT_LE(opus_packet_get_bandwidth(packet.data()), OPUS_BANDWIDTH_WIDEBAND);
    }
  }
}

}  // namespace
