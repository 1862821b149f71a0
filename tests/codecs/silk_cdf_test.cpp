// Every probability table of the SILK bitstream is a well-formed 16-bit CDF: it starts at 0, ends at
// 65535, gives every symbol a non-empty interval, and its decoder start index names a symbol.
// Tables of several rows list each row; the code-length tables agree with their CDFs.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "silk/pyxo_skp_silk_tables.h"

namespace {

struct CdfRow {
  std::string name;
  std::vector<SKP_uint16> cdf;  // symbols + 1 values
  int start;                    // decoder start index
};

template <size_t N>
CdfRow Row(const std::string& name, const SKP_uint16 (&cdf)[N], int start) {
  return {name, std::vector<SKP_uint16>(cdf, cdf + N), start};
}

// A CDF reached through a pointer (codebook structs): `values` = symbols + 1.
[[maybe_unused]] CdfRow Row(const std::string& name, const SKP_uint16* cdf, int values, int start) {
  return {name, std::vector<SKP_uint16>(cdf, cdf + values), start};
}

// Rows of a shell table: total p owns p + 2 values from its offset; decoding starts at p / 2.
void AddShellRows(std::vector<CdfRow>* rows, const std::string& name, const SKP_uint16* table, int size,
                  int maxTotal) {
  for (int p = 0; p <= maxTotal; ++p) {
    const int at = PYXO_SKP_Silk_shell_code_table_offsets[p];
    ASSERT_LE(at + p + 2, size) << name << " row " << p;
    rows->push_back({name + "[" + std::to_string(p) + "]",
                     std::vector<SKP_uint16>(table + at, table + at + p + 2), p >> 1});
  }
}

// Every CDF of the bitstream; a new table adds its rows here.
std::vector<CdfRow> AllCdfs() {
  std::vector<CdfRow> r;
  r.push_back(Row("SamplingRates_CDF", PYXO_SKP_Silk_SamplingRates_CDF, PYXO_SKP_Silk_SamplingRates_offset));
  r.push_back(Row("type_offset_CDF", PYXO_SKP_Silk_type_offset_CDF, PYXO_SKP_Silk_type_offset_CDF_offset));
  for (int i = 0; i < 4; ++i) {
    r.push_back(Row("type_offset_joint_CDF[" + std::to_string(i) + "]",
                    PYXO_SKP_Silk_type_offset_joint_CDF[i], PYXO_SKP_Silk_type_offset_CDF_offset));
  }
  for (int i = 0; i < 2; ++i)
    r.push_back(
        Row("gain_CDF[" + std::to_string(i) + "]", PYXO_SKP_Silk_gain_CDF[i], PYXO_SKP_Silk_gain_CDF_offset));
  r.push_back(Row("delta_gain_CDF", PYXO_SKP_Silk_delta_gain_CDF, PYXO_SKP_Silk_delta_gain_CDF_offset));
  r.push_back(Row("pitch_lag_NB_CDF", PYXO_SKP_Silk_pitch_lag_NB_CDF, PYXO_SKP_Silk_pitch_lag_NB_CDF_offset));
  r.push_back(Row("pitch_lag_MB_CDF", PYXO_SKP_Silk_pitch_lag_MB_CDF, PYXO_SKP_Silk_pitch_lag_MB_CDF_offset));
  r.push_back(Row("pitch_lag_WB_CDF", PYXO_SKP_Silk_pitch_lag_WB_CDF, PYXO_SKP_Silk_pitch_lag_WB_CDF_offset));
  r.push_back(
      Row("pitch_lag_SWB_CDF", PYXO_SKP_Silk_pitch_lag_SWB_CDF, PYXO_SKP_Silk_pitch_lag_SWB_CDF_offset));
  r.push_back(
      Row("pitch_contour_CDF", PYXO_SKP_Silk_pitch_contour_CDF, PYXO_SKP_Silk_pitch_contour_CDF_offset));
  r.push_back(Row("pitch_contour_NB_CDF", PYXO_SKP_Silk_pitch_contour_NB_CDF,
                  PYXO_SKP_Silk_pitch_contour_NB_CDF_offset));
  r.push_back(Row("pitch_delta_CDF", PYXO_SKP_Silk_pitch_delta_CDF, PYXO_SKP_Silk_pitch_delta_CDF_offset));
  r.push_back(Row("Seed_CDF", PYXO_SKP_Silk_Seed_CDF, PYXO_SKP_Silk_Seed_offset));
  for (int k = 0; k < N_RATE_LEVELS; ++k) {
    r.push_back(Row("pulses_per_block_CDF[" + std::to_string(k) + "]", PYXO_SKP_Silk_pulses_per_block_CDF[k],
                    PYXO_SKP_Silk_pulses_per_block_CDF_offset));
  }
  for (int i = 0; i < 2; ++i) {
    r.push_back(Row("rate_levels_CDF[" + std::to_string(i) + "]", PYXO_SKP_Silk_rate_levels_CDF[i],
                    PYXO_SKP_Silk_rate_levels_CDF_offset));
  }
  AddShellRows(&r, "shell_code_table0", PYXO_SKP_Silk_shell_code_table0, SHELL_CODE_TABLE0_SIZE,
               PYXO_SKP_Silk_max_pulses_table[0]);
  AddShellRows(&r, "shell_code_table1", PYXO_SKP_Silk_shell_code_table1, SHELL_CODE_TABLE1_SIZE,
               PYXO_SKP_Silk_max_pulses_table[1]);
  AddShellRows(&r, "shell_code_table2", PYXO_SKP_Silk_shell_code_table2, SHELL_CODE_TABLE2_SIZE,
               PYXO_SKP_Silk_max_pulses_table[2]);
  AddShellRows(&r, "shell_code_table3", PYXO_SKP_Silk_shell_code_table3, SHELL_CODE_TABLE3_SIZE,
               PYXO_SKP_Silk_max_pulses_table[3]);
  r.push_back(Row("lsb_CDF", PYXO_SKP_Silk_lsb_CDF, 1));
  for (int i = 0; i < 36; ++i)
    r.push_back({"sign_CDF[" + std::to_string(i) + "]", {0, PYXO_SKP_Silk_sign_CDF[i], 65535}, 1});
  r.push_back(Row("vadflag_CDF", PYXO_SKP_Silk_vadflag_CDF, PYXO_SKP_Silk_vadflag_offset));
  r.push_back(
      Row("FrameTermination_CDF", PYXO_SKP_Silk_FrameTermination_CDF, PYXO_SKP_Silk_FrameTermination_offset));
  return r;
}

TEST(SilkCdfTables, EveryCdfIsWellFormed) {
  const std::vector<CdfRow> rows = AllCdfs();
  ASSERT_FALSE(HasFatalFailure());
  for (const CdfRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_GE(row.cdf.size(), 2u);
    EXPECT_EQ(row.cdf.front(), 0);
    EXPECT_EQ(row.cdf.back(), 65535);
    const int symbols = static_cast<int>(row.cdf.size()) - 1;
    // The shell tables' row for a total of 0 has one symbol; every other table at least two.
    if (row.name.find("shell") == std::string::npos) {
      EXPECT_GE(symbols, 2);
    }
    for (int s = 0; s < symbols; ++s)
      EXPECT_LT(row.cdf[s], row.cdf[s + 1]) << "symbol " << s << " has no room";
    EXPECT_GE(row.start, 0);
    EXPECT_LT(row.start, symbols);
  }
}

// Symbol counts the bitstream fixes: lags of 2 to 18 ms per rate, the contour codebooks, 64 gain
// levels and changes of -4 ... 40, block sums 0 ... 18 and the escape, nine rate levels.
TEST(SilkCdfTables, SymbolCountsMatchWhatTheyCode) {
  EXPECT_EQ(std::size(PYXO_SKP_Silk_pitch_lag_NB_CDF) - 1, 16u * 8 + 1);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_pitch_lag_MB_CDF) - 1, 16u * 12 + 1);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_pitch_lag_WB_CDF) - 1, 16u * 16 + 1);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_pitch_lag_SWB_CDF) - 1, 16u * 24 + 1);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_pitch_contour_NB_CDF) - 1,
            static_cast<size_t>(PITCH_EST_NB_CBKS_STAGE2_EXT));
  EXPECT_EQ(std::size(PYXO_SKP_Silk_pitch_contour_CDF) - 1,
            static_cast<size_t>(PITCH_EST_NB_CBKS_STAGE3_MAX));
  EXPECT_EQ(std::size(PYXO_SKP_Silk_gain_CDF[0]) - 1, 64u);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_delta_gain_CDF) - 1, 45u);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_pulses_per_block_CDF[0]) - 1, 20u);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_rate_levels_CDF[0]) - 1, 9u);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_type_offset_CDF) - 1, 4u);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_FrameTermination_CDF) - 1, 4u);
  EXPECT_EQ(std::size(PYXO_SKP_Silk_Seed_CDF) - 1, 4u);
  const int maxPulses[4] = {6, 8, 12, 18};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PYXO_SKP_Silk_max_pulses_table[i], maxPulses[i]);
  const int rates[4] = {8, 12, 16, 24};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PYXO_SKP_Silk_SamplingRates_table[i], rates[i]);
  // Each shell row starts right after the previous one (p + 2 values for total p).
  for (int p = 1; p <= MAX_PULSES; ++p) {
    EXPECT_EQ(PYXO_SKP_Silk_shell_code_table_offsets[p],
              PYXO_SKP_Silk_shell_code_table_offsets[p - 1] + p + 1);
  }
}

