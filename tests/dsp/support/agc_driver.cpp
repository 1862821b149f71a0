/*
 * Synthesises 20 ms frames of harmonic tone and noise, passes them through a gain-control record
 * and gathers the step, the report and some of the record's fields into a trace. The constructor
 * resets the record and Configure must follow before the first run. Tone phase and random
 * generator carry on between frames, so a frame's samples depend on the frames made before it. A
 * separate function measures the level of the louder frames of a signal.
 */
#include "dsp/support/agc_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp_test {

namespace {

constexpr int kHarmonics = 10;

// Exactly 0 below -150 dB, which Make tests to leave a source out. -20 dB gives 3276.8.
double Linear(double db) { return db < -150.0 ? 0.0 : 32768.0 * std::pow(10.0, db / 20.0); }

// The harmonic waveform of unit 1/k amplitudes at phase t (radians of f0).
double Harmonics(double t) {
  double v = 0.0;
  for (int k = 1; k <= kHarmonics; ++k) v += std::sin(k * t) / k;
  return v;
}

// Its peak over a period, so a tone can be set by its peak level.
double HarmonicsPeak() {
  static const double peak = [] {
    double m = 0.0;
    for (int i = 0; i < 20000; ++i) m = std::max(m, std::fabs(Harmonics(2.0 * M_PI * i / 20000.0)));
    return m;
  }();
  return peak;
}

}  // namespace

AgcSignal Bursts(int frame, double toneDb, double burstDb) {
  AgcSignal s;
  s.noiseDb = -70.0;
  // At 20 ms a frame, frames 0 to 9 of every 15 carry the burst and 10 to 14 only the background.
  if (frame % 15 < 10) s.toneDb = toneDb, s.burstDb = burstDb;
  return s;
}

AgcDriver::AgcDriver(int rate, int channels) : rate_(rate), channels_(channels), agc_(new KYZ_AGC_memory) {
  std::memset(static_cast<void*>(agc_.get()), 0, sizeof(KYZ_AGC_memory));
  KYZ_AGCReset_API(agc_.get());
  // Written after the reset, which therefore cannot clear them.
  agc_->channels = channels;
  agc_->sampleRate = rate;
}

void AgcDriver::Configure(int32_t micKind, const float (&props)[4], uint32_t flags, float maxGainDb,
                          float minGainDb, float initGainDb) {
  agc_->micKind = micKind;
  std::copy(props, props + 4, agc_->micProps);
  agc_->flags = flags;
  agc_->maxGainDb = maxGainDb;
  agc_->minGainDb = minGainDb;
  agc_->initGainDb = initGainDb;
  KYZ_AGCCalcu_API(agc_.get());
}

std::vector<int16_t> AgcDriver::Make(const AgcSignal& s) {
  const int frames = rate_ / 50;
  std::vector<int16_t> x(static_cast<size_t>(frames) * channels_);
  const double tonePeak = Linear(s.toneDb);
  // Without clipping the bound is so large that the clamp never acts. A clipAt of 0.5 on a 0 dB
  // tone cuts at 16384.
  const double clip = s.clipAt > 0.0 ? s.clipAt * tonePeak : 1e30;
  const double burst = Linear(s.burstDb);
  const double noise = Linear(s.noiseDb);
  std::normal_distribution<double> gauss(0.0, 1.0);
  for (int f = 0; f < frames; ++f) {
    double v = 0.0;
    if (tonePeak > 0.0) v = std::clamp(tonePeak * Harmonics(phase_) / HarmonicsPeak(), -clip, clip);
    // Advances even while the tone is absent, so it resumes where it would have been.
    phase_ += 2.0 * M_PI * s.f0Hz / rate_;
    if (burst > 0.0) v += burst * gauss(rng_);
    if (noise > 0.0) v += noise * gauss(rng_);
    const auto sample = static_cast<int16_t>(std::clamp(std::lrint(v), -32768L, 32767L));
    for (int c = 0; c < channels_; ++c) x[static_cast<size_t>(f) * channels_ + c] = sample;
  }
  // Whole turns can be dropped without a jump, since every harmonic is an integer multiple of f0.
  phase_ = std::fmod(phase_, 2.0 * M_PI);
  return x;
}

AgcTrace AgcDriver::Run(const AgcSignal& s, const AgcCallerLevels& caller) {
  return RunSamples(Make(s), caller);
}

AgcTrace AgcDriver::RunSamples(const std::vector<int16_t>& frame, const AgcCallerLevels& caller) {
  KYZ_AGCStep step{};
  step.refLevelDb = caller.refLevelDb;
  step.noiseLevelDb = caller.noiseLevelDb;
  KYZ_AGCReport report{};
  report.esMode = caller.esMode;
  out_.assign(frame.size(), 0);
  KYZ_AGCRun_API(agc_.get(), frame.data(), static_cast<int>(frame.size()), out_.data(), &step, &report);
  return {step.stepDb, agc_->gain, report.vad, report, agc_->clockMs, agc_->clipCount, agc_->pitchHoldMs};
}

double ActiveLevelDb(const std::vector<int16_t>& x, int rate) {
  const size_t frame = static_cast<size_t>(rate) / 50;
  std::vector<double> power;
  for (size_t i = 0; i + frame <= x.size(); i += frame) {
    double e = 0.0;
    for (size_t k = i; k < i + frame; ++k) e += static_cast<double>(x[k]) * x[k];
    power.push_back(e / frame);
  }
  if (power.empty()) return -200.0;
  const double loudest = *std::max_element(power.begin(), power.end());
  double sum = 0.0;
  int count = 0;
  for (double p : power) {
    // 10^-2.5 is 25 dB in power: with a loudest frame of 1e6, those from about 3162 up count.
    // Requiring p > 0 leaves a silent signal with no frames, hence -200 and no logarithm of zero.
    if (p > 0.0 && p >= loudest * std::pow(10.0, -2.5)) sum += p, ++count;
  }
  return count ? 10.0 * std::log10(sum / count / (32768.0 * 32768.0)) : -200.0;
}

}  // namespace dsp_test
