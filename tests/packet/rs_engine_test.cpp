// The Reed-Solomon coding engine: its field against ISA-L's, its parity against ISA-L's encoder fed
// the same Cauchy rows, every vector kernel against the engine's own log-table arithmetic, and
// recovery of every loss pattern of every group shape.
#include <gtest/gtest.h>
#include <isa-l/erasure_code.h>

#include <cstring>
#include <random>
#include <vector>

#include "packet/fec/rs_decoder.h"
#include "packet/fec/rs_encoder.h"
#include "packet/fec/rs_gf_kernel.h"
#include "support/engine_log_capture.h"

namespace {

using PX::kRSBlockBytes;

// Tests that need random data add their own small number to this seed, so each has its own fixed
// sequence and a failure can be repeated.
constexpr uint32_t kSeed = 0x5EC40u;

// Blocks of 1024 bytes, as the engine takes them.
struct Blocks {
  // The blocks start as zeros, and the tests rely on it when they check that bytes beyond the
  // group length stay 0.
  explicit Blocks(int count) : bytes(static_cast<size_t>(count) * kRSBlockBytes, 0) {}
  // The blocks lie one behind another at a fixed stride, so the address of block 0 stands for the
  // whole group when it is passed to the engine.
  uint8_t* operator[](int i) { return bytes.data() + static_cast<size_t>(i) * kRSBlockBytes; }
  std::vector<uint8_t> bytes;
};

// One draw is used per byte, so changing n in one call shifts all values drawn after it from the
// same generator.
void Fill(std::mt19937& rng, uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

TEST(RSEngine, FieldTablesAreThePowersOfTwoUnder0x11D) {
  PX::CRSEngine e;
  e.vSetupTables();
  // The start of the powers of 2 modulo x^8 + x^4 + x^3 + x^2 + 1.
  const uint32_t powers[] = {1,   2,   4,   8,   16, 32, 64, 128, 29, 58,
                             116, 232, 205, 135, 19, 38, 76, 152, 45, 90};
  for (size_t k = 0; k < sizeof powers / sizeof powers[0]; ++k)
    EXPECT_EQ(powers[k], e.GetAntiLog(static_cast<int>(k)));
  EXPECT_EQ(142u, e.GetAntiLog(254)) << "2^254 is the inverse of 2";
  // The 255 powers must hit each nonzero byte exactly once; only then can the log table be the
  // inverse of this one.
  std::vector<bool> seen(256, false);
  for (int k = 0; k < 255; ++k) {
    const uint32_t x = e.GetAntiLog(k);
    ASSERT_TRUE(x >= 1 && x <= 255 && !seen[x]) << k;
    seen[x] = true;
    EXPECT_EQ(static_cast<uint32_t>(k), e.GetLog(static_cast<int>(x)));
  }
  // Zero has no logarithm, and the table holds 0 for it, the same as for 1. Arithmetic on logs
  // therefore has to deal with zero operands before it looks them up.
  EXPECT_EQ(0u, e.GetLog(0));
}

TEST(RSEngine, ProductAndQuotientMatchIsalFieldAndZeroGivesZero) {
  PX::CRSEngine e;
  e.vSetupTables();
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(gf_mul(static_cast<uint8_t>(a), static_cast<uint8_t>(b)), e.lMult(a, b)) << a << " " << b;
      // Division by 0 is settled before gf_inv is called, because 0 has no inverse in the field;
      // the engine defines that quotient as 0.
      const int q = b ? gf_mul(static_cast<uint8_t>(a), gf_inv(static_cast<uint8_t>(b))) : 0;
      ASSERT_EQ(q, e.lDiv(a, b)) << a << " / " << b;
    }
  }
  EXPECT_EQ(0, e.lMult(77, 0));
  EXPECT_EQ(0, e.lMult(0, 77));
  EXPECT_EQ(0, e.lDiv(77, 0)) << "a quotient by 0 is 0, not an error";
}

