/*
 * Forward complex FFT for lengths made of the factors 2, 3, 4 and 5, scaled by 1/n. rnn_fft_init
 * factors the length and fills the twiddles and the reordering table; it must have returned 0
 * before rnn_fft is called. rnn_fft then scatters the scaled input into the output and runs one
 * butterfly pass per factor there, from the shortest sub-transforms to the full length. It reads
 * the state without changing it.
 */
#include "aec/rnn/rnn_fft.h"

#include <cmath>

namespace {

rnn_fft_cpx Mul(rnn_fft_cpx a, rnn_fft_cpx b) { return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r}; }
rnn_fft_cpx Add(rnn_fft_cpx a, rnn_fft_cpx b) { return {a.r + b.r, a.i + b.i}; }
rnn_fft_cpx Sub(rnn_fft_cpx a, rnn_fft_cpx b) { return {a.r - b.r, a.i - b.i}; }

// Powers of 4 first, then 2, then the odd primes; a lone 2 after two stages is swapped with the
// second stage so that the last stages stay radix 4. The order is then reversed.
bool Factor(int n, int16_t* fac) {
  int p = 4;
  int stages = 0;
  const int total = n;
  do {
    while (n % p) {
      switch (p) {
        case 4:
          p = 2;
          break;
        case 2:
          p = 3;
          break;
        default:
          p += 2;
          break;
      }
      // No factor smaller than p is left, so once p squared exceeds n the remainder is itself
      // prime and becomes the last factor.
      if (p * p > n) p = n;
    }
    n /= p;
    // Checked before the write, so the factor array cannot overflow. A length such as 14 fails
    // here because 7 has no butterfly.
    if (p > 5 || stages >= kRnnFftMaxFactors) return false;
    fac[2 * stages] = static_cast<int16_t>(p);
    // For 32 the stages come out as 4, 4, 2 and are stored as 4, 2, 4.
    if (p == 2 && stages > 1) {
      fac[2 * stages] = 4;
      fac[2] = 2;
    }
    ++stages;
  } while (n > 1);
  for (int i = 0; i < stages / 2; ++i) {
    const int16_t t = fac[2 * i];
    fac[2 * i] = fac[2 * (stages - i - 1)];
    fac[2 * (stages - i - 1)] = t;
  }
  // The lengths depend on the order, so they are computed after the reversal. For 60 the pairs are
  // (5, 12), (3, 4), (4, 1); the final 1 is what ends the stage loop and the table recursion.
  n = total;
  for (int i = 0; i < stages; ++i) {
    n /= fac[2 * i];
    fac[2 * i + 1] = static_cast<int16_t>(n);
  }
  return true;
}

// Each butterfly runs `groups` times over blocks of `spacing` outputs; m is the sub-transform length.
void Bfly2(rnn_fft_cpx* out, size_t fstride, const RnnFftState* st, int m, int groups, int spacing) {
  for (int g = 0; g < groups; ++g) {
    rnn_fft_cpx* f = out + g * spacing;
    for (int j = 0; j < m; ++j) {
      const rnn_fft_cpx t = Mul(f[j + m], st->twiddles[j * fstride]);
      f[j + m] = Sub(f[j], t);
      f[j] = Add(f[j], t);
    }
  }
}

void Bfly3(rnn_fft_cpx* out, size_t fstride, const RnnFftState* st, int m, int groups, int spacing) {
  // Index fstride * m is a third of the full length, so this is -sin(120 degrees), about -0.866.
  // The matching cosine is the constant 0.5 used below.
  const float epi3 = st->twiddles[fstride * m].i;
  for (int g = 0; g < groups; ++g) {
    rnn_fft_cpx* f = out + g * spacing;
    for (int j = 0; j < m; ++j) {
      const rnn_fft_cpx s1 = Mul(f[j + m], st->twiddles[j * fstride]);
      const rnn_fft_cpx s2 = Mul(f[j + 2 * m], st->twiddles[2 * j * fstride]);
      const rnn_fft_cpx s3 = Add(s1, s2);
      rnn_fft_cpx s0 = Sub(s1, s2);
      rnn_fft_cpx a = {f[j].r - 0.5f * s3.r, f[j].i - 0.5f * s3.i};
      s0.r *= epi3;
      s0.i *= epi3;
      f[j] = Add(f[j], s3);
      // The swapped parts with one sign changed are a multiplication by -i or i, done without
      // multiplying.
      f[j + 2 * m] = {a.r + s0.i, a.i - s0.r};
      f[j + m] = {a.r - s0.i, a.i + s0.r};
    }
  }
}

