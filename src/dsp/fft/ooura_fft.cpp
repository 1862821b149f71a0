/*
 * Provides the double-precision entry points for complex, real, cosine and sine transforms of
 * power-of-two lengths, built on the shared templates. The caller owns the tables: ip[0] and ip[1]
 * record the sizes of the twiddle and cosine tables, which lie one after the other in w. The main
 * transforms enlarge them when a length needs it, so ip[0] must be 0 before first use. Cosine and
 * sine transforms wrap a rotation and a pairwise sum and difference around the real FFT steps, and
 * the type-I forms call them on ever shorter halves.
 */
#include "dsp/fft/ooura_fft.h"

#include "dsp/fft/ooura_core.h"

namespace fft = kyz_dsp::fft;

namespace {

// Table set-up of the real transforms: cosine table of n/4 entries.
void EnsureRealTables(int n, int* ip, double* w) {
  // The twiddle table has to come first: the cosine table starts right behind it, and MakeWt
  // resets ip[1] to 1 so that a cosine table whose place has moved is rebuilt. For n = 16 and
  // ip[0] = 0, both tables get size 4.
  if (n > (ip[0] << 2)) fft::MakeWt(n >> 2, ip, w);
  if (n > (ip[1] << 2)) fft::MakeCt(n >> 2, ip, w + ip[0]);
}

// Table set-up of the cosine and sine transforms: cosine table of n entries.
void EnsureTrigTables(int n, int* ip, double* w) {
  if (n > (ip[0] << 2)) fft::MakeWt(n >> 2, ip, w);
  if (n > ip[1]) fft::MakeCt(n, ip, w + ip[0]);
}

// The rotation of the cosine (or, mirrored, the sine) transforms around the real FFT.
template <bool cosine>
void TrigPost(int n, double* a, int nc, const double* c) {
  const int m = n >> 1;
  // A table built for a longer length is read with a stride; nc must be a multiple of n.
  const int ks = nc / n;
  int kk = 0;
  for (int j = 1; j < m; ++j) {
    const int k = n - j;
    kk += ks;
    // The table holds half cosines from the front and half sines from the back, so these are (cos
    // - sin)/2 and (cos + sin)/2 of the angle pi*j/(2n).
    const double wkr = c[kk] - c[nc - kk];
    const double wki = c[kk] + c[nc - kk];
    double& p = cosine ? a[j] : a[k];
    double& q = cosine ? a[k] : a[j];
    // Held back in xr because the next line still needs the old q.
    const double xr = wki * p - wkr * q;
    p = wkr * p + wki * q;
    q = xr;
  }
  // The middle element is its own mirror and is just scaled by cos(pi/4); a[0] is left as it is.
  a[m] *= c[0];
}

// Unscaled type-III transforms (ddct and ddst with isgn >= 0).
template <bool cosine>
void TypeThree(int n, double* a, int* ip, double* w) {
  EnsureTrigTables(n, ip, w);
  TrigPost<cosine>(n, a, ip[1], w + ip[0]);
  fft::RealForwardSteps(n, a, ip[0], ip[1], w);
  const double sign = cosine ? 1.0 : -1.0;
  const double xr = a[0] - a[1];
  a[0] += a[1];
  // Results move down one place, into a slot the previous step has already read. The last slot is
  // filled after the loop because j = n-2 still reads a[n-1].
  for (int j = 2; j < n; j += 2) {
    a[j - 1] = sign * a[j] - a[j + 1];
    a[j] += sign * a[j + 1];
  }
  a[n - 1] = sign * xr;
}

void CosineTypeThree(int n, double* a, int* ip, double* w) { TypeThree<true>(n, a, ip, w); }
void SineTypeThree(int n, double* a, int* ip, double* w) { TypeThree<false>(n, a, ip, w); }

}  // namespace