// The encoder chooses a rate level from the code-length tables: each entry is the code length of
// its CDF symbol, -log2(width / 65535) in 1/64 bit, rounded.
TEST(SilkCdfTables, CodeLengthTablesAgreeWithTheirCdfs) {
  auto bits = [](const SKP_uint16* cdf, int s) { return -64.0 * std::log2((cdf[s + 1] - cdf[s]) / 65535.0); };
  for (int k = 0; k < N_RATE_LEVELS - 1; ++k) {
    for (int s = 0; s <= MAX_PULSES + 1; ++s) {
      EXPECT_NEAR(PYXO_SKP_Silk_pulses_per_block_BITS_Q6[k][s],
                  bits(PYXO_SKP_Silk_pulses_per_block_CDF[k], s), 0.5)
          << "level " << k << " symbol " << s;
    }
  }
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < N_RATE_LEVELS - 1; ++k) {
      EXPECT_NEAR(PYXO_SKP_Silk_rate_levels_BITS_Q6[t][k], bits(PYXO_SKP_Silk_rate_levels_CDF[t], k), 0.5)
          << "type " << t << " level " << k;
    }
  }
}

// Target rate to SNR: breakpoints rise from 0 to 100000 bit/s, where the interpolation gives 64 x 64;
// a wider band sits higher at every designed breakpoint.
int SnrQ7(const SKP_int32* table, int rate) {
  for (int k = 1; k < TARGET_RATE_TAB_SZ; ++k) {
    if (rate <= table[k]) {
      return PYXO_SNR_table_Q1[k - 1] * 64 + ((rate - table[k - 1]) * 64 / (table[k] - table[k - 1])) *
                                                 (PYXO_SNR_table_Q1[k] - PYXO_SNR_table_Q1[k - 1]);
    }
  }
  return PYXO_SNR_table_Q1[TARGET_RATE_TAB_SZ - 1] * 64;
}

