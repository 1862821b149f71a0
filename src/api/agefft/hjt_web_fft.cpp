#include "api/agefft/hjt_web_fft.h"

#include "dsp/fft/web_fft.h"

// The speech DSP library carries the same single-precision package; these are its entry points
// under the age model's names.
extern "C" {

void HJT_KYZ_web_rdft_init(int n, int* ip, float* w) { KYZ_web_rdft_init(n, ip, w); }
void HJT_KYZ_web_rdft(int n, int isgn, float* a, int* ip, float* w) { KYZ_web_rdft(n, isgn, a, ip, w); }
void HJT_KYZ_web_cdft(int n, int isgn, float* a, int* ip, float* w) { KYZ_web_cdft(n, isgn, a, ip, w); }
void HJT_KYZ_web_makewt(int nw, int* ip, float* w) { web_makewt(nw, ip, w); }
void HJT_KYZ_web_bitrv2(int n, int* ip, float* a) { web_bitrv2(n, ip, a); }
void HJT_KYZ_web_cftfsub(int n, float* a, float* w) { web_cftfsub(n, a, w); }
void HJT_KYZ_web_cftbsub(int n, float* a, float* w) { web_cftbsub(n, a, w); }
void HJT_KYZ_web_cft1st(int n, float* a, float* w) { web_cft1st(n, a, w); }
void HJT_KYZ_web_cftmdl(int n, int l, float* a, float* w) { web_cftmdl(n, l, a, w); }

}  // extern "C"