TEST(RSEngine, CauchyRowsHoldInverseOfRowXorMPlusColumn) {
  PX::CRSEngine e;
  e.vInitialCauchyMatrix(4, 3);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < PX::kRSMaxN; ++c) EXPECT_EQ(r == c ? 1 : 0, e.GetMatrixRow(r)[c]);
  }
  // Parity rows start at row 10 whatever the number of data blocks. Row index i is below M and M +
  // j is not, so their xor is never 0 and always has an inverse; for i = 2, j = 0 it is 2 ^ 3 = 1.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(gf_inv(static_cast<uint8_t>(i ^ (3 + j))), e.GetMatrixRow(10 + i)[j]) << i << "," << j;
  }
}

// With N = M = 1 the single coefficient is the inverse of 0 ^ (1 + 0) = 1, that is 1, so the
// parity is a plain copy.
TEST(RSEncoder, OneDataOneParityGivesParityEqualToData) {
  PX::CRSEncoder enc;
  std::mt19937 rng(kSeed);
  Blocks data(1), parity(1);
  Fill(rng, data[0], 777);
  ASSERT_EQ(0, enc.enRSEncodeProcess(data[0], parity[0], 1, 1, 777));
  EXPECT_EQ(0, memcmp(data[0], parity[0], 777));
}

TEST(RSEncoder, ParityIsByteForByteIsalsOverTheSameCauchyRows) {
  std::mt19937 rng(kSeed + 1);
  for (int n = 1; n <= 10; ++n) {
    // N + M has to stay below 20, which leaves out just the shape 10 + 10.
    for (int m = 1; m <= 10 && n + m < 20; ++m) {
      PX::CRSEncoder enc;
      const int len = 1 + static_cast<int>(rng() % PX::kRSMaxGroupLen);
      Blocks data(n), ours(m), theirs(m);
      // The data blocks are filled to their full 1024 bytes, beyond len as well. If the encoder
      // read and wrote too far, the parity behind len would not stay zero.
      for (int j = 0; j < n; ++j) Fill(rng, data[j], kRSBlockBytes);
      ASSERT_EQ(0, enc.enRSEncodeProcess(data[0], ours[0], n, m, len));
      std::vector<uint8_t> rows(static_cast<size_t>(m * n));
      // The rows are read after encoding because that call set up the matrix for this N and M.
      // ISA-L wants the coefficients packed n to a row, so each engine row is cut to its first n
      // entries.
      for (int i = 0; i < m; ++i)
        memcpy(&rows[static_cast<size_t>(i * n)], enc.GetMatrixRow(10 + i), static_cast<size_t>(n));
      // ISA-L expands each coefficient into 32 bytes of lookup tables.
      std::vector<uint8_t> tables(static_cast<size_t>(32 * n * m));
      ec_init_tables(n, m, rows.data(), tables.data());
      std::vector<uint8_t*> in, out;
      for (int j = 0; j < n; ++j) in.push_back(data[j]);
      for (int i = 0; i < m; ++i) out.push_back(theirs[i]);
      ec_encode_data(len, n, m, tables.data(), in.data(), out.data());
      for (int i = 0; i < m; ++i) {
        ASSERT_EQ(0, memcmp(ours[i], theirs[i], static_cast<size_t>(len)))
            << "N " << n << " M " << m << " L " << len;
        for (int b = len; b < kRSBlockBytes; ++b)
          ASSERT_EQ(0, ours[i][b]) << "bytes beyond L stay as they were";
      }
    }
  }
}

