// The PCM format converter's sample-rate road per rate pair, mono, per 20 ms frame, beside SpeexDSP
// at quality 5 on the same frame (the target: no slower, no noisier). Each line carries snr_db, the
// SNR of a delay-aligned exponential sweep through the same converter in 10 ms blocks, so speed is
// read beside quality. The SILK back end, the converter's road before, is printed for reference.
#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pcm/pcm_format_convert.h"
#include "pcm/pcm_format_convert_resampler.h"
#include "support/resampler_measure.h"

namespace {

using kyz_test::Signal;

class Converter {
 public:
  virtual ~Converter() = default;
  virtual int Run(const short* in, int n, short* out, int room) = 0;
};

class Road : public Converter {
 public:
  Road(int type, int fi, int fo) : r_(CreatePCMFormatConvertResampler(type)) { r_->SetFormat(1, fi, fo); }
  int Run(const short* in, int n, short* out, int room) override {
    return r_->Process(reinterpret_cast<const uint8_t*>(in), n * 2, reinterpret_cast<uint8_t*>(out),
                       room * 2) /
           2;
  }

 private:
  std::unique_ptr<CPCMFormatConvertResampler> r_;
};

class Default : public Converter {
 public:
  Default(int fi, int fo) { c_.SetFormat(fi, 1, fo, 1); }
  int Run(const short* in, int n, short* out, int room) override {
    return c_.Process(reinterpret_cast<const uint8_t*>(in), n * 2, reinterpret_cast<uint8_t*>(out),
                      room * 2) /
           2;
  }

 private:
  CPCMFormatConvert c_;
};

class Speex : public Converter {
 public:
  Speex(int fi, int fo) {
    int err = 0;
    st_ = speex_resampler_init(1, static_cast<spx_uint32_t>(fi), static_cast<spx_uint32_t>(fo), 5, &err);
  }
  ~Speex() override { speex_resampler_destroy(st_); }
  int Run(const short* in, int n, short* out, int room) override {
    spx_uint32_t il = static_cast<spx_uint32_t>(n), ol = static_cast<spx_uint32_t>(room);
    speex_resampler_process_int(st_, 0, in, &il, out, &ol);
    return static_cast<int>(ol);
  }

 private:
  SpeexResamplerState* st_;
};

// Type 0 is the converter itself, a negative type the anchor, others a back end by its type.
std::unique_ptr<Converter> Make(int type, int fi, int fo) {
  if (type == 0) return std::make_unique<Default>(fi, fo);
  if (type < 0) return std::make_unique<Speex>(fi, fo);
  return std::make_unique<Road>(type, fi, fo);
}

double Snr(int type, int fi, int fo) {
  const kyz_test::Resample r = [type](const Signal& in, int rate_in, int rate_out) {
    auto conv = Make(type, rate_in, rate_out);
    const int room = rate_out / 50 + 64;  // InTenMsBlocks' block
    return kyz_test::InTenMsBlocks(in, rate_in, rate_out,
                                   [&](const short* x, int n, short* y) { return conv->Run(x, n, y, room); });
  };
  return kyz_test::SweepSnr(r, fi, fo);
}

void Frame(benchmark::State& state, int type, int fi, int fo) {
  auto conv = Make(type, fi, fo);
  const Signal in = kyz_test::TonesAndNoiseFrame(fi);
  std::vector<short> out(static_cast<size_t>(fo / 50 + 64));
  for (auto _ : state) {
    conv->Run(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["snr_db"] = Snr(type, fi, fo);
}

void RegisterAll() {
  const struct {
    int fi, fo;
    const char* name;
  } pairs[] = {
      {16000, 48000, "16to48"}, {8000, 48000, "8to48"}, {16000, 32000, "16to32"}, {48000, 16000, "48to16"}};
  for (const auto& p : pairs) {
    const int fi = p.fi, fo = p.fo;
    const std::string c = std::string("Converter_vs_SpeexQ5/") + p.name;
    benchmark::RegisterBenchmark(("Ours_" + c).c_str(), [=](benchmark::State& s) {
      Frame(s, 0, fi, fo);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Anchor_" + c).c_str(), [=](benchmark::State& s) {
      Frame(s, -1, fi, fo);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("SilkBackEnd/") + p.name).c_str(), [=](benchmark::State& s) {
      Frame(s, 1, fi, fo);
    })->Unit(benchmark::kMicrosecond);
  }
}

[[maybe_unused]] const bool kRegistered = (RegisterAll(), true);

}  // namespace

BENCHMARK_MAIN();
