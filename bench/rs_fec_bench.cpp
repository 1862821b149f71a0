// The Reed-Solomon engine on a (10, 4) group of 1 KiB packets beside ISA-L's erasure code with the
// same Cauchy rows. Encode: four parity blocks from ten data blocks. Decode: four data blocks lost
// (indexes 1, 3, 6, 8), rebuilt from the six others and the four parity blocks (1011 bytes each, the
// longest group); ours is the
// engine's whole recovery (matrix, copies, elimination, rebuild), ISA-L's is gf_invert_matrix on
// the same rows, ec_init_tables for the four missing rows and ec_encode_data.
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <cstring>
#include <random>
#include <vector>

#include "packet/fec/rs_decoder.h"
#include "packet/fec/rs_encoder.h"

namespace {

constexpr int kN = 10;
constexpr int kM = 4;
constexpr int kLen = 1024;
constexpr int kLost[kM] = {1, 3, 6, 8};

struct Group {
  Group() : data(kN * kLen), parity(kM * kLen), listBlocks(PX::kRSListSlots * kLen), out(kM * kLen) {
    std::mt19937 rng(40);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    encoder.enRSEncodeProcess(data.data(), parity.data(), kN, kM, kLen);
    // The received packets as the group receiver lists them: data by index, then parity.
    int e = 0;
    for (int j = 0; j < kN; ++j) {
      if (j == kLost[0] || j == kLost[1] || j == kLost[2] || j == kLost[3]) continue;
      Add(e++, j, &data[static_cast<size_t>(j) * kLen]);
    }
    for (int p = 0; p < kM; ++p) Add(e++, kN + p, &parity[static_cast<size_t>(p) * kLen]);
    // ISA-L: the full generator (identity over the parity rows) and the rows of the received ones.
    std::vector<uint8_t> gen(static_cast<size_t>((kN + kM) * kN), 0);
    for (int r = 0; r < kN; ++r) gen[static_cast<size_t>(r * kN + r)] = 1;
    for (int i = 0; i < kM; ++i)
      memcpy(&gen[static_cast<size_t>((kN + i) * kN)], encoder.GetMatrixRow(10 + i), kN);
    parityRows.assign(gen.begin() + kN * kN, gen.end());
    ec_init_tables(kN, kM, parityRows.data(), encTables);
    for (int i = 0; i < kN; ++i) {
      memcpy(&decodeRows[i * kN], &gen[static_cast<size_t>(headers[static_cast<size_t>(i)].ucId * kN)], kN);
      sources[i] = &listBlocks[static_cast<size_t>(i) * kLen];
    }
    for (int j = 0; j < kN; ++j) dataPtrs[j] = &data[static_cast<size_t>(j) * kLen];
    for (int i = 0; i < kM; ++i) outPtrs[i] = &out[static_cast<size_t>(i) * kLen];
  }
  void Add(int e, int id, const uint8_t* bytes) {
    // A group is at most 1011 bytes long, so recovery rebuilds 1011 bytes of each block.
    headers.push_back(
        PX::FECHeader{static_cast<uint16_t>(PX::kRSMaxGroupLen), static_cast<uint8_t>(id), kN, kM, 0, 1});
    memcpy(&listBlocks[static_cast<size_t>(e) * kLen], bytes, kLen);
  }

  PX::CRSEncoder encoder;
  PX::CRSDecoder decoder;
  std::vector<uint8_t> data, parity, listBlocks, out;
  std::vector<PX::FECHeader> headers;
  std::vector<uint8_t> parityRows;
  uint8_t encTables[32 * kN * kM];
  uint8_t decodeRows[kN * kN];
  uint8_t* sources[kN];
  uint8_t* dataPtrs[kN];
  uint8_t* outPtrs[kM];
};

void Ours_RSEncode_10x4_1KiB(benchmark::State& state) {
  Group g;
  for (auto _ : state) {
    g.encoder.enRSEncodeProcess(g.data.data(), g.out.data(), kN, kM, kLen);
    benchmark::DoNotOptimize(g.out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kN * kLen);
}

void Anchor_RSEncode_10x4_1KiB(benchmark::State& state) {
  Group g;
  for (auto _ : state) {
    ec_encode_data(kLen, kN, kM, g.encTables, g.dataPtrs, g.outPtrs);
    benchmark::DoNotOptimize(g.out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kN * kLen);
}

void Ours_RSDecode_10x4_1KiB(benchmark::State& state) {
  Group g;
  PX::FECHeader group = g.headers[0];
  auto blocks = reinterpret_cast<uint8_t(*)[PX::kRSBlockBytes]>(g.listBlocks.data());
  for (auto _ : state) {
    const int r = g.decoder.enRSDecodeProcess(&group, g.headers.data(), blocks);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(g.decoder.GetRecoverBuff());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kN * PX::kRSMaxGroupLen);
}

void Anchor_RSDecode_10x4_1KiB(benchmark::State& state) {
  Group g;
  uint8_t rows[kN * kN];
  uint8_t inverse[kN * kN];
  uint8_t missingRows[kM * kN];
  uint8_t tables[32 * kN * kM];
  for (auto _ : state) {
    memcpy(rows, g.decodeRows, sizeof rows);
    gf_invert_matrix(rows, inverse, kN);
    for (int i = 0; i < kM; ++i) memcpy(&missingRows[i * kN], &inverse[kLost[i] * kN], kN);
    ec_init_tables(kN, kM, missingRows, tables);
    ec_encode_data(PX::kRSMaxGroupLen, kN, kM, tables, g.sources, g.outPtrs);
    benchmark::DoNotOptimize(g.out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kN * PX::kRSMaxGroupLen);
}

BENCHMARK(Ours_RSEncode_10x4_1KiB);
BENCHMARK(Anchor_RSEncode_10x4_1KiB);
BENCHMARK(Ours_RSDecode_10x4_1KiB);
BENCHMARK(Anchor_RSDecode_10x4_1KiB);

}  // namespace

BENCHMARK_MAIN();
