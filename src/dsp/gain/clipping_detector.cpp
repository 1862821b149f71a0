#include "dsp/gain/clipping_detector.h"

#include <algorithm>

namespace {

constexpr int kQuietPeak = 9000;
constexpr double kNearPeak = 0.973;
constexpr double kShortRunSeconds = 0.00136;
constexpr double kLongRunSeconds = 0.00218;

struct Runs {
  int shortRun;
  int longRun;
};

// Peak and trough of one channel (stride apart), each at least as far out as 0.
void Extremes(const int16_t* x, int frames, int stride, int* peak, int* trough) {
  int hi = 0, lo = 0;
  for (int i = 0; i < frames; ++i) {
    hi = std::max<int>(hi, x[i * stride]);
    lo = std::min<int>(lo, x[i * stride]);
  }
  *peak = hi;
  *trough = lo;
}

// 2 as soon as a run beyond the near-peak thresholds grows past the long run, else 1 when one grew
// past the short run, else 0.
int Scan(const int16_t* x, int frames, int stride, int peak, int trough, const Runs& runs) {
  const int hi = static_cast<int>(peak * kNearPeak);
  const int lo = static_cast<int>(trough * kNearPeak);
  int upper = 0, lower = 0, found = 0;
  for (int i = 0; i < frames; ++i) {
    const int v = x[i * stride];
    int* run = nullptr;
    if (v > hi) {
      run = &upper;
      lower = 0;
    } else if (v < lo) {
      run = &lower;
      upper = 0;
    } else {
      upper = lower = 0;
      continue;
    }
    if (*run >= runs.longRun) return 2;
    if (*run >= runs.shortRun) found = 1;
    ++*run;
  }
  return found;
}

bool Quiet(int peak, int trough) { return std::max(peak, -trough) < kQuietPeak; }

}  // namespace

extern "C" {

int KYZ_ClippingDetec(const int16_t* x, int n, int channels, int rate) {
  if (n <= 0) return 0;
  const Runs runs{static_cast<int>(rate * kShortRunSeconds), static_cast<int>(rate * kLongRunSeconds)};
  if (channels == 1) {
    int peak, trough;
    Extremes(x, n, 1, &peak, &trough);
    if (Quiet(peak, trough)) return 0;
    return Scan(x, n, 1, peak, trough, runs);
  }
  const int frames = n / 2;
  int peak[2], trough[2];
  for (int c = 0; c < 2; ++c) {
    Extremes(x + c, frames, 2, &peak[c], &trough[c]);
    if (Quiet(peak[c], trough[c])) return 0;
  }
  int found = 0;
  for (int c = 0; c < 2; ++c) {
    const int r = Scan(x + c, frames, 2, peak[c], trough[c], runs);
    if (r == 2) return 2;
    found |= r;
  }
  return found;
}

}  // extern "C"