void Bfly4(rnn_fft_cpx* out, size_t fstride, const RnnFftState* st, int m, int groups, int spacing) {
  for (int g = 0; g < groups; ++g) {
    rnn_fft_cpx* f = out + g * spacing;
    for (int j = 0; j < m; ++j) {
      const rnn_fft_cpx s0 = Mul(f[j + m], st->twiddles[j * fstride]);
      const rnn_fft_cpx s1 = Mul(f[j + 2 * m], st->twiddles[2 * j * fstride]);
      const rnn_fft_cpx s2 = Mul(f[j + 3 * m], st->twiddles[3 * j * fstride]);
      const rnn_fft_cpx s5 = Sub(f[j], s1);
      const rnn_fft_cpx f0 = Add(f[j], s1);
      const rnn_fft_cpx s3 = Add(s0, s2);
      const rnn_fft_cpx s4 = Sub(s0, s2);
      f[j + 2 * m] = Sub(f0, s3);
      f[j] = Add(f0, s3);
      // Multiplying s4 by -i gives the forward direction; output 3m takes the opposite sign.
      f[j + m] = {s5.r + s4.i, s5.i - s4.r};
      f[j + 3 * m] = {s5.r - s4.i, s5.i + s4.r};
    }
  }
}

void Bfly5(rnn_fft_cpx* out, size_t fstride, const RnnFftState* st, int m, int groups, int spacing) {
  // The first and second fifth roots of unity. The other two are their conjugates, which lets
  // outputs 1 and 4 share s5 and s6, and outputs 2 and 3 share s11 and s12.
  const rnn_fft_cpx ya = st->twiddles[fstride * m];
  const rnn_fft_cpx yb = st->twiddles[fstride * 2 * m];
  for (int g = 0; g < groups; ++g) {
    rnn_fft_cpx* f = out + g * spacing;
    for (int u = 0; u < m; ++u) {
      const rnn_fft_cpx s0 = f[u];
      const rnn_fft_cpx s1 = Mul(f[u + m], st->twiddles[u * fstride]);
      const rnn_fft_cpx s2 = Mul(f[u + 2 * m], st->twiddles[2 * u * fstride]);
      const rnn_fft_cpx s3 = Mul(f[u + 3 * m], st->twiddles[3 * u * fstride]);
      const rnn_fft_cpx s4 = Mul(f[u + 4 * m], st->twiddles[4 * u * fstride]);
      const rnn_fft_cpx s7 = Add(s1, s4);
      const rnn_fft_cpx s10 = Sub(s1, s4);
      const rnn_fft_cpx s8 = Add(s2, s3);
      const rnn_fft_cpx s9 = Sub(s2, s3);
      f[u] = {s0.r + s7.r + s8.r, s0.i + s7.i + s8.i};
      const rnn_fft_cpx s5 = {s0.r + s7.r * ya.r + s8.r * yb.r, s0.i + s7.i * ya.r + s8.i * yb.r};
      const rnn_fft_cpx s6 = {s10.i * ya.i + s9.i * yb.i, -(s10.r * ya.i + s9.r * yb.i)};
      f[u + m] = Sub(s5, s6);
      f[u + 4 * m] = Add(s5, s6);
      const rnn_fft_cpx s11 = {s0.r + s7.r * yb.r + s8.r * ya.r, s0.i + s7.i * yb.r + s8.i * ya.r};
      const rnn_fft_cpx s12 = {-s10.i * yb.i + s9.i * ya.i, s10.r * yb.i - s9.r * ya.i};
      f[u + 2 * m] = Add(s11, s12);
      f[u + 3 * m] = Sub(s11, s12);
    }
  }
}

}  // namespace