TEST(RSEncoder, OutOfRangeArgumentsAnswer0x800FAndWriteNothing) {
  kyz_test::EngineLogCapture quiet;
  PX::CRSEncoder enc;
  Blocks data(11), parity(11);
  memset(parity.bytes.data(), 0xA5, parity.bytes.size());
  // Each case breaks one rule: too many data blocks, too many parity blocks, a length above the
  // block size, a null pointer, a negative count. The 0xA5 fill shows that the refusal comes
  // before the first write.
  const struct {
    int n, m, len;
    bool nullData;
  } cases[] = {
      {11, 1, 100, false}, {4, 11, 100, false}, {4, 2, 1025, false}, {4, 2, 100, true}, {-1, 2, 100, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(0x800F, enc.enRSEncodeProcess(c.nullData ? nullptr : data[0], parity[0], c.n, c.m, c.len))
        << c.n;
  }
  EXPECT_EQ(0x800F, enc.enRSEncodeProcess(data[0], nullptr, 4, 2, 100));
  for (uint8_t b : parity.bytes) ASSERT_EQ(0xA5, b);
}

TEST(RSKernel, EveryKernelMatchesTheLogTableArithmetic) {
  PX::CRSEngine e;
  e.vSetupTables();
  std::mt19937 rng(kSeed + 2);
  // The chosen kernel is shared by the whole process, so it is remembered here and put back at the
  // end for the tests that run later.
  const int before = PX::RSGfGetKernel();
  for (int kernel : {PX::RS_KERNEL_SCALAR, PX::RS_KERNEL_SSSE3, PX::RS_KERNEL_AVX2}) {
    // A kernel that this processor cannot run is skipped, so a pass covers only the kernels
    // supported on the machine at hand.
    if (!PX::RSGfKernelSupported(kernel)) continue;
    ASSERT_EQ(kernel, PX::RSGfSetKernel(kernel));
    for (int round = 0; round < 60; ++round) {
      const int nsrc = 1 + static_cast<int>(rng() % 10);
      const int nout = 1 + static_cast<int>(rng() % 10);
      // The first 40 rounds use the lengths 0 to 39, which reach both sides of the 16-byte and
      // 32-byte vector widths and their leftover bytes. The others draw a length up to the full
      // block.
      const int len = round < 40 ? round : static_cast<int>(rng() % (kRSBlockBytes + 1));
      std::vector<uint8_t> coef(static_cast<size_t>(nsrc * nout));
      for (auto& c : coef) c = static_cast<uint8_t>(rng());
      std::vector<PX::RSGfTable> tables(coef.size());
      for (size_t i = 0; i < coef.size(); ++i) PX::RSGfMakeTable(coef[i], &tables[i]);
      Blocks src(nsrc), dst(nout);
      for (int j = 0; j < nsrc; ++j) Fill(rng, src[j], kRSBlockBytes);
      // The fill shows two things: output bytes are replaced, not xored onto what was there, and
      // bytes from len on are left alone.
      memset(dst.bytes.data(), 0x5A, dst.bytes.size());
      std::vector<const uint8_t*> s;
      std::vector<uint8_t*> d;
      for (int j = 0; j < nsrc; ++j) s.push_back(src[j]);
      for (int o = 0; o < nout; ++o) d.push_back(dst[o]);
      PX::RSGfDotProd(len, nsrc, nout, tables.data(), s.data(), d.data());
      for (int o = 0; o < nout; ++o) {
        for (int b = 0; b < kRSBlockBytes; ++b) {
          int want = 0x5A;
          if (b < len) {
            want = 0;
            // Tables and coefficients are stored by output row, so source j of output o is at o *
            // nsrc + j. Addition in this field is xor.
            for (int j = 0; j < nsrc; ++j)
              want ^= e.lMult(coef[static_cast<size_t>(o * nsrc + j)], src[j][b]);
          }
          ASSERT_EQ(want, dst[o][b]) << "kernel " << kernel << " len " << len << " out " << o << " byte "
                                     << b;
        }
      }
    }
  }
  PX::RSGfSetKernel(before);
}

// The decode list of a group with the data packets of lost missing: received data first (by
// index), then parity packets, starting at the first one.
struct DecodeList {
  // headers[i] describes blocks[i]; the two must be filled in step.
  std::vector<PX::FECHeader> headers;
  Blocks blocks{PX::kRSListSlots};
};

DecodeList MakeList(int n, int m, int len, uint32_t lostMask, int firstParity, Blocks& data, Blocks& parity) {
  DecodeList list;
  auto add = [&](int id, const uint8_t* bytes) {
    PX::FECHeader h{static_cast<uint16_t>(len),
                    static_cast<uint8_t>(id),
                    static_cast<uint8_t>(n),
                    static_cast<uint8_t>(m),
                    100,
                    1};
    // The block index is the number of headers so far, so the copy must come before push_back, or
    // each block would land one slot too far.
    memcpy(list.blocks[static_cast<int>(list.headers.size())], bytes, kRSBlockBytes);
    list.headers.push_back(h);
  };
  int lost = 0;
  for (int j = 0; j < n; ++j) {
    if (lostMask & (1u << j)) {
      ++lost;
    } else {
      add(j, data[j]);
    }
  }
  for (int k = 0; k < lost; ++k) {
    // Parity is taken in a circle, so with m = 3 and a start of 2 the order is 2, 0, 1. The number
    // lost must not exceed m, or a parity packet would appear twice.
    const int p = (firstParity + k) % m;
    add(n + p, parity[p]);
  }
  while (list.headers.size() < PX::kRSListSlots) list.headers.push_back(PX::FECHeader{});
  // The list now holds exactly n real entries, one parity packet for each lost data packet, and
  // zeroed headers fill the other slots.
  return list;
}

TEST(RSDecoder, RebuildsEveryLossPatternOfEveryGroupShape) {
  std::mt19937 rng(kSeed + 3);
  // One decoder serves all groups, so anything left over from a previous group or a longer length
  // would show up as a wrong block.
  PX::CRSDecoder dec;
  const std::vector<uint8_t> zeros(kRSBlockBytes, 0);
  int decodes = 0;
  for (int n = 1; n <= 10; ++n) {
    for (int m = 1; m <= 10 && n + m < 20; ++m) {
      PX::CRSEncoder enc;
      const int len = 1 + static_cast<int>(rng() % PX::kRSMaxGroupLen);
      Blocks data(n), parity(m);
      for (int j = 0; j < n; ++j) Fill(rng, data[j], len);
      ASSERT_EQ(0, enc.enRSEncodeProcess(data[0], parity[0], n, m, len));
      for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        const int lost = __builtin_popcount(mask);
        // m parity packets can replace at most m lost ones, so the other patterns have no solution
        // and are passed over.
        if (lost > m) continue;
        DecodeList list =
            MakeList(n, m, len, mask, static_cast<int>(mask % static_cast<uint32_t>(m)), data, parity);
        PX::FECHeader group = list.headers[0];
        ASSERT_EQ(0, dec.enRSDecodeProcess(&group, list.headers.data(),
                                           reinterpret_cast<uint8_t(*)[kRSBlockBytes]>(list.blocks[0])))
            << "N " << n << " M " << m << " mask " << mask;
        ++decodes;
        // The buffer holds all n data blocks in index order, the received ones too, so a caller
        // can read the whole group from it.
        const uint8_t* rebuilt = dec.GetRecoverBuff();
        for (int j = 0; j < n; ++j) {
          const uint8_t* r = rebuilt + j * kRSBlockBytes;
          ASSERT_EQ(0, memcmp(r, data[j], static_cast<size_t>(len)))
              << "N " << n << " M " << m << " mask " << mask << " block " << j;
          // The source blocks are zero beyond len, but the recovery buffer is reused, so the
          // decoder has to leave zeros there itself.
          ASSERT_EQ(0, memcmp(r + len, zeros.data(), static_cast<size_t>(kRSBlockBytes - len)))
              << "beyond L, block " << j;
        }
      }
    }
  }
  // The count guards against patterns being skipped unnoticed. It sums, over the 99 shapes, the
  // masks with at most m bits; N = 1 adds 2 masks for each of 10 values of M, which is 20.
  EXPECT_EQ(12255, decodes);
}

