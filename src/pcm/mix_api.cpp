#include "pcm/mix_api.h"

#include <new>

#include "engineos/pyxo_log.h"

extern "C" {

int MIXCreate_API(KYZ_NatureMix_memory** state) {
  if (!state) return -1;
  *state = new (std::nothrow) KYZ_NatureMix_memory();
  if (!*state) return -1;
  KYZ_NatureMixReset_API(*state);  // level floor and unity gains, as the mixer starts from
  return 0;
}

int MIXFree_API(KYZ_NatureMix_memory* state) {
  if (!state) return -1;
  delete state;
  return 0;
}

int MIXReset_API(KYZ_NatureMix_memory* state) {
  if (!state) return -1;
  KYZ_NatureMixReset_API(state);
  return 0;
}

int MIXCalcu_API(KYZ_NatureMix_memory* state, int sampleRate, int channels, int count, const float* weights) {
  if (sampleRate < 1 || sampleRate > kMixMaxRate) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][MIXCalcu_API] sample rate %d out of range\n", sampleRate);
    return -1;
  }
  if (count < 1 || count > kMixMaxInputs) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][MIXCalcu_API] input count %d out of range\n", count);
    return -3;
  }
  if (!state || !weights || (channels != 1 && channels != 2)) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][MIXCalcu_API] bad state, weights or channels %d\n", channels);
    return -2;
  }
  state->channels = channels;
  state->sampleRate = sampleRate;
  state->sumOnly = 0;
  state->inputCount = count;
  state->lookaheadMode = 1;
  state->preset = 1;
  for (int i = 0; i < count; ++i) {
    state->weights[i] = weights[i];
    if (count >= 2 && weights[i] > 1.0f) state->preset = 2;
  }
  KYZ_NatureMixCalcu_API(state);
  return 0;
}

int MIXRun_API(KYZ_NatureMix_memory* state, const int16_t* const* inputs, int samples, int16_t* out) {
  if (!state || !inputs || !out) return -1;
  KYZ_NatureMixRun_API(state, inputs, samples, out, nullptr);
  return 0;
}

}  // extern "C"
