/*
 * Exposes the single-precision transform core under C names, turning lengths counted in floats
 * into the complex points and table sizes the core expects. The real transform relies on a prior
 * init call, whereas the complex one enlarges its own table when needed.
 */
#include "dsp/fft/web_fft.h"

#include "dsp/fft/ooura_core.h"

namespace fft = kyz_dsp::fft;

extern "C" {

void KYZ_web_rdft_init(int n, int* ip, float* w) {
  const int quarter = n >> 2;
  fft::MakeWt(quarter, ip, w);
  if (n >= 8) fft::MakeCt(quarter, ip, w + quarter);
  ip[0] = quarter;
  ip[1] = quarter;
}

void KYZ_web_rdft(int n, int isgn, float* a, int* ip, float* w) { fft::RealTransform(n, isgn, a, ip, w); }

void KYZ_web_cdft(int n, int isgn, float* a, int* ip, float* w) {
  // A table of ip[0] entries serves up to 4 * ip[0] floats, so 16 entries cover n = 64. On entry
  // ip[0] must be 0 or the size of a table already in w.
  if (n > (ip[0] << 2)) fft::MakeWt(n >> 2, ip, w);
  fft::ComplexTransform(n, isgn, a, ip[0], w);
}

void web_makewt(int nw, int* ip, float* w) { fft::MakeWt(nw, ip, w); }
void web_bitrv2(int n, int*, float* a) { fft::BitReverse<float, false>(n, a); }
void web_cftfsub(int n, float* a, float* w) { fft::ComplexCore(n, a, w, n >> 2, false); }
void web_cftbsub(int n, float* a, float* w) { fft::ComplexCore(n, a, w, n >> 2, true); }

void web_cft1st(int n, float* a, float* w) {
  const int points = n >> 1;
  if (points >= 2) fft::FirstStage(points, a, fft::TableFor(points, w, n >> 2), false);
}

void web_cftmdl(int n, int l, float* a, float* w) {
  // Both n and l count floats, two per point: n = 16 and l = 8 mean 8 points with a span of 4.
  const int points = n >> 1;
  if (points >= 2 && l >= 2) fft::Radix4Stage(points, a, l >> 1, fft::TableFor(points, w, n >> 2), false);
}

}  // extern "C"
