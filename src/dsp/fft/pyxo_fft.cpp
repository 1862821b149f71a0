/*
 * Wraps three in-place transform kernels in heap handles and converts between their packed spectra
 * and plain interleaved bins. An open call allocates the handle with its tables and scratch, the
 * transforms work in them, and the matching close frees them. The power-of-two kernels use the
 * positive exponent, so imaginary signs are flipped after a forward transform and before an
 * inverse. Each inverse also applies the scale that its kernel leaves out.
 */
#include "dsp/fft/pyxo_fft.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dsp/fft/ooura_fft.h"

namespace {

bool PowerOfTwo(int n) { return n >= 1 && (n & (n - 1)) == 0; }

// Rounded up to cover the 2 + sqrt(n) integers that cdft needs for a length of 2n; n = 8 gives 3 +
// 2 = 5.
int WorkAreaInts(int n) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))) + 2; }

template <class T>
T* Zeroed(size_t count) {
  // The zeros matter twice: ip[0] must be 0 before the first transform so that the tables get
  // built, and null members let the close calls run on a half-opened handle.
  return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Scale of the FFTPACK inverses, formed in single precision.
double KftScale(int n) { return static_cast<double>(1.0f / static_cast<float>(n)); }

}  // namespace

extern "C" {

pyxo_fft_handle* pyxo_fft_open(int n) {
  if (n < 2 || !PowerOfTwo(n)) return nullptr;
  auto* h = Zeroed<pyxo_fft_handle>(1);
  if (!h) return nullptr;
  h->n = n;
  h->bins = n / 2 + 1;
  h->work = Zeroed<double>(n);
  h->ip = Zeroed<int32_t>(WorkAreaInts(n));
  h->w = Zeroed<double>(n / 2);
  if (!h->work || !h->ip || !h->w) {
    pyxo_fft_close(h);
    return nullptr;
  }
  // A transform of the zero buffer builds both tables now, so later transforms build nothing.
  rdft(n, 1, h->work, h->ip, h->w);
  return h;
}

void pyxo_fft_close(pyxo_fft_handle* h) {
  if (!h) return;
  std::free(h->work);
  std::free(h->ip);
  std::free(h->w);
  std::free(h);
}

void pyxo_fft(pyxo_fft_handle* h, const double* x, double* X) {
  const int n = h->n;
  double* a = h->work;
  std::memcpy(a, x, sizeof(double) * n);
  rdft(n, 1, a, h->ip, h->w);
  X[0] = a[0];
  X[1] = 0.0;
  // Bin 0 has no imaginary part, so rdft keeps the real bin n/2 in a[1]; here it moves to its own
  // place.
  X[n] = a[1];
  X[n + 1] = 0.0;
  for (int k = 1; k < n / 2; ++k) {
    X[2 * k] = a[2 * k];
    X[2 * k + 1] = -a[2 * k + 1];
  }
}

void pyxo_ifft(pyxo_fft_handle* h, const double* X, double* y) {
  const int n = h->n;
  y[0] = X[0];
  y[1] = X[n];
  for (int k = 1; k < n / 2; ++k) {
    y[2 * k] = X[2 * k];
    y[2 * k + 1] = -X[2 * k + 1];
  }
  rdft(n, -1, y, h->ip, h->w);
  // The kernel's inverse returns n/2 times the signal, hence 2/n and not 1/n.
  const double scale = 2.0 / n;
  for (int j = 0; j < n; ++j) y[j] *= scale;
}

pyxo_kft_handle* pyxo_kft_open(int n) {
  if (n < 1) return nullptr;
  auto* h = Zeroed<pyxo_kft_handle>(1);
  if (!h) return nullptr;
  h->work = Zeroed<double>(n);
  // When work is null the init is skipped, and the close call then hands kiss_drft_clear a handle
  // of zeros.
  if (!h->work || kiss_drft_init(h, n) != 0) {
    pyxo_kft_close(h);
    return nullptr;
  }
  return h;
}

void pyxo_kft_close(pyxo_kft_handle* h) {
  if (!h) return;
  kiss_drft_clear(h);
  std::free(h->work);
  std::free(h);
}

void pyxo_kft(pyxo_kft_handle* h, const double* x, double* X) {
  const int n = h->n;
  double* b = h->work;
  std::memcpy(b, x, sizeof(double) * n);
  kiss_drft_forward(h, b);
  X[0] = b[0];
  X[1] = 0.0;
  // Counts the bins that have an imaginary part: n = 5 and n = 6 both give 2, and for n = 6 the
  // real bin 3 is left in b[5].
  const int pairs = (n - 1) / 2;
  for (int k = 1; k <= pairs; ++k) {
    X[2 * k] = b[2 * k - 1];
    X[2 * k + 1] = b[2 * k];
  }
  if (n % 2 == 0) {
    X[n] = b[n - 1];
    X[n + 1] = 0.0;
  }
}

void pyxo_ikft(pyxo_kft_handle* h, const double* X, double* y) {
  const int n = h->n;
  const double s = KftScale(n);
  y[0] = s * X[0];
  const int pairs = (n - 1) / 2;
  for (int k = 1; k <= pairs; ++k) {
    y[2 * k - 1] = s * X[2 * k];
    y[2 * k] = s * X[2 * k + 1];
  }
  if (n % 2 == 0) y[n - 1] = s * X[n];
  kiss_drft_backward(h, y);
}

void pyxo_kft2(pyxo_kft_handle* h, const double* x, double* y) {
  if (y != x) std::memmove(y, x, sizeof(double) * h->n);
  kiss_drft_forward(h, y);
}

void pyxo_ikft2(pyxo_kft_handle* h, const double* x, double* y) {
  const double s = KftScale(h->n);
  for (int j = 0; j < h->n; ++j) y[j] = s * x[j];
  kiss_drft_backward(h, y);
}

pyxo_cdft_handle* pyxo_cdft_open(int n) {
  if (!PowerOfTwo(n)) return nullptr;
  auto* h = Zeroed<pyxo_cdft_handle>(1);
  if (!h) return nullptr;
  h->n = n;
  h->ip = Zeroed<int32_t>(WorkAreaInts(n));
  // One point needs no table, but a zero-byte calloc may return null and would pass for a failure
  // here, so at least one entry is requested.
  h->w = Zeroed<double>(n / 2 > 0 ? n / 2 : 1);
  if (!h->ip || !h->w) {
    pyxo_cdft_close(h);
    return nullptr;
  }
  return h;
}

void pyxo_cdft_close(pyxo_cdft_handle* h) {
  if (!h) return;
  std::free(h->ip);
  std::free(h->w);
  std::free(h);
}

void pyxo_cdft_fft(pyxo_cdft_handle* h, double* z) {
  const int n = h->n;
  cdft(2 * n, 1, z, h->ip, h->w);
  for (int j = 0; j < n; ++j) z[2 * j + 1] = -z[2 * j + 1];
}

void pyxo_cdft_ifft(pyxo_cdft_handle* h, double* z) {
  const int n = h->n;
  // Undoes the closing conjugation of pyxo_cdft_fft, so it has to precede the negative-exponent
  // pass, which then yields n times the original points.
  for (int j = 0; j < n; ++j) z[2 * j + 1] = -z[2 * j + 1];
  cdft(2 * n, -1, z, h->ip, h->w);
  const double scale = 1.0 / n;
  for (int j = 0; j < 2 * n; ++j) z[j] *= scale;
}

}  // extern "C"
