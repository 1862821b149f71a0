/*
 * Filters blocks of samples with state held in caller-owned records, so a stream can be cut into
 * calls of varying length. Float filtering splits each call into pieces of at most 1056 samples
 * for the shared direct-form kernels; 16-bit input is converted piece by piece and joins the same
 * path. The moving average and the DC remover use separate records, and the average needs its
 * Calcu before its block Run.
 */
#include "dsp/filter/filterf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/filter/direct_form.h"
#include "dsp/sample_convert.h"

namespace {

// One full block plus the 200 earlier values that 201 coefficients reach back to: 1056 + 200 =
// 1256.
constexpr int kResetValues = 1256;
constexpr float kDcNew = 0.15f;
constexpr float kDcOld = 0.85f;
constexpr float kFrameSeconds = 0.02f;

// Keeps the low 16 bits before clamping: 300 gives 201, but 40000 wraps to -25536 and gives 1.
int Count16(int32_t v) { return std::clamp<int>(static_cast<int16_t>(v), 1, kFilterfCoefficients); }

int ShuzhiLength(const KYZ_shuzhiFilter_memory* f) { return std::clamp<int>(f->length, 1, kShuzhiMaxLength); }

// Keeps sum equal to the total of the first length ring entries by replacing the oldest: with {1,
// 2, 3, 4} and index 0, pushing 9 gives 10 - 1 + 9 = 18. Changing length therefore calls for a
// reset.
void ShuzhiPush(KYZ_shuzhiFilter_memory* f, int16_t v) {
  const int length = ShuzhiLength(f);
  if (f->index < 0 || f->index >= length) f->index = 0;
  f->sum = f->sum - f->ring[f->index] + v;
  f->ring[f->index] = v;
  f->index = f->index + 1 == length ? 0 : f->index + 1;
}

}  // namespace

extern "C" {

void KYZ_FilterfReset_API(KYZ_Filterf_memory* f) {
  std::memset(f->xHist, 0, sizeof(float) * kResetValues);
  std::memset(f->yHist, 0, sizeof(double) * kResetValues);
}

void KYZ_Qfirf(float* out, const float* in, int n, float* hist, const double* b, int nb) {
  kyz_dsp::FirBlock<double>(out, in, n, hist, b, nb, [](double v) { return static_cast<float>(v); });
}

void KYZ_Qiirf(float* out, const float* in, int n, double* yHist, float* xHist, const double* b, int nb,
               const double* a, int na) {
  kyz_dsp::IirBlock<double>(out, in, n, yHist, xHist, b, nb, a, na,
                            [](double v) { return static_cast<float>(v); });
}

void KYZ_FilterfRun_API(KYZ_Filterf_memory* f, const float* in, int n, float* out) {
  if (f->type != 0 && f->type != -1) return;
  const int nb = Count16(f->nb);
  const int na = Count16(f->na);
  for (int done = 0; done < n; done += kFilterfMaxBlock) {
    const int m = std::min(kFilterfMaxBlock, n - done);
    if (f->type == 0) {
      KYZ_Qiirf(out + done, in + done, m, f->yHist, f->xHist, f->b, nb, f->a, na);
    } else {
      KYZ_Qfirf(out + done, in + done, m, f->xHist, f->b, nb);
    }
  }
}

void KYZ_FilterfRun_API_shortin(KYZ_Filterf_memory* f, const int16_t* in, int n, float* out) {
  for (int done = 0; done < n; done += kFilterfMaxBlock) {
    const int m = std::min(kFilterfMaxBlock, n - done);
    float block[kFilterfMaxBlock];
    for (int i = 0; i < m; ++i) block[i] = in[done + i];
    KYZ_FilterfRun_API(f, block, m, out + done);
  }
}

void KYZ_shuzhiFilterReset_API(KYZ_shuzhiFilter_memory* f) {
  std::memset(f->ring, 0, sizeof f->ring);
  f->index = 0;
  f->sum = 0;
}

void KYZ_shuzhiFilterCalcu_API(KYZ_shuzhiFilter_memory* f) {
  f->invLength = 1.0f / static_cast<float>(ShuzhiLength(f));
}

void KYZ_shuzhiFilterRun_API(KYZ_shuzhiFilter_memory* f, const int16_t* in, int n, int16_t* out) {
  for (int i = 0; i < n; ++i) {
    ShuzhiPush(f, in[i]);
    // Cut toward zero: a sum of -7 over length 4 gives -1. The largest magnitude, 256 * 32768 =
    // 2^23, is still exact in float.
    out[i] = static_cast<int16_t>(static_cast<float>(f->sum) * f->invLength);
  }
}

int32_t KYZ_shuzhiFilterRun_API_inonesampleoutsum(KYZ_shuzhiFilter_memory* f, int16_t sample) {
  ShuzhiPush(f, sample);
  return f->sum;
}

void KYZ_DCCReset_API(KYZ_DCC_memory* d) { d->dc[0] = d->dc[1] = 0.0f; }

void KYZ_DCCCalcu_API(KYZ_DCC_memory* d) {
  d->frameLength = static_cast<int32_t>(static_cast<float>(d->sampleRate) * kFrameSeconds);
}

void KYZ_DCCRun_API(KYZ_DCC_memory* d, const int16_t* in, int n, int16_t* out) {
  const int channels = d->channels;
  if (channels != 1 && channels != 2) return;
  const int perChannel = n / channels;
  if (perChannel <= 0) return;
  for (int c = 0; c < channels; ++c) {
    float sum = 0.0f;
    for (int i = 0; i < perChannel; ++i) sum += in[i * channels + c];
    // The estimate moves once per block, before the subtraction: from 0, a steady 1000 gives dc
    // 150 and output 850, then dc 277.5.
    d->dc[c] = kDcNew * (sum / static_cast<float>(perChannel)) + kDcOld * d->dc[c];
    for (int i = 0; i < perChannel; ++i) {
      const int k = i * channels + c;
      out[k] = kyz_dsp::SatTrunc16(static_cast<float>(in[k]) - d->dc[c]);
    }
  }
}

}  // extern "C"
