/*
 * Computes filter coefficients and evaluates frequency responses in float and double. Most designs
 * start as an analog prototype with coefficients in ascending powers of s, whose corner
 * frequencies are pre-warped with a tangent, and then pass through the shared bilinear transform.
 * The peaking and all-pass designs write digital coefficients directly. The C entry points mostly
 * pick the number type for the templates above them, and no state is kept between calls.
 */
#include "dsp/filter/filter_design.h"

#include <cmath>
#include <memory>
#include <new>

#include "dsp/jdsp/polynomial.h"

namespace {

constexpr float kPi = 3.1415927f;
// Weighting corners (Hz) and the gains that put 1 kHz at 0 dB.
constexpr double kCorner1Hz = 20.6;
constexpr double kCorner2Hz = 107.7;
constexpr double kCorner3Hz = 737.9;
constexpr double kCorner4Hz = 12194.0;
constexpr double kCornerMarginHz = 20.0;
constexpr double kCGain = 1.0071635;  // +0.062 dB
constexpr double kAGain = 1.2589254;  // +2 dB

// Orders up to this one (every section the resamplers and equalisers design) keep the transform's
// matrix on the stack: designs run again at a format change, on the device threads.
constexpr int kStackBilinearOrder = 16;

// Substitutes s = (1 - z^-1) / (1 + z^-1) and multiplies through by (1 + z^-1)^order, so each
// output coefficient is a weighted sum over all inputs. The outputs must therefore not overlap bs
// or as. A negative order or a failed allocation leaves them unwritten.
template <class T>
void Bilinear(const T* bs, const T* as, T* bz, T* az, int order) {
  if (order < 0) return;
  const int size = order + 1;
  T onStack[(kStackBilinearOrder + 1) * (kStackBilinearOrder + 1)];
  std::unique_ptr<T[]> onHeap;
  T* m = onStack;
  if (order > kStackBilinearOrder) {
    onHeap.reset(new (std::nothrow) T[static_cast<size_t>(size) * size]);
    if (!onHeap) return;
    m = onHeap.get();
  }
  auto M = [&](int row, int col) -> T& { return m[static_cast<size_t>(row) * size + col]; };
  // Row k: coefficients of (1 - z^-1)^k (1 + z^-1)^(N-k).
  for (int k = 0; k < size; ++k) M(k, 0) = 1;
  T c = 1;
  for (int r = 1; r < size; ++r) {
    // Builds the binomial coefficients of (1 + z^-1)^order step by step; order 4 gives 1, 4, 6, 4,
    // 1.
    c = c * static_cast<T>(order - r + 1) / static_cast<T>(r);
    M(0, r) = c;
  }
  // Row k+1 times (1 + z^-1) equals row k times (1 - z^-1), and comparing coefficients gives this
  // recurrence. It needs the previous column complete, so columns form the outer loop. Order 2
  // yields the rows {1, 2, 1}, {1, 0, -1} and {1, -2, 1}.
  for (int col = 0; col < order; ++col) {
    for (int k = 0; k < order; ++k) M(k + 1, col + 1) = M(k, col + 1) - M(k + 1, col) - M(k, col);
  }
  for (int r = order; r >= 0; --r) {
    T nb = 0, na = 0;
    for (int k = 0; k < size; ++k) {
      nb += M(k, r) * bs[k];
      na += M(k, r) * as[k];
    }
    bz[r] = nb;
    az[r] = na;
  }
  // Saved first because the loop overwrites az[0] in its first pass. Column 0 is all ones, so this
  // is the sum of the as values, which must not be zero.
  const T norm = az[0];
  for (int r = 0; r < size; ++r) {
    bz[r] /= norm;
    az[r] /= norm;
  }
  az[0] = 1;
}

// Evaluates H = B/A at f, a fraction of the sampling rate capped at one half. Here nb and na are
// the highest coefficient indexes, not counts, so b holds nb + 1 values. a[0] is not read and
// counts as 1.
template <class T>
void Response(const T* b, const T* a, int nb, int na, T* out1, T* out2, int mode, T f) {
  if (f > T(0.5)) f = T(0.5);
  const T w = -2 * static_cast<T>(M_PI) * f;
  const T c = std::cos(w), s = std::sin(w);
  // Horner's scheme with z^-1 = c + js.
  auto Eval = [&](const T* p, int top, T first, T* re, T* im) {
    T r = 0, i = 0;
    // Each pass adds a coefficient and multiplies by z^-1, and the constant term is added after
    // the loop. For b = {1, 1}, nb = 1 and f = 0.5 the sum is -1 + 1 = 0.
    for (int k = top; k >= 1; --k) {
      const T nr = (r + p[k]) * c - i * s;
      const T ni = (r + p[k]) * s + i * c;
      r = nr;
      i = ni;
    }
    *re = r + first;
    *im = i;
  };
  T br, bi, ar, ai;
  Eval(b, nb, b[0], &br, &bi);
  Eval(a, na, T(1), &ar, &ai);
  const T den = ar * ar + ai * ai;
  const T hr = (br * ar + bi * ai) / den;
  const T hi = (bi * ar - br * ai) / den;
  // Mode 2 returns decibels and phase in radians, mode 1 magnitude and phase, and other values the
  // real and imaginary parts.
  if (mode == 2) {
    *out1 = 10 * std::log10(hr * hr + hi * hi);
    *out2 = std::atan2(hi, hr);
  } else if (mode == 1) {
    *out1 = std::sqrt(hr * hr + hi * hi);
    *out2 = std::atan2(hi, hr);
  } else {
    *out1 = hr;
    *out2 = hi;
  }
}

// The gain is refGain at zero frequency and at half the sampling rate, gain at w0, and bandGain at
// the band edges. Gains are linear factors; w0 and bandwidth are in radians per sample.
template <class T>
void Peaking(T* b, T* a, T w0, T gain, T bandwidth, T bandGain, T refGain) {
  // With refGain 1, gain 2 and bandGain squared equal to 2, the ratio is 1 / 2. If gain equals
  // refGain, the fallback below makes b a multiple of a, and the response is flat at that gain.
  T ratio = (bandGain * bandGain - refGain * refGain) / (gain * gain - bandGain * bandGain);
  // No boost or cut (or a bandwidth gain outside the peak's range) leaves no ratio to take.
  if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1;
  const T beta = std::sqrt(ratio) * std::tan(bandwidth / 2);
  const T cw = std::cos(w0);
  b[0] = (refGain + gain * beta) / (1 + beta);
  b[1] = -2 * refGain * cw / (1 + beta);
  b[2] = (refGain - gain * beta) / (1 + beta);
  a[0] = 1;
  a[1] = -2 * cw / (1 + beta);
  a[2] = (1 - beta) / (1 + beta);
}

// Left without a general body, so only the two number types specialised below can be used. Lengths
// are coefficient counts: 3 and 3 give 5.
template <class T>
void Multiply(T* out, unsigned* outLength, const T* a, unsigned la, const T* b, unsigned lb);
template <>
void Multiply<float>(float* out, unsigned* outLength, const float* a, unsigned la, const float* b,
                     unsigned lb) {
  KYZ_Polynomial_MUT(out, outLength, a, la, b, lb);
}
template <>
void Multiply<double>(double* out, unsigned* outLength, const double* a, unsigned la, const double* b,
                      unsigned lb) {
  KYZ_Polynomial_MUT_d(out, outLength, a, la, b, lb);
}

template <class T>
T Prewarp(double hz, T fs) {
  // The tangent offsets the frequency compression of the bilinear transform, so the corner lands
  // on hz exactly; hz = fs / 4 maps to 1.
  return static_cast<T>(std::tan(M_PI * hz / static_cast<double>(fs)));
}

template <class T>
T TopCorner(T fs) {
  // Keeps the top corner below half the sampling rate, where the tangent has its pole. At 16000 Hz
  // the corner becomes 7980 Hz; at 48000 Hz it stays at 12194 Hz.
  const double top = static_cast<double>(fs) / 2 - kCornerMarginHz;
  return Prewarp(top < kCorner4Hz ? top : kCorner4Hz, fs);
}

// Omega4 s / ((s + Omega1)(s + Omega4)) after the bilinear transform.
template <class T>
void FirstWeightingSection(T* b, T* a, T fs) {
  const T w1 = Prewarp(kCorner1Hz, fs);
  const T w4 = TopCorner(fs);
  const T bs[3] = {0, w4, 0};
  const T as[3] = {w1 * w4, w1 + w4, 1};
  Bilinear(bs, as, b, a, 2);
}

template <class T>
void CWeighting(T* b, T* a, unsigned* nb, unsigned* na, T fs) {
  T b1[3], a1[3];
  FirstWeightingSection(b1, a1, fs);
  unsigned len = 0;
  // Squaring the section doubles both of its poles and its zero at s = 0. The gain below touches
  // only b, so a[0] stays 1.
  Multiply(b, &len, b1, 3, b1, 3);
  Multiply(a, &len, a1, 3, a1, 3);
  for (int k = 0; k < 5; ++k) b[k] *= static_cast<T>(kCGain);
  *nb = *na = 5;
}

template <class T>
void AWeighting(T* b, T* a, unsigned* nb, unsigned* na, T fs) {
  T b1[3], a1[3];
  FirstWeightingSection(b1, a1, fs);
  const T w2 = Prewarp(kCorner2Hz, fs);
  const T w3 = Prewarp(kCorner3Hz, fs);
  const T bs[3] = {0, 0, 1};
  const T as[3] = {w2 * w3, w2 + w3, 1};
  T b2[3], a2[3];
  Bilinear(bs, as, b2, a2, 2);
  T sq[5];
  unsigned len = 0;
  Multiply(sq, &len, b1, 3, b1, 3);
  // Uses sq for the numerator before the next line refills it for the denominator. The lengths 5
  // and 3 give 7, so b and a each need room for 7 values.
  Multiply(b, &len, sq, 5, b2, 3);
  Multiply(sq, &len, a1, 3, a1, 3);
  Multiply(a, &len, sq, 5, a2, 3);
  for (int k = 0; k < 7; ++k) b[k] *= static_cast<T>(kAGain);
  *nb = *na = 7;
}

}  // namespace

