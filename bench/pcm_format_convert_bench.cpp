// The PCM format converter per 20 ms frame: 48 kHz stereo to 16 kHz mono, back, and both in turn.
// The anchors do the same job: SpeexDSP at quality 5 resamples the two channels and then mixes
// them down (down), or resamples the one channel and duplicates it (up); soxr (high quality) the
// same way.
#include <benchmark/benchmark.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pcm/pcm_format_convert.h"

namespace {

using Samples = std::vector<int16_t>;

// Compares the project's PCM converter with SpeexDSP and soxr on 20 ms frames, with all three
// behind one small interface. The two library versions resample in the input's channel count into
// a middle buffer and then share one remixing step, while the project's converter does both in a
// single call. Each benchmark builds its converters and input before timing and then feeds the
// same frame repeatedly, so resampler state carries over. Registration happens during static
// initialisation, before main runs the benchmarks.
struct Format {
  int rate, channels;
  // Counts samples over all channels: 48000 / 50 * 2 = 1920 for the wide format and 16000 / 50 * 1
  // = 320 for the narrow one.
  int FrameSamples() const { return rate / 50 * channels; }
};

constexpr Format kWide{48000, 2};
constexpr Format kNarrow{16000, 1};

class Converter {
 public:
  virtual ~Converter() = default;
  // One 20 ms frame; the samples written.
  virtual int Run(const int16_t* in, int16_t* out) = 0;
};

class Ours : public Converter {
 public:
  Ours(Format in, Format out) : in_(in), out_(out) {
    conv_.SetFormat(in.rate, in.channels, out.rate, out.channels);
  }
  int Run(const int16_t* in, int16_t* out) override {
    // Process counts bytes, so sample counts are doubled going in and its result is halved coming
    // out. Going down, that is 3840 bytes in and room for 640 out.
    return conv_.Process(reinterpret_cast<const uint8_t*>(in), in_.FrameSamples() * 2,
                         reinterpret_cast<uint8_t*>(out), out_.FrameSamples() * 2) /
           2;
  }

 private:
  Format in_, out_;
  CPCMFormatConvert conv_;
};

// Resamples with the input's channel count, then mixes down or duplicates to the output's.
class Speex : public Converter {
 public:
  Speex(Format in, Format out) : in_(in), out_(out), channels_(in.channels) {
    int err = 0;
    st_ = speex_resampler_init(static_cast<spx_uint32_t>(channels_), in.rate, out.rate, 5, &err);
    // Room for one output frame in the input's channel count plus 64 samples of slack. Going down
    // that is 320 * 2 + 64 = 704 samples, or 352 per channel.
    mid_.resize(static_cast<size_t>(out.rate / 50 * channels_ + 64));
  }
  ~Speex() override { speex_resampler_destroy(st_); }
  int Run(const int16_t* in, int16_t* out) override {
    spx_uint32_t il = static_cast<spx_uint32_t>(in_.rate / 50);
    spx_uint32_t ol = static_cast<spx_uint32_t>(mid_.size() / channels_);
    // il and ol count samples per channel, not in total. They go in as the available input and the
    // capacity, and come back as the amounts consumed and written, so ol is what gets remixed.
    speex_resampler_process_interleaved_int(st_, in, &il, mid_.data(), &ol);
    return Remix(mid_.data(), static_cast<int>(ol), channels_, out, out_.channels);
  }
  // Handles equal channel counts, stereo to mono and mono to stereo; the last branch writes
  // exactly two channels. The frames argument is per channel, so 960 mono frames turned into
  // stereo return 1920.
  static int Remix(const int16_t* mid, int frames, int from, int16_t* out, int to) {
    if (from == to) {
      std::copy(mid, mid + frames * from, out);
    } else if (from == 2) {
      // The sum is formed as int, so two samples of 32767 add to 65534 without overflow and
      // average to 32767. Division truncates toward zero.
      for (int i = 0; i < frames; ++i) out[i] = static_cast<int16_t>((mid[2 * i] + mid[2 * i + 1]) / 2);
    } else {
      for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = mid[i];
    }
    return frames * to;
  }

