// rs_gf_kernel.h: the bulk arithmetic of the Reed-Solomon code: many outputs, each the sum over a
// few source blocks of a coefficient times the block, in GF(2^8) under 0x11D. A product by a fixed
// coefficient is linear over GF(2), so it splits into two 16-entry tables (the products of the low
// and of the high nibble), which vector byte shuffles look up 16 or 32 bytes at a time.
// The engine's own log/antilog arithmetic (rs_engine.h) stays the reference; the tests hold every
// kernel to it.
// Threads: plain functions; the kernel choice is a process-wide word, set while nothing codes.
#pragma once

#include <cstdint>

namespace PX {

// The products of one coefficient: lo[x] = c * x, hi[x] = c * (x << 4), x = 0..15.
struct RSGfTable {
  uint8_t lo[16];
  uint8_t hi[16];
};

enum ERSKernel : int {
  RS_KERNEL_AUTO = 0,  // the best the processor offers
  RS_KERNEL_SCALAR = 1,
  RS_KERNEL_SSSE3 = 2,
  RS_KERNEL_AVX2 = 3,
};

// The multiply-by-2 step of the field (the doubling the log tables are built with).
inline uint8_t RSGfDouble(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1D : 0x00)); }

void RSGfMakeTable(uint8_t coefficient, RSGfTable* table);

// dst[o][b] = XOR over j < nsrc of coefficient(o, j) * src[j][b], for b < len, where table
// o * nsrc + j holds coefficient(o, j). Only the first len bytes of each output are written, but
// every source is read up to len rounded up to 32 bytes, which must lie inside its block (the
// coding blocks are 1024 bytes). At most 10 sources and 21 outputs; len 0 to 1024.
void RSGfDotProd(int len, int nsrc, int nout, const RSGfTable* tables, const uint8_t* const* src,
                 uint8_t* const* dst);

// Picks the kernel (AUTO, or one the processor cannot run, falls back to the best it can); answers
// the kernel in use.
int RSGfSetKernel(int kernel);
int RSGfGetKernel();
// Whether the processor runs that kernel.
bool RSGfKernelSupported(int kernel);

}  // namespace PX