TEST(SilkCdfTables, TargetRateTablesMapRatesToSnr) {
  const SKP_int16 snr[TARGET_RATE_TAB_SZ] = {19, 31, 35, 39, 43, 47, 54, 64};
  for (int k = 0; k < TARGET_RATE_TAB_SZ; ++k) EXPECT_EQ(PYXO_SNR_table_Q1[k], snr[k]);
  const SKP_int32* tables[4] = {PYXO_TargetRate_table_NB, PYXO_TargetRate_table_MB, PYXO_TargetRate_table_WB,
                                PYXO_TargetRate_table_SWB};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tables[i][0], 0);
    EXPECT_EQ(tables[i][TARGET_RATE_TAB_SZ - 1], 100000);
    for (int k = 1; k < TARGET_RATE_TAB_SZ; ++k) EXPECT_LT(tables[i][k - 1], tables[i][k]);
    EXPECT_EQ(SnrQ7(tables[i], 100000), 64 * 64);
    for (int k = 1; i > 0 && k < TARGET_RATE_TAB_SZ - 1; ++k) {
      EXPECT_GT(tables[i][k], tables[i - 1][k]) << "a wider band needs more bits for the same SNR";
    }
  }
}

TEST(SilkCdfTables, QuantisationOffsetsGrowWithTheOffsetType) {
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    EXPECT_GT(PYXO_SKP_Silk_Quantization_Offsets_Q10[t][0], 0);
    EXPECT_LT(PYXO_SKP_Silk_Quantization_Offsets_Q10[t][0], PYXO_SKP_Silk_Quantization_Offsets_Q10[t][1]);
    EXPECT_LT(PYXO_SKP_Silk_Quantization_Offsets_Q10[t][1], 512) << "an offset stays within half a pulse";
  }
}

}  // namespace
