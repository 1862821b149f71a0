// filter_design.h: coefficient design: bilinear transform, Chebyshev type II low-pass as second-order
// sections, conversion of exported section tables, frequency response, all-pass and peaking sections,
// prewarping, and the A and C weighting filters.
// Polynomials are in ascending powers (analog: s^k, digital: z^-k); digital denominators start with 1;
// a cascade of sections is two arrays of 3 values per section. The bilinear transform substitutes
// s = (1 - z^-1)/(1 + z^-1), so analog frequencies are prewarped as tan(pi f / fs).
// Threads: stateless; run at configuration time (the bilinear transform allocates a scratch matrix).
#pragma once

extern "C" {

// order+1 analog coefficients each into order+1 digital ones (az[0] = 1); nothing is written for a
// negative order or when the scratch cannot be allocated.
void KYZ_bilinear(const float* bs, const float* as, float* bz, float* az, int order);
void KYZ_bilinear_d(const double* bs, const double* as, double* bz, double* az, int order);
// ceil(order/2) sections of a Chebyshev type II low-pass (normalised frequencies, minimum stopband
// attenuation in dB; the response depends on fStop only). Orders below 2 write nothing.
void KYZ_ChebyII_Lowpassc(int order, float* b, float* a, float fPass, float fStop, float attenuationDb);
// A table of interleaved gain and coefficient rows (section i at values 6i..6i+5, output gain at 6n)
// into plain sections. Returns b; a section count below 1 writes nothing.
float* KYZ_SecOrSecMatlab(float* b, float* a, const float* numTable, const float* denTable, int sections);
// Response of b[0..nb] / (1 + a[1..na]) at normalised frequency f (limited to 0.5). mode 1: magnitude and
// phase; mode 2: magnitude in dB and phase; other modes: real and imaginary parts.
void KYZ_Hejw(const float* b, const float* a, int nb, int na, float* out1, float* out2, int mode, float f);
void KYZ_Hejwd(const double* b, const double* a, int nb, int na, double* out1, double* out2, int mode,
               double f);
float KYZ_Aejw_dB(const float* b, const float* a, int nb, int na, float f);
double KYZ_Aejw_dBd(const double* b, const double* a, int nb, int na, double f);
// First-order all-pass b = {-c, 1}, a = {1, -c}.
void KYZ_FDAapfilter1(float* b, float* a, float c);
// Second-order all-pass with pole radius r and angle theta.
void KYZ_FDAapfilter2(float* b, float* a, float r, float theta);
// Second-order peaking section (w0 and bandwidth in radians per sample, gains linear). A section whose
// gains leave no bandwidth ratio (gain equal to bandGain, or a negative ratio) uses a ratio of 1, which
// keeps gain = refGain the identity.
void KYZ_FDAbandEQfilter_A2D(float* b, float* a, float w0, float gain, float bandwidth, float bandGain,
                             float refGain);
void KYZ_FDAbandEQfilter_A2D_d(double* b, double* a, double w0, double gain, double bandwidth,
                               double bandGain, double refGain);
// tan(pi f / fs).
float KYZ_omiga(float f, float fs);
double KYZ_omiga_d(double f, double fs);
// C weighting for fs: 5 coefficients each, *nb = *na = 5.
void KYZ_Cfilter_base(float* b, float* a, unsigned* nb, unsigned* na, float fs);
void KYZ_Cfilter_base_d(double* b, double* a, unsigned* nb, unsigned* na, double fs);
// A weighting for fs: 7 coefficients each, *nb = *na = 7.
void KYZ_Afilter_base(float* b, float* a, unsigned* nb, unsigned* na, float fs);
void KYZ_Afilter_base_d(double* b, double* a, unsigned* nb, unsigned* na, double fs);

}  // extern "C"