extern "C" {

void KYZ_bilinear(const float* bs, const float* as, float* bz, float* az, int order) {
  Bilinear(bs, as, bz, az, order);
}

void KYZ_bilinear_d(const double* bs, const double* as, double* bz, double* az, int order) {
  Bilinear(bs, as, bz, az, order);
}

// Writes (order + 1) / 2 sections of three coefficients each to b and a, so order 5 fills 9 values
// in either array. Edges are fractions of the sampling rate, and attenuationDb must be above 0. An
// order below 2 writes nothing.
void KYZ_ChebyII_Lowpassc(int order, float* b, float* a, float fPass, float fStop, float attenuationDb) {
  if (order < 2) return;
  const float omegaPass = std::tan(kPi * fPass);
  // Frequencies are expressed relative to the pass edge until the final rescaling, which puts the
  // stop edge back at tan(pi * fStop).
  const float r = std::tan(kPi * fStop) / omegaPass;
  const float att = std::pow(10.0f, attenuationDb / 20.0f);
  const float g = std::pow(att + std::sqrt(att * att - 1.0f), 1.0f / static_cast<float>(order));
  // These are minus the hyperbolic sine and the hyperbolic cosine of ln g; g = 2 gives -0.75 and
  // 1.25. The negative sigma puts every pole in the left half-plane, which keeps the filter
  // stable.
  const float sigma = (1.0f / g - g) / 2.0f;
  const float kappa = (1.0f / g + g) / 2.0f;
  const int sections = (order + 1) / 2;
  for (int k = 1; k <= sections; ++k) {
    const float theta = static_cast<float>(2 * k - 1) * kPi / static_cast<float>(2 * order);
    const float pr = sigma * std::sin(theta);
    const float pi = kappa * std::cos(theta);
    const float m = pr * pr + pi * pi;
    const float qr = r * pr / m;
    const float qi = -r * pi / m;
    float num[3], den[3];
    // In the last section of an odd order theta is pi / 2 (order 3, k = 2), so the cosine vanishes
    // and the zero computed in the other branch would lie at infinity.
    if (order % 2 == 1 && k == sections) {
      // The real pole of an odd order: a first-order section with unit DC gain.
      num[0] = -qr, num[1] = 0, num[2] = 0;
      den[0] = -qr, den[1] = 1, den[2] = 0;
    } else {
      const float e = qr * qr + qi * qi;
      const float zeroAt = r / std::cos(theta);
      const float z = zeroAt * zeroAt;
      // The numerator is e * (z + s^2) and the denominator z * (s^2 - 2 qr s + e). Both equal e *
      // z at s = 0, so each section has unit gain there.
      num[0] = e * z, num[1] = 0, num[2] = e;
      den[0] = e * z, den[1] = -2.0f * qr * z, den[2] = z;
    }
    // H(s / omegaPass).
    num[1] /= omegaPass, den[1] /= omegaPass;
    // Replacing s by s / omegaPass divides the coefficient of s^k by omegaPass^k.
    num[2] /= omegaPass * omegaPass, den[2] /= omegaPass * omegaPass;
    KYZ_bilinear(num, den, b + 3 * (k - 1), a + 3 * (k - 1), 2);
  }
}

float* KYZ_SecOrSecMatlab(float* b, float* a, const float* numTable, const float* denTable, int sections) {
  if (sections < 1) return b;
  for (int i = 0; i < sections; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Each section takes six table values: a gain, two that are skipped, and three coefficients.
      // A gain of 0.5 with {1, 2, 1} stores {0.5, 1, 0.5}.
      b[3 * i + j] = numTable[6 * i] * numTable[6 * i + 3 + j];
      a[3 * i + j] = denTable[6 * i] * denTable[6 * i + 3 + j];
    }
  }
  // One more value follows the sections, the overall gain. It is folded into the last section, so
  // each table must hold 6 * sections + 1 values.
  const int last = 3 * (sections - 1);
  for (int j = 0; j < 3; ++j) {
    b[last + j] *= numTable[6 * sections];
    a[last + j] *= denTable[6 * sections];
  }
  return b;
}

