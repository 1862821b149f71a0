/*
 * Compares each near-end block with the far end through the fingerprint matcher and adds up two
 * times in milliseconds, one for echo and one for far-end speech. Calcu sets up the matcher, the
 * noise generator and the voice detector, and Run then feeds them. The matcher sees the far end
 * with faint noise added, while the voice detector gets the samples as they came.
 */
#include "dsp/echo/echo_detect.h"

#include "dsp/echo/ec_delay.h"

namespace {

constexpr float kNoiseDb = -85.0f;
constexpr int32_t kEchoPower = 360001;  // a near-end sample of magnitude 601 or more
constexpr double kEchoSimilarity = 0.69;

bool Audible(const int16_t* x, int n) {
  for (int i = 0; i < n; ++i) {
    // Squaring in 32 bits cannot overflow: the largest product, (-32768)^2 = 2^30, still fits.
    if (int32_t{x[i]} * x[i] >= kEchoPower) return true;
  }
  return false;
}

float BlockMs(int n, int rate) {
  return rate > 0 ? static_cast<float>(n) * 1000.0f / static_cast<float>(rate) : 0.0f;
}

}  // namespace

extern "C" {

void KYZ_EchoDetectReset_API(KYZ_EchoDetect_memory* d) {
  FPAUTHENTICATEReset_API(&d->matcher);
  KYZ_GeneratorReset_API(&d->noise);
  d->echoMs = d->speechMs = 0.0f;
  KYZ_VADReset_API(&d->vad);
}

int KYZ_EchoDetectCalcu_API(KYZ_EchoDetect_memory* d) {
  FPAUTHENTICATE_memory* m = &d->matcher;
  if (!kyz_dsp::AhrafsAccepts(KYZ_AHRAFS_MODE_SPEECH, d->rate1) ||
      !kyz_dsp::AhrafsAccepts(KYZ_AHRAFS_MODE_SPEECH, d->rate2)) {
    return kFpRefused;
  }
  FPAUTHENTICATEechodetectSettings_API(m);
  m->rate1 = d->rate1;
  m->rate2 = d->rate2;
  FPAUTHENTICATECalcu_API(m);
  kyz_dsp::ConfigureMaskingNoise(&d->noise, d->rate1, kNoiseDb);
  d->vad.channels = 1;
  d->vad.sampleRate = d->rate1;
  KYZ_VADCalcu_API(&d->vad);
  return 0;
}

int KYZ_EchoDetectRun_API(KYZ_EchoDetect_memory* d, const int16_t* far, int farLen, const int16_t* near,
                          int nearLen) {
  FPAUTHENTICATE_memory* m = &d->matcher;
  int16_t noisy[kEcDelayMaxBlock];
  // The matcher is asked first, so a block it refuses does not advance the noise generator.
  if (!kyz_dsp::FpAccepts(m, farLen, nearLen) || !kyz_dsp::AddMaskingNoise(&d->noise, far, farLen, noisy)) {
    return 0;
  }
  FPAUTHENTICATERun_API_ecdelay(m, noisy, farLen, near, nearLen);
  int echo = 0;
  if (Audible(near, nearLen) && FPAUTHENTICATE_samerate_API(m) > kEchoSimilarity) {
    d->echoMs += BlockMs(nearLen, d->rate2);
    echo = 1;
  }
  // Speech time advances by the near-end length too, so both totals run on one clock: 160 samples
  // at 16000 Hz add 10 ms.
  if (KYZ_VADRun_API(&d->vad, far, farLen)) d->speechMs += BlockMs(nearLen, d->rate2);
  return echo;
}

}  // extern "C"
