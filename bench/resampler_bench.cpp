// Resamplers per 20 ms mono frame: the SILK resampler and the DSP sample-rate converter beside
// SpeexDSP at quality 5 and soxr (high quality) on the same frames, for 48 -> 16, 16 -> 48 and
// 44.1 -> 48 kHz. Each line also carries snr_db, the SNR of a delay-aligned exponential sweep from
// 20 Hz to 0.45 x the lower rate through the same converter, so speed is read beside quality.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dsp/src_converter.h"
#include "silk/pyxo_skp_silk_resampler.h"
#include "support/resampler_measure.h"

namespace {

using kyz_test::Signal;

// One converter, set up once, run on one frame per iteration.
class Converter {
 public:
  // Converters are deleted through a unique_ptr to this base, so the destructor must be virtual
  // for the derived ones to release their handles.
  virtual ~Converter() = default;
  // Converts n samples; returns the count written.
  virtual int Run(const short* in, int n, short* out) = 0;
};

class SilkConverter : public Converter {
 public:
  SilkConverter(int fi, int fo) : fi_(fi), fo_(fo) { PYXO_SKP_Silk_resampler_init(&s_, fi, fo); }
  int Run(const short* in, int n, short* out) override {
    PYXO_SKP_Silk_resampler(&s_, out, in, n);
    // The count is worked out from the rates, not reported by the resampler: 960 samples from 48
    // to 16 kHz give 320, and 882 from 44.1 to 48 kHz give 960. The product is taken in 64 bits so
    // that long blocks cannot overflow it.
    return static_cast<int>(static_cast<long long>(n) * fo_ / fi_);
  }

 private:
  SKP_Silk_resampler_state_struct s_;
  int fi_, fo_;
};

class SrcConverter : public Converter {
 public:
  // The handle is created in the initializer list and set to its rates in the body; the object
  // owns it until the destructor.
  SrcConverter(int fi, int fo) : h_(SRC_Create()), fi_(fi), fo_(fo) { SRC_Init(h_, fi, fo); }
  ~SrcConverter() override { SRC_Free(h_); }
  int Run(const short* in, int n, short* out) override {
    int count = 0;
    SRC_Process(h_, in, fi_, n, out, fo_, &count);
    return count;
  }

 private:
  SRC_memory* h_;
  int fi_, fo_;
};

class SpeexConverter : public Converter {
 public:
  SpeexConverter(int fi, int fo) {
    int err = 0;
    st_ = speex_resampler_init(1, fi, fo, 5, &err);
    // Room for one 20 ms output frame and 16 samples more, 976 at 48 kHz. It has to stay within
    // the output buffer that Frame allocates.
    cap_ = static_cast<spx_uint32_t>(fo / 50 + 16);
  }
  ~SpeexConverter() override { speex_resampler_destroy(st_); }
  int Run(const short* in, int n, short* out) override {
    // Both counts go in as limits and come back as what was really consumed and written, so ol is
    // the result.
    spx_uint32_t il = static_cast<spx_uint32_t>(n), ol = cap_;
    speex_resampler_process_int(st_, 0, in, &il, out, &ol);
    return static_cast<int>(ol);
  }

 private:
  SpeexResamplerState* st_;
  spx_uint32_t cap_;
};

class SoxrConverter : public Converter {
 public:
  // The same size as the output buffer in Frame, 1024 samples at 48 kHz, so soxr is never offered
  // more room than there is.
  SoxrConverter(int fi, int fo) : cap_(static_cast<size_t>(fo / 50 + 64)) {
    soxr_error_t err;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    s_ = soxr_create(fi, fo, 1, &err, &io, &q, nullptr);
  }
  ~SoxrConverter() override { soxr_delete(s_); }
  int Run(const short* in, int n, short* out) override {
    // soxr may hold samples back while its filter fills, so the first calls can write fewer than a
    // frame, or none.
    size_t idone = 0, odone = 0;
    soxr_process(s_, in, static_cast<size_t>(n), &idone, out, cap_, &odone);
    return static_cast<int>(odone);
  }

