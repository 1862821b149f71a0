// filter_run.h: the block runner of the 16-bit filter records (FIR, recursive filter, section cascade,
// moving average; one channel or two interleaved), over any record whose channels carry the
// histories xHist, maIndex, maSum, yHist, secX and secY. Used by the short filter record and the
// long FIR engine. Internal to the library.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/filter/filter.h"
#include "dsp/sample_convert.h"

namespace kyz_dsp {

// The coefficients and kind of one run, with the numerator limit of the record's history.
struct FilterKernel {
  int type;  // -1 FIR, 0 recursive, 1 sections, 2 moving average
  const float* b;
  const float* a;
  int nb;
  int na;
  int sectionOrder;
  int sections;
  int maxNumerator;  // the history holds maxNumerator - 1 + kFilterMaxBlock inputs
};

template <class Channel>
void FilterRunChannel(const FilterKernel& k, Channel* c, const int16_t* in, int n, int16_t* out) {
  const int nb = std::clamp(k.nb, 1, k.maxNumerator);
  const int na = std::clamp(k.na, 1, kFilterCoefficients);
  switch (k.type) {
    case -1:
      JDSPfir(out, in, n, c->xHist, k.b, nb);
      break;
    case 0:
      JDSPiir(out, in, n, c->yHist, c->xHist, k.b, nb, k.a, na);
      break;
    case 1: {
      const int per = k.sectionOrder == 4 ? 5 : 3;
      float block[kFilterMaxBlock];
      for (int i = 0; i < n; ++i) block[i] = in[i];
      filterNOrNsSec(k.b, k.a, k.sectionOrder, std::clamp(k.sections, 0, kFilterCoefficients / per), block, n,
                     c->secX, c->secY);
      for (int i = 0; i < n; ++i) out[i] = SatTrunc16(block[i]);
      break;
    }
    case 2: {
      constexpr int kRing = static_cast<int>(sizeof(c->xHist) / sizeof(c->xHist[0]));
      JDSP_shuzhi2(out, in, n, c->xHist, std::clamp(k.nb, 1, kRing), &c->maSum, &c->maIndex);
      break;
    }
    default:
      break;
  }
}

// n samples (interleaved for two channels) in blocks the histories hold; in and out may be the same
// buffer. Kinds or channel counts it does not cover leave the output untouched.
template <class Channel>
void FilterRun(const FilterKernel& k, int channels, Channel* c1, Channel* c2, const int16_t* in, int n,
               int16_t* out) {
  if (n <= 0) return;
  if (channels == 1) {
    if (k.type < -1 || k.type > 2) return;
    for (int done = 0; done < n; done += kFilterMaxBlock) {
      FilterRunChannel(k, c1, in + done, std::min(kFilterMaxBlock, n - done), out + done);
    }
    return;
  }
  if (channels != 2 || k.type < -1 || k.type > 1) return;
  const int frames = n / 2;
  for (int done = 0; done < frames; done += kFilterMaxBlock) {
    const int m = std::min(kFilterMaxBlock, frames - done);
    int16_t left[kFilterMaxBlock], right[kFilterMaxBlock];
    for (int i = 0; i < m; ++i) {
      left[i] = in[2 * (done + i)];
      right[i] = in[2 * (done + i) + 1];
    }
    FilterRunChannel(k, c1, left, m, left);
    FilterRunChannel(k, c2, right, m, right);
    for (int i = 0; i < m; ++i) {
      out[2 * (done + i)] = left[i];
      out[2 * (done + i) + 1] = right[i];
    }
  }
}

}  // namespace kyz_dsp