void KYZ_Hejw(const float* b, const float* a, int nb, int na, float* out1, float* out2, int mode, float f) {
  Response(b, a, nb, na, out1, out2, mode, f);
}

void KYZ_Hejwd(const double* b, const double* a, int nb, int na, double* out1, double* out2, int mode,
               double f) {
  Response(b, a, nb, na, out1, out2, mode, f);
}

float KYZ_Aejw_dB(const float* b, const float* a, int nb, int na, float f) {
  float db, phase;
  Response(b, a, nb, na, &db, &phase, 2, f);
  return db;
}

double KYZ_Aejw_dBd(const double* b, const double* a, int nb, int na, double f) {
  double db, phase;
  Response(b, a, nb, na, &db, &phase, 2, f);
  return db;
}

// The numerator is the denominator reversed, so the magnitude is 1 at every frequency and only the
// phase changes. For c = 0.5 the gain is 1 at zero frequency and -1 at half the sampling rate.
// Stability needs c strictly between -1 and 1.
void KYZ_FDAapfilter1(float* b, float* a, float c) {
  b[0] = -c, b[1] = 1;
  a[0] = 1, a[1] = -c;
}

// Places a pole pair at radius r and angles of plus and minus theta radians, again with reversed
// coefficients for unit magnitude. The radius must stay below 1 for stability.
void KYZ_FDAapfilter2(float* b, float* a, float r, float theta) {
  const float mid = -2.0f * r * std::cos(theta);
  b[0] = r * r, b[1] = mid, b[2] = 1;
  a[0] = 1, a[1] = mid, a[2] = r * r;
}