extern "C" {

// Entry i of the table is the output position of input i. Each level splits the input into p
// interleaved sequences and gives each a block of m outputs. For length 6 with pairs (3, 2), (2,
// 1) the table is 0, 2, 4, 1, 3, 5.
void compute_bitrev_table(int Fout, int16_t* f, size_t fstride, int in_stride, const int16_t* factors) {
  const int p = factors[0];
  const int m = factors[1];
  if (m == 1) {
    for (int j = 0; j < p; ++j) {
      *f = static_cast<int16_t>(Fout + j);
      f += fstride * in_stride;
    }
    return;
  }
  for (int j = 0; j < p; ++j) {
    compute_bitrev_table(Fout, f, fstride * p, in_stride, factors + 2);
    f += fstride * in_stride;
    Fout += m;
  }
}

int rnn_fft_init(RnnFftState* st, int nfft) {
  if (nfft < 2 || nfft > kRnnFftMaxSize) return -1;
  *st = RnnFftState{};
  // On this failure the record has already been reset, whereas a length out of range leaves it as
  // it was.
  if (!Factor(nfft, st->factors)) return -1;
  st->nfft = nfft;
  st->scale = 1.0f / static_cast<float>(nfft);
  for (int k = 0; k < nfft; ++k) {
    // The angle is computed in double, so the float twiddles carry one rounding instead of errors
    // growing with k. The minus sign makes the transform a forward one.
    const double phase = -2.0 * M_PI * k / nfft;
    st->twiddles[k] = {static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))};
  }
  compute_bitrev_table(0, st->bitrev, 1, 1, st->factors);
  return 0;
}

// in and out must be different arrays: the scatter writes positions whose inputs may not have been
// read yet.
void rnn_fft(const RnnFftState* st, const rnn_fft_cpx* in, rnn_fft_cpx* out) {
  for (int i = 0; i < st->nfft; ++i) {
    out[st->bitrev[i]] = {in[i].r * st->scale, in[i].i * st->scale};
  }
  // Stage strides from the first stage down; the butterflies run from the last stage up.
  int fstride[kRnnFftMaxFactors + 1];
  fstride[0] = 1;
  int stages = 0;
  int m;
  do {
    const int p = st->factors[2 * stages];
    m = st->factors[2 * stages + 1];
    // The stride is the product of the earlier factors: 1, 5, 15 for the factors 5, 3, 4 of length
    // 60.
    fstride[stages + 1] = fstride[stages] * p;
    ++stages;
  } while (m != 1);
  m = st->factors[2 * stages - 1];
  for (int i = stages - 1; i >= 0; --i) {
    // The spacing of a stage's groups is the sub-transform length of the stage before it. Length
    // 60 runs radix 4 with m = 1 in 15 groups 4 apart, radix 3 with m = 4 in 5 groups 12 apart,
    // then radix 5 with m = 12 once.
    const int m2 = i != 0 ? st->factors[2 * i - 1] : 1;
    const int p = st->factors[2 * i];
    const size_t fs = static_cast<size_t>(fstride[i]);
    switch (p) {
      case 2:
        Bfly2(out, fs, st, m, fstride[i], m2);
        break;
      case 3:
        Bfly3(out, fs, st, m, fstride[i], m2);
        break;
      case 4:
        Bfly4(out, fs, st, m, fstride[i], m2);
        break;
      // Factor admits nothing above 5, so this case is radix 5.
      default:
        Bfly5(out, fs, st, m, fstride[i], m2);
        break;
    }
    m = m2;
  }
}

}  // extern "C"
