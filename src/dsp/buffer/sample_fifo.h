// sample_fifo.h: a 16-bit sample FIFO of 105600 samples, used either as a linear queue (shifted on
// every take) or as a ring, and a 32-bit FIFO of 1024 values with the same two uses.
// Ring use: read is the position of the last sample taken, write that of the last sample put; the queue
// holds read+1 .. write (modulo the capacity), is empty when read = write and holds at most
// capacity - 1 samples. Positions outside the storage are taken modulo the capacity.
// Threads: no locks; one producer and one consumer must not use a FIFO concurrently.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kBufSamples = 105600;
constexpr int kBuf32Values = 1024;

struct KYZ_Buf_memory {
  int16_t data[kBufSamples];
  int32_t count;  // linear use: samples queued at data[0 .. count)
  int32_t read;   // ring use
  int32_t write;  // ring use
};
static_assert(sizeof(KYZ_Buf_memory) == 211212, "record layout is part of the interface");

struct KYZ_Buf_32uint_memory {
  uint32_t data[kBuf32Values];
  int32_t count;
  int32_t read;
  int32_t write;
};
static_assert(sizeof(KYZ_Buf_32uint_memory) == 4108, "record layout is part of the interface");

// Linear use.
void KYZ_BufresetAPI(KYZ_Buf_memory* buf);  // zeroes the storage; count and positions stay
void KYZ_putinAPI(KYZ_Buf_memory* buf, const int16_t* in, int n);  // the part that does not fit is dropped
void KYZ_putin_iNormalizeAPI(KYZ_Buf_memory* buf, const float* in, int n);  // x * 32768, saturated
int KYZ_putoutAPI(KYZ_Buf_memory* buf, int16_t* out, int n);                // returns the zero-filled count
void KYZ_putoutAPI_onlymove(KYZ_Buf_memory* buf, int n);
int KYZ_putoutAPI_ForReframe(KYZ_Buf_memory* buf, int16_t* out, int n);    // 1 taken, 0 not (out untouched)
int KYZ_putoutAPI_ForReframe_0(KYZ_Buf_memory* buf, int16_t* out, int n);  // 1 taken, 0 zeros (nothing taken)
int KYZ_BufDelayRun_API(KYZ_Buf_memory* buf, const int16_t* in, int n, int16_t* out);

// Ring use.
void KYZ_putinAPI_loop(KYZ_Buf_memory* buf, const int16_t* in, int n);
void KYZ_putinAPI_loop_onlychannelLin(KYZ_Buf_memory* buf, const int16_t* in, int n);  // in[0], in[2], ...
void KYZ_putin_iNormalizeAPI_loop(KYZ_Buf_memory* buf, const float* in, int n);
int KYZ_putoutAPI_loop(KYZ_Buf_memory* buf, int16_t* out, int n);
void KYZ_putoutAPI_onlymove_loop(KYZ_Buf_memory* buf, int n);
int KYZ_putoutAPI_ForReframe_loop(KYZ_Buf_memory* buf, int16_t* out, int n);
int KYZ_putoutAPI_ForReframe_0_loop(KYZ_Buf_memory* buf, int16_t* out, int n);
int KYZ_BufDelayRun_API_loop(KYZ_Buf_memory* buf, const int16_t* in, int n, int16_t* out);
int KYZ_queuehave_API(const KYZ_Buf_memory* buf);
// Moves the queued samples and both positions by k (towards higher positions for k > 0). 0, or -1 when
// queued + |k| >= 105599.
int KYZ_fastmoveAPI_loop(KYZ_Buf_memory* buf, int k);
// Puts k samples of -440 in front of the queue / of -40 after it. 0, or -1 as above (or k < 0).
int KYZ_insert0frontAPI_loop(KYZ_Buf_memory* buf, int k);
int KYZ_insert0behindAPI_loop(KYZ_Buf_memory* buf, int k);
// dst takes src's positions and queued samples.
int KYZ_copyAPI_loop(KYZ_Buf_memory* dst, const KYZ_Buf_memory* src);

// 32-bit FIFO.
void KYZ_Buf_32uint_resetAPI(KYZ_Buf_32uint_memory* buf);
void KYZ_putin_32uint_API(KYZ_Buf_32uint_memory* buf, const uint32_t* in, int n);
void KYZ_putin_32uint_API_loop(KYZ_Buf_32uint_memory* buf, const uint32_t* in, int n);
void KYZ_putout_32uint_API_nottooutput(KYZ_Buf_32uint_memory* buf, int n);
void KYZ_putout_32uint_API_nottooutput_loop(KYZ_Buf_32uint_memory* buf, int n);

}  // extern "C"
