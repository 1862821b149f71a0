/*
 * Computes several GF(2^8) dot products over blocks of bytes, with table lookups in place of
 * multiplications. RSGfMakeTable prepares one table pair per coefficient, and RSGfDotProd passes
 * the tables to the scalar, SSSE3 or AVX2 routine chosen by a process-wide setting. The vector
 * routines take up to four outputs at a time, so RunGroups cuts larger jobs into groups. The
 * choice is resolved on first use unless RSGfSetKernel made it earlier.
 */
#include "packet/fec/rs_gf_kernel.h"

#include <immintrin.h>

#include <atomic>
#include <cstring>

namespace PX {

namespace {

constexpr int kGroup = 4;  // outputs accumulated together, so each source vector is loaded once per group

// Relaxed access is enough: the word guards no other data, and threads that resolve AUTO at the
// same time store the same answer.
std::atomic<int> g_kernel{RS_KERNEL_AUTO};

void DotProdScalar(int len, int nsrc, int nout, const RSGfTable* tables, const uint8_t* const* src,
                   uint8_t* const* dst) {
  for (int o = 0; o < nout; ++o) {
    const RSGfTable* row = tables + o * nsrc;
    uint8_t* out = dst[o];
    for (int b = 0; b < len; ++b) {
      uint8_t acc = 0;
      for (int j = 0; j < nsrc; ++j) {
        const uint8_t x = src[j][b];
        // A byte is the XOR of its two nibble parts, so its product is the XOR of two lookups:
        // 0xA7 uses lo[7] and hi[10].
        acc ^= row[j].lo[x & 15] ^ row[j].hi[x >> 4];
      }
      out[b] = acc;
    }
  }
}

// kOut is a template argument so that the accumulators form a fixed-size array and the loops over
// outputs have a constant count.
template <int kOut>
__attribute__((target("ssse3"))) void GroupSsse3(int len, int nsrc, const RSGfTable* tables,
                                                 const uint8_t* const* src, uint8_t* const* dst) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  for (int pos = 0; pos < len; pos += 16) {
    __m128i acc[kOut];
    for (int o = 0; o < kOut; ++o) acc[o] = _mm_setzero_si128();
    for (int j = 0; j < nsrc; ++j) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + pos));
      const __m128i lo = _mm_and_si128(x, mask);
      // The shift works on 64-bit lanes and pulls in bits of the neighbouring byte; the mask
      // removes them. It also keeps bit 7 of each index clear, which would make the shuffle return
      // 0.
      const __m128i hi = _mm_and_si128(_mm_srli_epi64(x, 4), mask);
      for (int o = 0; o < kOut; ++o) {
        const RSGfTable& t = tables[o * nsrc + j];
        const __m128i tl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.lo));
        const __m128i th = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.hi));
        acc[o] = _mm_xor_si128(acc[o], _mm_xor_si128(_mm_shuffle_epi8(tl, lo), _mm_shuffle_epi8(th, hi)));
      }
    }
    const int n = len - pos;
    for (int o = 0; o < kOut; ++o) {
      if (n >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[o] + pos), acc[o]);
      } else {
        // The last step may be partial: with len 20, the pass at 16 loads source bytes 16 to 31
        // but copies only 4 to the output, so bytes beyond len stay untouched.
        alignas(16) uint8_t tail[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(tail), acc[o]);
        memcpy(dst[o] + pos, tail, static_cast<size_t>(n));
      }
    }
  }
}

template <int kOut>
__attribute__((target("avx2"))) void GroupAvx2(int len, int nsrc, const RSGfTable* tables,
                                               const uint8_t* const* src, uint8_t* const* dst) {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  for (int pos = 0; pos < len; pos += 32) {
    __m256i acc[kOut];
    for (int o = 0; o < kOut; ++o) acc[o] = _mm256_setzero_si256();
    for (int j = 0; j < nsrc; ++j) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[j] + pos));
      const __m256i lo = _mm256_and_si256(x, mask);
      const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(x, 4), mask);
      for (int o = 0; o < kOut; ++o) {
        const RSGfTable& t = tables[o * nsrc + j];
        // The 256-bit shuffle looks up within each 128-bit half separately, so both halves need
        // their own copy of the 16-entry table.
        const __m256i tl =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.lo)));
        const __m256i th =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.hi)));
        acc[o] = _mm256_xor_si256(acc[o],
                                  _mm256_xor_si256(_mm256_shuffle_epi8(tl, lo), _mm256_shuffle_epi8(th, hi)));
      }
    }
    const int n = len - pos;
    for (int o = 0; o < kOut; ++o) {
      if (n >= 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[o] + pos), acc[o]);
      } else {
        alignas(32) uint8_t tail[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(tail), acc[o]);
        memcpy(dst[o] + pos, tail, static_cast<size_t>(n));
      }
    }
  }
}