extern "C" {

void makewt(int nw, int* ip, double* w) { fft::MakeWt(nw, ip, w); }
void makect(int nc, int* ip, double* c) { fft::MakeCt(nc, ip, c); }
void bitrv2(int n, int*, double* a) { fft::BitReverse<double, false>(n, a); }
void bitrv2conj(int n, int*, double* a) { fft::BitReverse<double, true>(n, a); }
// These stage functions take the table size to be n/4, so w must come from makewt(n >> 2); a table
// built for another length would be read with the wrong stride.
void cftfsub(int n, double* a, double* w) { fft::ComplexCore(n, a, w, n >> 2, false); }
void cftbsub(int n, double* a, double* w) { fft::ComplexCore(n, a, w, n >> 2, true); }

void cft1st(int n, double* a, double* w) {
  const int points = n >> 1;
  // The stage is radix-2 when the number of points is an odd power of two, otherwise radix-4. The
  // next span is not returned, so the caller has to work it out.
  if (points >= 2) fft::FirstStage(points, a, fft::TableFor(points, w, n >> 2), false);
}

void cftmdl(int n, int l, double* a, double* w) {
  const int points = n >> 1;
  // l counts doubles, two per complex value. For n = 32 the first stage is radix-4 and the next
  // quarter span is 4, so l = 8.
  if (points >= 2 && l >= 2) fft::Radix4Stage(points, a, l >> 1, fft::TableFor(points, w, n >> 2), false);
}

void rftfsub(int n, double* a, int nc, double* c) { fft::RealForwardPost(n, a, nc, c); }
void rftbsub(int n, double* a, int nc, double* c) { fft::RealInversePre(n, a, nc, c); }

void dctsub(int n, double* a, int nc, double* c) { TrigPost<true>(n, a, nc, c); }
void dstsub(int n, double* a, int nc, double* c) { TrigPost<false>(n, a, nc, c); }

void rdft(int n, int isgn, double* a, int* ip, double* w) {
  EnsureRealTables(n, ip, w);
  fft::RealTransform(n, isgn, a, ip, w);
}

void cdft(int n, int isgn, double* a, int* ip, double* w) {
  if (n > (ip[0] << 2)) fft::MakeWt(n >> 2, ip, w);
  fft::ComplexTransform(n, isgn, a, ip[0], w);
}

void ddct(int n, int isgn, double* a, int* ip, double* w) {
  if (isgn >= 0) {
    CosineTypeThree(n, a, ip, w);
    return;
  }
  EnsureTrigTables(n, ip, w);
  // Saved first, as the loop's first step overwrites a[n-1]. The loop runs downwards so that each
  // a[j-1] is read before the next step replaces it.
  const double xr = a[n - 1];
  for (int j = n - 2; j >= 2; j -= 2) {
    a[j + 1] = a[j] - a[j - 1];
    a[j] += a[j - 1];
  }
  a[1] = a[0] - xr;
  a[0] += xr;
  fft::RealInverseSteps(n, a, ip[0], ip[1], w);
  dctsub(n, a, ip[1], w + ip[0]);
}

void ddst(int n, int isgn, double* a, int* ip, double* w) {
  if (isgn >= 0) {
    SineTypeThree(n, a, ip, w);
    return;
  }
  EnsureTrigTables(n, ip, w);
  const double xr = a[n - 1];
  for (int j = n - 2; j >= 2; j -= 2) {
    a[j + 1] = -a[j] - a[j - 1];
    a[j] -= a[j - 1];
  }
  a[1] = a[0] + xr;
  a[0] -= xr;
  fft::RealInverseSteps(n, a, ip[0], ip[1], w);
  dstsub(n, a, ip[1], w + ip[0]);
}

// Type-I transforms by halving: the odd outputs of a level are a half-length type-III transform of the
// differences (cosine) or sums (sine) of mirrored inputs, the even outputs a half-length type-I
// transform of the other combination, handled by the next level in t.
void dfct(int n, double* a, double* t, int* ip, double* w) {
  if (n <= 2) {
    if (n == 1) {
      const double x0 = a[0], x1 = a[1];
      a[0] = x0 + x1;
      a[1] = x0 - x1;
    } else if (n == 2) {
      const double x0 = a[0], x1 = a[1], x2 = a[2];
      a[0] = x0 + x1 + x2;
      a[1] = x0 - x2;
      a[2] = x0 - x1 + x2;
    }
    return;
  }
  int m = n >> 1;
  for (int j = 0; j < m; ++j) {
    const double x = a[j], y = a[n - j];
    t[j] = x + y;
    a[j] = x - y;
  }
  t[m] = a[m];
  // The longest half goes first, so its tables also serve the shorter levels.
  CosineTypeThree(m, a, ip, w);
  // Runs downwards so that no a[k] is overwritten before it has been moved.
  for (int k = m - 1; k >= 0; --k) a[2 * k + 1] = a[k];
  int stride = 2;
  while (m > 2) {
    const int h = m >> 1;
    for (int j = 0; j < h; ++j) {
      const double x = t[j], y = t[m - j];
      t[j] = x - y;
      t[m - j] = x + y;
    }
    CosineTypeThree(h, t, ip, w);
    // Each level fills the odd multiples of its stride. For n = 8 the first gives outputs 1, 3, 5,
    // 7, this one 2 and 6, and the closing step 0, 4 and 8.
    for (int k = 0; k < h; ++k) a[stride * (2 * k + 1)] = t[k];
    // The sums wait in the upper half until the transform of the lower half has been stored, then
    // become the next level's input.
    for (int j = 0; j <= h; ++j) t[j] = t[m - j];
    m = h;
    stride <<= 1;
  }
  if (m == 2) {
    a[0] = t[0] + t[1] + t[2];
    a[stride] = t[0] - t[2];
    a[2 * stride] = t[0] - t[1] + t[2];
  } else {
    a[0] = t[0] + t[1];
    a[stride] = t[0] - t[1];
  }
}

void dfst(int n, double* a, double* t, int* ip, double* w) {
  if (n <= 2) return;  // n = 2: S[1] = a[1]
  int m = n >> 1;
  for (int j = 1; j < m; ++j) {
    const double x = a[j], y = a[n - j];
    t[j] = x - y;
    a[j] = x + y;
  }
  // The middle sample takes slot 0, which the sine input does not use: the incoming a[0] is never
  // read, and on return it holds no output.
  a[0] = a[m];
  SineTypeThree(m, a, ip, w);
  for (int k = m - 1; k >= 0; --k) a[2 * k + 1] = a[k];
  int stride = 2;
  while (m > 2) {
    const int h = m >> 1;
    for (int j = 1; j < h; ++j) {
      const double x = t[j], y = t[m - j];
      t[j] = x + y;
      t[m - j] = x - y;
    }
    t[0] = t[h];
    SineTypeThree(h, t, ip, w);
    for (int k = 0; k < h; ++k) a[stride * (2 * k + 1)] = t[k];
    for (int j = 1; j < h; ++j) t[j] = t[m - j];
    m = h;
    stride <<= 1;
  }
  // One unknown is left, and it belongs at index n/2, which the stride has reached by now.
  if (m == 2) a[stride] = t[1];
}

}  // extern "C"
