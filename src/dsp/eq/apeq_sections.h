// apeq_sections.h: float equaliser sections built on all-pass lattices: first- and second-order
// all-pass filters, the peaking band (Regalia-Mitra), the first-order shelf (Zolzer) and the
// crossover biquad (Butterworth low/high-pass, band-pass, band-stop).
// Block forms named ...FbProc take separate input and output (which may be the same buffer),
// ...FbSioProc work in place.
// Threads: a section belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

struct AplfFor_memory {
  float c;
  float s;
};

struct AplfSor_memory {
  float d;  // -cos(w0)
  float s1;
  float c;  // bandwidth coefficient
  float s2;
};

struct ApeqPeak_memory {
  AplfSor_memory ap;
  float K;  // (G - 1) / 2
};

struct ApeqShelf_memory {
  float c;
  float s;
  float G;
  int32_t type;  // 1 low shelf, -1 high shelf
};

// Output history is stored negated.
struct ApeqFrediv_memory {
  float b0, b1, b2, a1, a2;
  float x1, x2, ny1, ny2;
};

struct ApeqPeakParam {
  float bandwidth;  // Hz
  float centre;     // Hz
  float gain;       // linear
  float fs;         // Hz
};

struct ApeqShelfParam {
  float frequency;  // Hz
  float gain;       // linear
  float fs;         // Hz
  int32_t type;     // 1 low shelf (gain at DC), -1 high shelf (gain at Nyquist)
};

struct ApeqFredivParam {
  int32_t type;     // 1 high-pass, 2 band-pass, 3 band-stop, any other low-pass
  float frequency;  // Hz (low- and high-pass)
  float fs;         // Hz
  float upper;      // band edges, Hz (band-pass and band-stop)
  float lower;
};

// A1 = (c + z^-1) / (1 + c z^-1).
float AplfForProc(AplfFor_memory* state, float x);
void AplfForFbProc(const float* in, float* out, int n, AplfFor_memory* state);
// A2 = (c + d(1+c) z^-1 + z^-2) / (1 + d(1+c) z^-1 + c z^-2).
float AplfSorProc(AplfSor_memory* state, float x);
void AplfSorFbProc(const float* in, float* out, int n, AplfSor_memory* state);

// Neutral band at fs/8 with bandwidth fs/16.
void ApeqPeakInit(ApeqPeak_memory* state);
// Designs the band and clears its state.
void ApeqPeakSet(ApeqPeak_memory* state, const ApeqPeakParam* p);
float ApeqPeakProc(ApeqPeak_memory* state, float x);
void ApeqPeakFbProc(const float* in, float* out, int n, ApeqPeak_memory* state);
void ApeqPeakFbSioProc(float* buf, int n, ApeqPeak_memory* state);

// Initial value: a low shelf with c = 1/3 and gain 0.5.
void ApeqShelfInit(ApeqShelf_memory* state);
void ApeqShelfSet(ApeqShelf_memory* state, const ApeqShelfParam* p);
float ApeqShelfProc(ApeqShelf_memory* state, float x);
void ApeqShelfFbProc(const float* in, float* out, int n, ApeqShelf_memory* state);
void ApeqShelfFbSioProc(float* buf, int n, ApeqShelf_memory* state);

// The Butterworth low-pass at fs/4, history cleared.
void ApeqFredivInit(ApeqFrediv_memory* state);
void ApeqFredivSet(ApeqFrediv_memory* state, const ApeqFredivParam* p);
float ApeqFredivProc(ApeqFrediv_memory* state, float x);
void ApeqFredivFbProc(const float* in, float* out, int n, ApeqFrediv_memory* state);
void ApeqFredivFbSioProc(float* buf, int n, ApeqFrediv_memory* state);

// 10^(dB/20).
float ApeqDb2Lin(float dB);

}  // extern "C"