TEST(RSDecoder, RepeatedIndexAnswers0x8006AndTooFewAnswers0x8003) {
  kyz_test::EngineLogCapture log;
  std::mt19937 rng(kSeed + 4);
  Blocks data(4), parity(2);
  for (int j = 0; j < 4; ++j) Fill(rng, data[j], 300);
  PX::CRSEncoder enc;
  ASSERT_EQ(0, enc.enRSEncodeProcess(data[0], parity[0], 4, 2, 300));
  DecodeList list = MakeList(4, 2, 300, 0x3, 0, data, parity);  // data 2, 3, parity 4, 5
  list.headers[3].ucId = 4;                                     // parity 4 twice
  PX::CRSDecoder dec;
  PX::FECHeader group = list.headers[0];
  auto blocks = reinterpret_cast<uint8_t(*)[kRSBlockBytes]>(list.blocks[0]);
  EXPECT_EQ(0x8006, dec.enRSDecodeProcess(&group, list.headers.data(), blocks));
  EXPECT_TRUE(log.Contains("[ERROR] RSCDec: The RS packet is conflicted."));
  // An entry claiming a smaller group ends the list early.
  list = MakeList(4, 2, 300, 0x3, 0, data, parity);
  list.headers[0].ucN = 1;
  group.ucN = 4;
  // Assigning a new list replaced the storage of the blocks, so the pointer taken earlier must be
  // renewed.
  blocks = reinterpret_cast<uint8_t(*)[kRSBlockBytes]>(list.blocks[0]);
  EXPECT_EQ(0x8003, dec.enRSDecodeProcess(&group, list.headers.data(), blocks));
  EXPECT_TRUE(log.Contains("[ERROR] RSCDec: The RS decode failed 2."));
}