 private:
  Format in_, out_;
  int channels_;
  SpeexResamplerState* st_;
  Samples mid_;
};

class Soxr : public Converter {
 public:
  Soxr(Format in, Format out) : in_(in), out_(out), channels_(in.channels) {
    soxr_error_t err;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    s_ = soxr_create(in.rate, out.rate, static_cast<unsigned>(channels_), &err, &io, &q, nullptr);
    mid_.resize(static_cast<size_t>(out.rate / 50 * channels_ + 512));
  }
  ~Soxr() override { soxr_delete(s_); }
  int Run(const int16_t* in, int16_t* out) override {
    size_t idone = 0, odone = 0;
    // soxr buffers internally, so odone can differ from one frame and may be 0 on early calls.
    // Going down, the capacity is (640 + 512) / 2 = 576 samples per channel.
    soxr_process(s_, in, static_cast<size_t>(in_.rate / 50), &idone, mid_.data(),
                 mid_.size() / static_cast<size_t>(channels_), &odone);
    return Speex::Remix(mid_.data(), static_cast<int>(odone), channels_, out, out_.channels);
  }

 private:
  Format in_, out_;
  int channels_;
  soxr_t s_;
  Samples mid_;
};

enum class Impl { kOurs, kSpeex5, kSoxr };

std::unique_ptr<Converter> Make(Impl impl, Format in, Format out) {
  switch (impl) {
    case Impl::kOurs:
      return std::make_unique<Ours>(in, out);
    case Impl::kSpeex5:
      return std::make_unique<Speex>(in, out);
    // Covers kSoxr, and as the default it also gives each path through the switch a return value.
    default:
      return std::make_unique<Soxr>(in, out);
  }
}

Samples Speech(Format f) {
  Samples s(static_cast<size_t>(f.FrameSamples()));
  unsigned seed = 1;
  for (int i = 0; i < f.rate / 50; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Maps 15 bits of the generator to -0.5 up to just under 0.5. Scaled by 2000 that adds at most
    // 1000 to tones of 6000 and 3000, so the sum stays within 10000 and fits int16_t. The fixed
    // seed gives every converter the same input.
    const double noise = static_cast<double>((seed >> 16) & 0x7FFF) / 32768.0 - 0.5;
    for (int c = 0; c < f.channels; ++c) {
      s[static_cast<size_t>(i * f.channels + c)] =
          static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * (440.0 + 110 * c) * i / f.rate) +
                                           3000 * std::sin(2 * M_PI * 2900.0 * i / f.rate) + 2000 * noise));
    }
  }
  return s;
}

// steps: 1 down, 2 up, 3 down then up.
void Frame(benchmark::State& state, Impl impl, int steps) {
  auto down = Make(impl, kWide, kNarrow);
  auto up = Make(impl, kNarrow, kWide);
  const Samples wide = Speech(kWide);
  const Samples narrow = Speech(kNarrow);
  // soxr may hand out more than a frame at once: room for its bursts.
  Samples mid(static_cast<size_t>(4 * kNarrow.FrameSamples() + 1024));
  // soxr going up can deliver at most 960 + 512 = 1472 frames, or 2944 stereo samples; this buffer
  // holds 4 * 1920 + 1024 = 8704.
  Samples out(static_cast<size_t>(4 * kWide.FrameSamples() + 1024));
  for (auto _ : state) {
    if (steps & 1) down->Run(wide.data(), mid.data());
    // steps works as two bits: 1 runs down and 2 runs up. With 3, up reads what down has just
    // written to mid; with 2 alone it reads the prepared narrow frame.
    if (steps & 2) up->Run(steps & 1 ? mid.data() : narrow.data(), out.data());
    benchmark::DoNotOptimize(mid.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void RegisterAll() {
  const struct {
    int steps;
    const char* name;
  } cases[] = {{1, "48kStereoTo16kMono"}, {2, "16kMonoTo48kStereo"}, {3, "RoundTrip"}};
  const struct {
    Impl impl;
    const char* name;
  } anchors[] = {{Impl::kSpeex5, "SpeexQ5"}, {Impl::kSoxr, "Soxr"}};
  for (const auto& c : cases) {
    // Our converter is registered again for each anchor, so every Ours_ name has an Anchor_
    // partner with the same ending: 3 cases * 2 anchors * 2 = 12 benchmarks.
    for (const auto& a : anchors) {
      const std::string name = std::string("PCMFormatConvert_vs_") + a.name + "/" + c.name;
      const int steps = c.steps;
      const Impl ai = a.impl;
      // The lambdas run after RegisterAll has returned and its tables are gone, so they capture
      // steps and the implementation by value.
      benchmark::RegisterBenchmark(("Ours_" + name).c_str(), [=](benchmark::State& s) {
        Frame(s, Impl::kOurs, steps);
      })->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("Anchor_" + name).c_str(), [=](benchmark::State& s) {
        Frame(s, ai, steps);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

// The comma expression calls RegisterAll for its effect and yields true; initialising this
// constant is what gets the benchmarks registered before main starts.
[[maybe_unused]] const bool kRegistered = (RegisterAll(), true);

}  // namespace

BENCHMARK_MAIN();