typedef void (*GroupFn)(int, int, const RSGfTable*, const uint8_t* const*, uint8_t* const*);

// Splits the outputs into groups of four and a remainder: 10 outputs run as 4, 4 and 2. Tables
// advance by nsrc per output, so the group starting at output 4 with 10 sources begins at table
// 40.
void RunGroups(const GroupFn (&fns)[kGroup], int len, int nsrc, int nout, const RSGfTable* tables,
               const uint8_t* const* src, uint8_t* const* dst) {
  for (int o = 0; o < nout; o += kGroup) {
    const int k = nout - o < kGroup ? nout - o : kGroup;
    fns[k - 1](len, nsrc, tables + o * nsrc, src, dst + o);
  }
}

const GroupFn kSsse3[kGroup] = {GroupSsse3<1>, GroupSsse3<2>, GroupSsse3<3>, GroupSsse3<4>};
const GroupFn kAvx2[kGroup] = {GroupAvx2<1>, GroupAvx2<2>, GroupAvx2<3>, GroupAvx2<4>};

int Best() {
  if (__builtin_cpu_supports("avx2")) return RS_KERNEL_AVX2;
  if (__builtin_cpu_supports("ssse3")) return RS_KERNEL_SSSE3;
  return RS_KERNEL_SCALAR;
}

int Current() {
  int k = g_kernel.load(std::memory_order_relaxed);
  // Best never answers AUTO, so the processor is probed here only until a choice is stored.
  if (k == RS_KERNEL_AUTO) {
    k = Best();
    g_kernel.store(k, std::memory_order_relaxed);
  }
  return k;
}

}  // namespace

void RSGfMakeTable(uint8_t c, RSGfTable* t) {
  // The products of the four bit positions of each nibble, then every nibble as a sum of them.
  uint8_t bit[8];
  bit[0] = c;
  for (int i = 1; i < 8; ++i) bit[i] = RSGfDouble(bit[i - 1]);
  t->lo[0] = 0;
  t->hi[0] = 0;
  for (int x = 1; x < 16; ++x) {
    // Clearing the lowest set bit leaves a smaller index whose entry is already filled. For x = 6,
    // low is 2 and b is 1, so lo[6] = lo[4] ^ bit[1], that is 4c + 2c.
    const int low = x & -x;  // the lowest set bit
    const int b = __builtin_ctz(static_cast<unsigned>(x));
    t->lo[x] = static_cast<uint8_t>(t->lo[x ^ low] ^ bit[b]);
    t->hi[x] = static_cast<uint8_t>(t->hi[x ^ low] ^ bit[b + 4]);
  }
}

void RSGfDotProd(int len, int nsrc, int nout, const RSGfTable* tables, const uint8_t* const* src,
                 uint8_t* const* dst) {
  if (len <= 0 || nout <= 0) return;
  // A sum over no sources is zero, so the outputs are cleared rather than left as they were.
  if (nsrc <= 0) {
    for (int o = 0; o < nout; ++o) memset(dst[o], 0, static_cast<size_t>(len));
    return;
  }
  switch (Current()) {
    case RS_KERNEL_AVX2:
      RunGroups(kAvx2, len, nsrc, nout, tables, src, dst);
      break;
    case RS_KERNEL_SSSE3:
      RunGroups(kSsse3, len, nsrc, nout, tables, src, dst);
      break;
    default:
      DotProdScalar(len, nsrc, nout, tables, src, dst);
      break;
  }
}

bool RSGfKernelSupported(int kernel) {
  switch (kernel) {
    case RS_KERNEL_AUTO:
    case RS_KERNEL_SCALAR:
      return true;
    case RS_KERNEL_SSSE3:
      return __builtin_cpu_supports("ssse3");
    case RS_KERNEL_AVX2:
      return __builtin_cpu_supports("avx2");
    default:
      return false;
  }
}

int RSGfSetKernel(int kernel) {
  // AUTO is replaced by a concrete kernel before the store, so a later call does not have to
  // resolve it.
  g_kernel.store(RSGfKernelSupported(kernel) && kernel != RS_KERNEL_AUTO ? kernel : Best(),
                 std::memory_order_relaxed);
  return Current();
}

int RSGfGetKernel() { return Current(); }

}  // namespace PX
