/*
 * Finds a pitch period by correlating a signal with delayed copies of itself, on data at half the
 * input rate. pitch_downsample_RNN builds that data, pitch_search_RNN ranks lags on it with
 * celt_pitch_xcorr and find_best_pitch, and remove_doubling_RNN tests whether a given period is
 * really a multiple of a shorter one. Lengths and periods are passed in full-rate samples and
 * halved inside, so buffers hold half as many values as the arguments suggest.
 */
#include "aec/rnn/rnn_pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// For divisor k, the multiple of T0 / k that serves as second evidence. From k = 3 up it shares no
// factor with k: with k = 4 and a true period of T0 / 2, lag 2 * T0 / 4 would match anyway, while
// 3 * T0 / 4 does not.
constexpr int kSecondCheck[16] = {0, 0, 3, 2, 3, 2, 5, 2, 3, 2, 3, 2, 5, 2, 3, 2};

// The 1 under the root keeps silence from dividing by zero; the gain is then 0.
float PitchGain(float xy, float xx, float yy) { return xy / std::sqrt(1.0f + xx * yy); }

}  // namespace

extern "C" {

float celt_inner_prod(const float* x, const float* y, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += x[i] * y[i];
  return sum;
}

void dual_inner_prod(const float* x, const float* y1, const float* y2, int n, float* xy1, float* xy2) {
  float a = 0.0f, b = 0.0f;
  for (int i = 0; i < n; ++i) {
    a += x[i] * y1[i];
    b += x[i] * y2[i];
  }
  *xy1 = a;
  *xy2 = b;
}

void xcorr_kernel(const float* x, const float* y, float sum[4], int len) {
  for (int j = 0; j < len; ++j) {
    sum[0] += x[j] * y[j];
    sum[1] += x[j] * y[j + 1];
    sum[2] += x[j] * y[j + 2];
    sum[3] += x[j] * y[j + 3];
  }
}

void celt_pitch_xcorr(const float* x, const float* y, float* xcorr, int len, int max_pitch) {
  int i = 0;
  for (; i < max_pitch - 3; i += 4) {
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    xcorr_kernel(x, y + i, sum, len);
    xcorr[i] = sum[0];
    xcorr[i + 1] = sum[1];
    xcorr[i + 2] = sum[2];
    xcorr[i + 3] = sum[3];
  }
  // The last one to three lags, when max_pitch is no multiple of 4.
  for (; i < max_pitch; ++i) xcorr[i] = celt_inner_prod(x, y + i, len);
}

void find_best_pitch(const float* xcorr, const float* y, int len, int max_pitch, int* best_pitch) {
  float Syy = 1.0f;
  // Numerator -1 over denominator 0 loses to any positive correlation, so the first one found
  // always takes first place. With none, lags 0 and 1 stand.
  float best_num[2] = {-1.0f, -1.0f};
  float best_den[2] = {0.0f, 0.0f};
  best_pitch[0] = 0;
  best_pitch[1] = 1;
  for (int j = 0; j < len; ++j) Syy += y[j] * y[j];
  for (int i = 0; i < max_pitch; ++i) {
    if (xcorr[i] > 0.0f) {
      const float num = xcorr[i] * xcorr[i];
      // Compares num / Syy by cross-multiplying, without dividing: 9 / 6 against 4 / 2 becomes 18
      // > 24, so the older lag stays. Second place is tested first because a lag that fails there
      // cannot be first. Ties keep the earlier lag.
      if (num * best_den[1] > best_num[1] * Syy) {
        if (num * best_den[0] > best_num[0] * Syy) {
          best_num[1] = best_num[0];
          best_den[1] = best_den[0];
          best_pitch[1] = best_pitch[0];
          best_num[0] = num;
          best_den[0] = Syy;
          best_pitch[0] = i;
        } else {
          best_num[1] = num;
          best_den[1] = Syy;
          best_pitch[1] = i;
        }
      }
    }
    // Slides the energy window for every lag, also the skipped ones. The last pass reads
    // y[max_pitch + len - 1], so y needs len + max_pitch values.
    Syy += y[i + len] * y[i + len] - y[i] * y[i];
    Syy = std::max(1.0f, Syy);
  }
}

int _celt_autocorr_RNN(const float* x, float* ac, int lag, int n) {
  // The first fastN products exist for every lag and go through the fast kernel; the loop below
  // adds the rest. With n = 8, lag = 4 and k = 1, that is 4 products plus 3. Needs n >= lag.
  const int fastN = n - lag;
  celt_pitch_xcorr(x, x, ac, fastN, lag + 1);
  for (int k = 0; k <= lag; ++k) {
    float d = 0.0f;
    for (int i = k + fastN; i < n; ++i) d += x[i] * x[i - k];
    ac[k] += d;
  }
  return 0;
}

void _celt_lpc_RNN(float* lpc, const float* ac, int p) {
  float error = ac[0];
  for (int i = 0; i < p; ++i) lpc[i] = 0.0f;
  // Silence leaves all coefficients zero and avoids dividing by a zero error.
  if (ac[0] == 0.0f) return;
  for (int i = 0; i < p; ++i) {
    float rr = 0.0f;
    for (int j = 0; j < i; ++j) rr += lpc[j] * ac[i - j];
    rr += ac[i + 1];
    const float r = -rr / error;
    lpc[i] = r;
    // Updates the coefficients in place from both ends, so both old values are read before either
    // is written. For i = 3 the pairs are (0, 2) and (1, 1); the middle one gets the same value
    // twice.
    for (int j = 0; j < (i + 1) >> 1; ++j) {
      const float tmp1 = lpc[j];
      const float tmp2 = lpc[i - 1 - j];
      lpc[j] = tmp1 + r * tmp2;
      lpc[i - 1 - j] = tmp2 + r * tmp1;
    }
    error = error - r * r * error;
    if (error < 0.001f * ac[0]) break;
  }
}

void pitch_downsample_RNN(const float* x, float* x_lp, int len) {
  const int half = len >> 1;
  for (int i = 1; i < half; ++i) x_lp[i] = 0.5f * (0.5f * (x[2 * i - 1] + x[2 * i + 1]) + x[2 * i]);
  // The first sample has no left neighbour; it counts as zero.
  x_lp[0] = 0.5f * (0.5f * x[1] + x[0]);
  float ac[5];
  _celt_autocorr_RNN(x_lp, ac, 4, half);
  ac[0] *= 1.0001f;                                                           // noise floor at -40 dB
  for (int i = 1; i <= 4; ++i) ac[i] -= ac[i] * (0.008f * i) * (0.008f * i);  // lag window
  float lpc[4];
  _celt_lpc_RNN(lpc, ac, 4);
  float tmp = 1.0f;
  for (int i = 0; i < 4; ++i) {
    tmp *= 0.9f;
    lpc[i] *= tmp;
  }
  const float c1 = 0.8f;
  // Product of the damped predictor and the zero 1 + 0.8 z^-1, written as one five-tap filter.
  const float lpc2[5] = {lpc[0] + 0.8f, lpc[1] + c1 * lpc[0], lpc[2] + c1 * lpc[1], lpc[3] + c1 * lpc[2],
                         c1 * lpc[3]};
  float mem[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < half; ++i) {
    // The filter runs in place, so mem keeps the unfiltered inputs that x_lp loses.
    const float xi = x_lp[i];
    const float sum =
        xi + lpc2[0] * mem[0] + lpc2[1] * mem[1] + lpc2[2] * mem[2] + lpc2[3] * mem[3] + lpc2[4] * mem[4];
    mem[4] = mem[3];
    mem[3] = mem[2];
    mem[2] = mem[1];
    mem[1] = mem[0];
    mem[0] = xi;
    x_lp[i] = sum;
  }
}

void pitch_search_RNN(const float* x_lp, const float* y, int len, int max_pitch, int* pitch) {
  const int lag = len + max_pitch;
  float x_lp4[kRnnPitchMaxLen / 4];
  float y_lp4[kRnnPitchMaxLen / 4];
  float xcorr[kRnnPitchMaxLen / 2];
  int best_pitch[2] = {0, 0};
  *pitch = 0;
  // The limits keep the local arrays in bounds and leave at least two coarse lags for
  // find_best_pitch. Refused sizes report pitch 0.
  if (len < 8 || max_pitch < 8 || lag > kRnnPitchMaxLen) return;
  for (int j = 0; j < len >> 2; ++j) x_lp4[j] = x_lp[2 * j];
  for (int j = 0; j < lag >> 2; ++j) y_lp4[j] = y[2 * j];
  // Coarse search with 4x decimation.
  celt_pitch_xcorr(x_lp4, y_lp4, xcorr, len >> 2, max_pitch >> 2);
  find_best_pitch(xcorr, y_lp4, len >> 2, max_pitch >> 2, best_pitch);
  // Finer search with 2x decimation around the two coarse candidates.
  for (int i = 0; i < max_pitch >> 1; ++i) {
    xcorr[i] = 0.0f;
    // Coarse lag 10 opens fine lags 18 to 22. Lags outside both windows keep 0, which
    // find_best_pitch ignores.
    if (std::abs(i - 2 * best_pitch[0]) > 2 && std::abs(i - 2 * best_pitch[1]) > 2) continue;
    xcorr[i] = std::max(-1.0f, celt_inner_prod(x_lp, y + i, len >> 1));
  }
  find_best_pitch(xcorr, y, len >> 1, max_pitch >> 1, best_pitch);
  // Pseudo-interpolation.
  int offset = 0;
  if (best_pitch[0] > 0 && best_pitch[0] < (max_pitch >> 1) - 1) {
    const float a = xcorr[best_pitch[0] - 1];
    const float b = xcorr[best_pitch[0]];
    const float c = xcorr[best_pitch[0] + 1];
    // Moves off the peak when one neighbour is nearly as high: a = 1, b = 10, c = 8 gives 7 > 6.3.
    if ((c - a) > 0.7f * (b - a)) {
      offset = 1;
    } else if ((a - c) > 0.7f * (b - c)) {
      offset = -1;
    }
  }
  *pitch = 2 * best_pitch[0] - offset;
}

float remove_doubling_RNN(const float* x, int maxperiod, int minperiod, int N, int* T0_, int prev_period,
                          float prev_gain) {
  if (maxperiod > kRnnPitchMaxPeriod || maxperiod < 4) return 0.0f;
  const int minperiod0 = minperiod;
  maxperiod /= 2;
  minperiod /= 2;
  *T0_ /= 2;
  prev_period /= 2;
  N /= 2;
  x += maxperiod;
  // Stops one short of maxperiod because the refinement at the end also reads lag T + 1, which
  // must stay within the history.
  if (*T0_ >= maxperiod) *T0_ = maxperiod - 1;
  if (*T0_ < 1) *T0_ = 1;
  int T = *T0_;
  const int T0 = *T0_;
  float yy_lookup[kRnnPitchMaxPeriod / 2 + 1];
  float xx, xy;
  dual_inner_prod(x, x, x - T0, N, &xx, &xy);
  yy_lookup[0] = xx;
  float yy = xx;
  for (int i = 1; i <= maxperiod; ++i) {
    // Moves the energy window one sample back: x[-i] enters and x[N - i] leaves. Only the stored
    // value is clamped against rounding below zero.
    yy = yy + x[-i] * x[-i] - x[N - i] * x[N - i];
    yy_lookup[i] = std::max(0.0f, yy);
  }
  yy = yy_lookup[T0];
  float best_xy = xy;
  float best_yy = yy;
  const float g0 = PitchGain(xy, xx, yy);
  float g = g0;
  // Look for a pitch at T0 / k.
  for (int k = 2; k <= 15; ++k) {
    // T0 / k rounded to nearest: T0 = 90 and k = 3 give T1 = 30, and T1b = 60 below.
    const int T1 = (2 * T0 + k) / (2 * k);
    if (T1 < minperiod) break;
    int T1b;
    if (k == 2) {
      // One and a half periods, or T0 itself when that would reach past the history.
      T1b = T1 + T0 > maxperiod ? T0 : T0 + T1;
    } else {
      T1b = (2 * kSecondCheck[k] * T0 + k) / (2 * k);
    }
    float xy2;
    dual_inner_prod(x, &x[-T1], &x[-T1b], N, &xy, &xy2);
    xy = 0.5f * (xy + xy2);
    yy = 0.5f * (yy_lookup[T1] + yy_lookup[T1b]);
    const float g1 = PitchGain(xy, xx, yy);
    float cont;
    if (std::abs(T1 - prev_period) <= 1) {
      cont = prev_gain;
    } else if (std::abs(T1 - prev_period) <= 2 && 5 * k * k < T0) {
      // A looser match with the previous period counts half, and only for small k: T0 = 100 allows
      // k up to 4.
      cont = 0.5f * prev_gain;
    } else {
      cont = 0.0f;
    }
    float thresh = std::max(0.3f, 0.7f * g0 - cont);
    // Bias against very short periods, where short-term correlation gives false positives.
    if (T1 < 3 * minperiod) {
      thresh = std::max(0.4f, 0.85f * g0 - cont);
    } else if (T1 < 2 * minperiod) {
      thresh = std::max(0.5f, 0.9f * g0 - cont);
    }
    // The bar depends on g0, not on the best gain so far, so a later, shorter period that passes
    // replaces an earlier one even with a lower gain.
    if (g1 > thresh) {
      best_xy = xy;
      best_yy = yy;
      T = T1;
      g = g1;
    }
  }
  best_xy = std::max(0.0f, best_xy);
  float pg = best_yy <= best_xy ? 1.0f : best_xy / (best_yy + 1.0f);
  float xc[3];
  for (int k = 0; k < 3; ++k) xc[k] = celt_inner_prod(x, x - (T + k - 1), N);
  int offset = 0;
  if ((xc[2] - xc[0]) > 0.7f * (xc[1] - xc[0])) {
    offset = 1;
  } else if ((xc[0] - xc[2]) > 0.7f * (xc[1] - xc[2])) {
    offset = -1;
  }
  if (pg > g) pg = g;
  *T0_ = 2 * T + offset;
  if (*T0_ < minperiod0) *T0_ = minperiod0;
  return pg;
}

}  // extern "C"
