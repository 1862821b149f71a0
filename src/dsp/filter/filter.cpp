/*
 * Filters 16-bit blocks using coefficients and histories kept in one caller-owned record. The
 * set-up call fills in coefficients and counts but leaves the histories alone, so a reset is
 * needed for a clean start after a new design. The run call gathers the current fields into a
 * kernel description at each block, so edits to the record take effect at the next block. The
 * direct-form, section and moving-average kernels can also be called on their own with caller-held
 * histories.
 */
#include "dsp/filter/filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/filter/direct_form.h"
#include "dsp/filter/filter_design.h"
#include "dsp/filter/filter_run.h"
#include "dsp/filter/section_cascade.h"
#include "dsp/sample_convert.h"

namespace {

constexpr float kFlushBelow = kyz_dsp::kCascadeFlushBelow;
constexpr int kResetSectionValues = 360;

float Flush(float v) { return std::fabs(v) < kFlushBelow ? 0.0f : v; }

}  // namespace

extern "C" {

void JDSPfir(int16_t* out, const int16_t* in, int n, int16_t* hist, const float* b, int nb) {
  kyz_dsp::FirBlock<float>(out, in, n, hist, b, nb, [](float v) { return kyz_dsp::SatTrunc16(v); });
}

void JDSPiir(int16_t* out, const int16_t* in, int n, float* yHist, int16_t* xHist, const float* b, int nb,
             const float* a, int na) {
  // The float output history keeps the values before conversion to 16 bits, so clipping an output
  // sample does not feed back into the recursion.
  kyz_dsp::IirBlock<float>(out, in, n, yHist, xHist, b, nb, a, na,
                           [](float v) { return kyz_dsp::SatTrunc16(v); });
}

void filterNOrNsSec(const float* b, const float* a, int sectionOrder, int sections, float* x, int n,
                    float* hx, float* hy) {
  if (sectionOrder == 2) {
    for (int i = 0; i < n; ++i) x[i] = kyz_dsp::CascadeSample(b, a, sections, x[i], hx, hy);
    return;
  }
  if (sectionOrder != 4) return;
  const int per = 5;
  // Each section filters the whole block in place and the next one reads its result. Because
  // sections keep separate histories of five values, splitting a signal into different blocks does
  // not change the output.
  for (int s = 0; s < sections; ++s) {
    const float* bs = b + per * s;
    const float* as = a + per * s;
    float* px = hx + per * s;
    float* py = hy + per * s;
    for (int i = 0; i < n; ++i) {
      px[0] = x[i];
      float y = bs[0] * x[i];
      for (int k = 1; k < per; ++k) y += bs[k] * px[k] - as[k] * py[k];
      y = Flush(y);
      // Shifts from the oldest value down, since the other direction would copy one value through
      // the whole history. It stops at 2 because slot 1 takes the new input and the new flushed
      // output.
      for (int k = per - 1; k > 1; --k) {
        px[k] = px[k - 1];
        py[k] = py[k - 1];
      }
      px[1] = px[0];
      py[1] = y;
      x[i] = y;
    }
  }
}

void JDSP_shuzhi2(int16_t* out, const int16_t* in, int n, int16_t* ring, int length, int32_t* sum,
                  int32_t* position) {
  if (length < 1) return;
  const float inverse = 1.0f / static_cast<float>(length);
  int pos = *position >= 0 && *position < length ? *position : 0;
  int32_t s = *sum;
  for (int i = 0; i < n; ++i) {
    const int16_t v = in[i];
    // The sum must equal the ring's contents, so both are cleared together and a change of length
    // needs a reset. Integer arithmetic keeps it free of rounding drift. With length 4, ring {4,
    // 8, 12, 16}, sum 40 and position 0, an input of 20 gives 56 and an output of 14.
    s = s - ring[pos] + v;
    ring[pos] = v;
    pos = pos + 1 == length ? 0 : pos + 1;
    out[i] = static_cast<int16_t>(static_cast<float>(s) * inverse);
  }
  *sum = s;
  *position = pos;
}

void KYZ_FilterReset_API(KYZ_Filter_memory* f) {
  for (KYZ_FilterChannel_memory* c : {&f->ch1, &f->ch2}) {
    std::memset(c->xHist, 0, sizeof c->xHist);
    std::memset(c->yHist, 0, sizeof c->yHist);
    c->maIndex = 0;
    c->maSum = 0;
    // Every section value, not only the first 360, so long cascades start clean too.
    static_assert(kResetSectionValues <= kFilterCoefficients, "reset covers the section histories");
    std::memset(c->secX, 0, sizeof c->secX);
    std::memset(c->secY, 0, sizeof c->secY);
  }
}

void KYZ_FilterCalcu_API_FromMatlabTable(KYZ_Filter_memory* f, const float* numTable, const float* denTable,
                                         int order, int type) {
  if (order < 0 || order + 1 > kFilterCoefficients) return;
  f->nb = f->na = order + 1;
  f->order = order;
  // Rounds up for odd orders: order 5 takes 3 sections, order 4 takes 2.
  f->sections = (order + 1) / 2;
  f->sectionOrder = 2;
  f->type = type;
  if (type > 0) {
    if (3 * f->sections <= kFilterCoefficients)
      KYZ_SecOrSecMatlab(f->b, f->a, numTable, denTable, f->sections);
  } else {
    std::memcpy(f->b, numTable, sizeof(float) * (order + 1));
    std::memcpy(f->a, denTable, sizeof(float) * (order + 1));
  }
}

void KYZ_FilterRun_API(KYZ_Filter_memory* f, const int16_t* in, int n, int16_t* out) {
  const kyz_dsp::FilterKernel k{
      f->type, f->b, f->a, f->nb, f->na, f->sectionOrder, f->sections, kFilterCoefficients};
  kyz_dsp::FilterRun(k, f->channels, &f->ch1, &f->ch2, in, n, out);
}

}  // extern "C"
