// channel_matrix.h: the channel matrix of 16-bit interleaved PCM: mono to stereo (each sample to
// both channels) and stereo to mono ((left + right) / 2, truncated toward zero). The converter and
// the conversion node embed a context each.
// Threads: a context belongs to one user at a time; the functions keep nothing of their own.
#pragma once

#include <cstdint>

extern "C" {

// Validity marks of the conversion contexts.
constexpr uint32_t kPcmContextValid = 0x12345678u;
constexpr uint32_t kPcmContextReleased = 0xDEADBEEFu;

struct chmtx_context_t;
// Converts inBytes of input; the bytes written.
typedef int (*chmtx_process_fn)(chmtx_context_t* ctx, const void* in, void* out, int inBytes);
// to-source-size: input bytes that fill n output bytes; to-destination-size: output bytes for n input bytes.
typedef int (*chmtx_size_fn)(chmtx_context_t* ctx, int n);

struct chmtx_context_t {
  uint32_t mark;  // kPcmContextValid while initialised, kPcmContextReleased after release
  int32_t inChannels;
  int32_t outChannels;
  int32_t inBits;
  int32_t outBits;
  chmtx_process_fn process;
  chmtx_size_fn toSrcSize;
  chmtx_size_fn toDstSize;
};

// -1 for a null context. Marks it valid and stores the four values; (1, 2, 16, 16) and
// (2, 1, 16, 16) install their operations and answer 0, any other combination answers -1 and
// leaves the context without operations.
int chmtx_init(chmtx_context_t* ctx, int inChannels, int outChannels, int inBits, int outBits);
// -1 unless valid; marks it released (without operations); 0.
int chmtx_uninit(chmtx_context_t* ctx);
// -1 for a null, unset or released context or one without operations (and for a null block
// with bytes to convert); else the operation's answer.
int chmtx_process(chmtx_context_t* ctx, const void* in, void* out, int inBytes);
int chmtx_src_size(chmtx_context_t* ctx, int outBytes);
int chmtx_dst_size(chmtx_context_t* ctx, int inBytes);

// The two operations: (inBytes / 2) x 4 and (inBytes / 4) x 2 bytes written.
int dmix_1ch_to_2ch_16bits_c(chmtx_context_t* ctx, const void* in, void* out, int inBytes);
int dmix_2ch_to_1ch_16bits_c(chmtx_context_t* ctx, const void* in, void* out, int inBytes);

}  // extern "C"
