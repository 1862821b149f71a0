// agc_driver.h: the gain control's test driver: feeds a record 20 ms frames from a generator whose
// level, background noise and clipping are set per frame, and records what the record decided.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dsp/agc/agc.h"

namespace dsp_test {

// One frame of the generator. Levels in dBFS; below -150 means absent.
struct AgcSignal {
  double toneDb = -200.0;   // peak of a voiced tone (f0 and its harmonics falling 1/k)
  double burstDb = -200.0;  // RMS of unvoiced white noise in place of the tone
  double noiseDb = -200.0;  // RMS of background white noise
  double clipAt = 0.0;      // > 0: the tone is cut flat at this fraction of its peak
  double f0Hz = 150.0;
};

// Frame `frame` of a burst pattern over a -70 dB background: 200 ms on, 100 ms off. The bursts are a
// voiced tone (peak toneDb) and unvoiced noise (RMS burstDb), either absent below -150.
AgcSignal Bursts(int frame, double toneDb, double burstDb);

// What a frame left behind.
struct AgcTrace {
  float stepDb;
  float gain;
  int vad;
  KYZ_AGCReport report;
  int32_t clockMs;
  int32_t clipCount;
  int32_t pitchHoldMs;
};

// The caller's inputs of a frame.
struct AgcCallerLevels {
  float refLevelDb = -90.0f;
  float noiseLevelDb = 12345.0f;  // positive: not supplied
  int32_t esMode = 0;
};

class AgcDriver {
 public:
  // A reset record for rate and channels; configure it, then Calcu().
  AgcDriver(int rate, int channels);
  KYZ_AGC_memory& agc() { return *agc_; }
  int FrameSamples() const { return rate_ / 50 * channels_; }
  // micKind, micProps, flags and the gain settings, then KYZ_AGCCalcu_API.
  void Configure(int32_t micKind, const float (&props)[4], uint32_t flags, float maxGainDb, float minGainDb,
                 float initGainDb);
  // One frame from the generator (the same signal on both channels).
  std::vector<int16_t> Make(const AgcSignal& s);
  AgcTrace Run(const AgcSignal& s, const AgcCallerLevels& caller = {});
  AgcTrace RunSamples(const std::vector<int16_t>& frame, const AgcCallerLevels& caller = {});
  const std::vector<int16_t>& LastOutput() const { return out_; }

 private:
  int rate_, channels_;
  std::unique_ptr<KYZ_AGC_memory> agc_;
  std::vector<int16_t> out_;
  std::mt19937 rng_{7};
  double phase_ = 0.0;
};

// The active-speech level the level tests compare: the mean power of the 20 ms frames within 25 dB of
// the loudest one, in dB relative to a full-scale constant (a full-scale sine reads -3 dB).
double ActiveLevelDb(const std::vector<int16_t>& x, int rate);

}  // namespace dsp_test