void KYZ_FDAbandEQfilter_A2D(float* b, float* a, float w0, float gain, float bandwidth, float bandGain,
                             float refGain) {
  Peaking(b, a, w0, gain, bandwidth, bandGain, refGain);
}

void KYZ_FDAbandEQfilter_A2D_d(double* b, double* a, double w0, double gain, double bandwidth,
                               double bandGain, double refGain) {
  Peaking(b, a, w0, gain, bandwidth, bandGain, refGain);
}

// Gives the pre-warped analog frequency for the bilinear transform above, with f and fs in the
// same unit; f must stay below fs / 2.
float KYZ_omiga(float f, float fs) { return std::tan(kPi * f / fs); }
double KYZ_omiga_d(double f, double fs) { return std::tan(M_PI * f / fs); }

void KYZ_Cfilter_base(float* b, float* a, unsigned* nb, unsigned* na, float fs) {
  CWeighting(b, a, nb, na, fs);
}
void KYZ_Cfilter_base_d(double* b, double* a, unsigned* nb, unsigned* na, double fs) {
  CWeighting(b, a, nb, na, fs);
}
void KYZ_Afilter_base(float* b, float* a, unsigned* nb, unsigned* na, float fs) {
  AWeighting(b, a, nb, na, fs);
}
void KYZ_Afilter_base_d(double* b, double* a, unsigned* nb, unsigned* na, double fs) {
  AWeighting(b, a, nb, na, fs);
}

}  // extern "C"