 private:
  soxr_t s_;
  size_t cap_;
};

enum class Impl { kSilk, kSrc, kSpeex5, kSoxr };

std::unique_ptr<Converter> Make(Impl impl, int fi, int fo) {
  switch (impl) {
    case Impl::kSilk:
      return std::make_unique<SilkConverter>(fi, fo);
    case Impl::kSrc:
      return std::make_unique<SrcConverter>(fi, fo);
    case Impl::kSpeex5:
      return std::make_unique<SpeexConverter>(fi, fo);
    default:
      return std::make_unique<SoxrConverter>(fi, fo);
  }
}

// The benchmark library may call a benchmark function several times to settle its iteration count,
// and each converter appears in more than one pair. The sweep is therefore measured once per
// converter and rate pair and then read from the cache.
double Snr(Impl impl, int fi, int fo) {
  static std::map<std::tuple<int, int, int>, double> cache;
  const auto key = std::make_tuple(static_cast<int>(impl), fi, fo);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // The same converter classes, run over the sweep in 10 ms blocks.
  const kyz_test::Resample r = [impl](const Signal& in, int rate_in, int rate_out) {
    // The sweep gets a new converter, so nothing left over from the timed frames enters the SNR.
    auto conv = Make(impl, rate_in, rate_out);
    return kyz_test::InTenMsBlocks(in, rate_in, rate_out,
                                   [&](const short* x, int n, short* y) { return conv->Run(x, n, y); });
  };
  return cache[key] = kyz_test::SweepSnr(r, fi, fo);
}

// Setup and the SNR measurement lie outside the timed loop. The converter keeps its state between
// iterations, as it would in a running stream.
void Frame(benchmark::State& state, Impl impl, int fi, int fo) {
  auto conv = Make(impl, fi, fo);
  const Signal in = kyz_test::TonesAndNoiseFrame(fi);
  std::vector<short> out(static_cast<size_t>(fo / 50 + 64));
  for (auto _ : state) {
    conv->Run(in.data(), static_cast<int>(in.size()), out.data());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the samples as read, so the writes cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.counters["snr_db"] = Snr(impl, fi, fo);
}

// Three rate paths, two of our converters and two anchors make 12 pairs, or 24 benchmarks, with
// names such as Ours_SilkResampler_vs_SpeexQ5/48to16.
void RegisterAll() {
  const struct {
    int fi, fo;
    const char* name;
  } paths[] = {{48000, 16000, "48to16"}, {16000, 48000, "16to48"}, {44100, 48000, "44.1to48"}};
  const struct {
    Impl impl;
    const char* name;
  } ours[] = {{Impl::kSilk, "SilkResampler"}, {Impl::kSrc, "SRC_Process"}};
  const struct {
    Impl impl;
    const char* name;
  } anchors[] = {{Impl::kSpeex5, "SpeexQ5"}, {Impl::kSoxr, "Soxr"}};
  for (const auto& p : paths) {
    for (const auto& o : ours) {
      for (const auto& a : anchors) {
        const std::string c = std::string(o.name) + "_vs_" + a.name + "/" + p.name;
        // The lambdas run long after the tables here are gone, so they capture plain values.
        const int fi = p.fi, fo = p.fo;
        const Impl oi = o.impl, ai = a.impl;
        benchmark::RegisterBenchmark(("Ours_" + c).c_str(), [=](benchmark::State& s) {
          Frame(s, oi, fi, fo);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Anchor_" + c).c_str(), [=](benchmark::State& s) {
          Frame(s, ai, fi, fo);
        })->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

// Initializing this constant registers the benchmarks before main starts to run them.
[[maybe_unused]] const bool kRegistered = (RegisterAll(), true);

}  // namespace

BENCHMARK_MAIN();
