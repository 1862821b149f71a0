/*
 * Cuts a sample stream into overlapping windowed frames and joins processed frames back into
 * samples. Calcu fills the window that analysis multiplies in; synthesis applies no window and
 * relies on hop alone. Analysis carries its past inputs in history and synthesis its pending half
 * frame in overlap, so Reset is needed before a new stream.
 */
#include "dsp/fingerprint/owas.h"

#include <cmath>
#include <cstring>

#include "dsp/sample_convert.h"

namespace {

bool AnalysisShape(const KYZ_OWAS_memory* w) {
  // With hop at least 1, the frameLen - hop kept samples fit in history.
  return w->hop >= 1 && w->hop <= w->frameLen && w->frameLen <= kOwasMaxFrame;
}

}  // namespace

extern "C" {

void KYZ_OWASReset_API(KYZ_OWAS_memory* w) {
  std::memset(w->history, 0, sizeof w->history);
  std::memset(w->overlap, 0, sizeof w->overlap);
}

void KYZ_OWASCalcu_API(KYZ_OWAS_memory* w) {
  const int n = w->frameLen;
  if (n < 1 || n > kOwasMaxFrame) return;
  if (w->windowType < KYZ_OWAS_HANN || w->windowType > KYZ_OWAS_TRIANGULAR) return;
  if (n == 1) {
    w->window[0] = 1.0f;  // the limit of every shape; the formulas divide by n - 1
    return;
  }
  const double span = n - 1;
  switch (w->windowType) {
    case KYZ_OWAS_HANN:
      for (int i = 0; i < n; ++i)
        w->window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / span));
      break;
    case KYZ_OWAS_HAMMING:
      for (int i = 0; i < n; ++i)
        w->window[i] = static_cast<float>(0.54 - 0.46 * std::cos(2.0 * M_PI * i / span));
      break;
    default: {
      // The falling side starts at index half: five samples give 0, 0.5, 1, 0.5, 0.
      const int half = n / 2 > 1 ? n / 2 : 1;
      const float spanf = static_cast<float>(n - 1);
      for (int i = 0; i < n; ++i) {
        const float rise = 2.0f * static_cast<float>(i) / spanf;
        w->window[i] = i < half ? rise : 2.0f - rise;
      }
      break;
    }
  }
}

void KYZ_OWASAnalysisRun_API(KYZ_OWAS_memory* w, const int16_t* in, float* frame) {
  if (!AnalysisShape(w)) return;
  const int n = w->frameLen, hop = w->hop, kept = n - hop;
  for (int i = 0; i < kept; ++i) frame[i] = w->window[i] * w->history[i];
  for (int i = kept; i < n; ++i) frame[i] = w->window[i] * in[i - kept];
  // A hop that covers the whole history replaces it from the input's tail: frameLen 8 and hop 6
  // keep in[6 - 2] onwards. Otherwise the history shifts, with memmove because the ranges may
  // overlap. Either way the frame above must already have used the old history.
  if (hop >= kept) {
    std::memcpy(w->history, in + (hop - kept), sizeof(int16_t) * kept);
  } else {
    std::memmove(w->history, w->history + hop, sizeof(int16_t) * (kept - hop));
    std::memcpy(w->history + (kept - hop), in, sizeof(int16_t) * hop);
  }
}

void KYZ_OWASSynthesisRun_API(KYZ_OWAS_memory* w, const float* frame, int16_t* out) {
  const int hop = w->hop;
  if (hop < 1 || hop > kOwasMaxHistory) return;
  for (int i = 0; i < hop; ++i) out[i] = kyz_dsp::SatTrunc16(w->overlap[i] + frame[i]);
  std::memcpy(w->overlap, frame + hop, sizeof(float) * hop);
}

}  // extern "C"