TEST(RSDecoder, InvalidGroupOrEntryHeadersAnswer0x8008) {
  kyz_test::EngineLogCapture log;
  PX::CRSDecoder dec;
  Blocks blocks(PX::kRSListSlots);
  auto b = reinterpret_cast<uint8_t(*)[kRSBlockBytes]>(blocks[0]);
  // The list is filled with valid entries so that in the loop below only the group header can
  // cause the refusal.
  std::vector<PX::FECHeader> list(PX::kRSListSlots, PX::FECHeader{10, 0, 2, 1, 0, 1});
  // Each row puts one value out of range, and the logged text tells which check caught it. In the
  // last row 10 data and 10 parity blocks are each allowed alone, but their sum reaches 20.
  const struct {
    PX::FECHeader h;
    const char* log;
  } bad[] = {
      {{10, 0, 2, 1, 0, 2}, "[ERROR][FECDec] RS type: 2!"},
      {{0, 0, 2, 1, 0, 1}, "[ERROR][FECDec] RS Len: 0!"},
      {{1012, 0, 2, 1, 0, 1}, "[ERROR][FECDec] RS Len: 1012!"},
      {{10, 20, 2, 1, 0, 1}, "[ERROR][FECDec] RS Id: 20!"},
      {{10, 0, 11, 1, 0, 1}, "[ERROR][FECDec] RS N: 11!"},
      {{10, 0, 10, 10, 0, 1}, "[ERROR][FECDec] RS M: 10!"},
  };
  for (const auto& c : bad) {
    // The log is emptied for each row, so a message from an earlier one cannot satisfy the check.
    log.Clear();
    PX::FECHeader g = c.h;
    EXPECT_EQ(0x8008, dec.enRSDecodeProcess(&g, list.data(), b)) << c.log;
    EXPECT_TRUE(log.Contains(c.log)) << c.log;
  }
  PX::FECHeader g{10, 0, 2, 1, 0, 1};
  EXPECT_EQ(0x8008, dec.enRSDecodeProcess(nullptr, list.data(), b));
  EXPECT_EQ(0x8008, dec.enRSDecodeProcess(&g, nullptr, b));
  // With N = 2 the decoder needs the second entry too, so its type is checked. Both entries have
  // index 0, yet the answer is 0x8008 and not 0x8006: the header check comes before the one for
  // repeats.
  list[1].ucType = 0;
  EXPECT_EQ(0x8008, dec.enRSDecodeProcess(&g, list.data(), b)) << "an invalid entry";
}

}  // namespace
