// The design report of the SILK codec's trained tables, printed short: per codebook its size and its
// distortion on the training and the held-out set, per CDF its entropy and the average code length
// the held-out symbols take. A table that fits its training symbols but not the held-out ones costs
// more than its entropy on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string RunReport() {
  const std::string cmd = "/usr/bin/python3 " KYZ_SOURCE_DIR
                          "/src/silk/design/design_codec_tables.py --report --corpus " KYZ_BINARY_DIR
                          "/silk_corpus --symbols-tool " KYZ_SILKSYMBOLS " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

struct CdfFigures {
  double entropy, heldout;
};

TEST(SilkDesignReport, EveryTrainedTableHasItsFigures) {
  const std::string out = RunReport();
  std::istringstream in(out);
  std::string line;
  bool inTables = false, inCdfs = false;
  std::map<std::string, CdfFigures> cdfs;
  while (std::getline(in, line)) {
    if (line.rfind("quantisation offsets", 0) == 0 || line.rfind("codebook ", 0) == 0) inTables = true;
    if (line.rfind("cdf ", 0) == 0) {
      inTables = inCdfs = true;
    } else if (inCdfs) {
      // "<name, may hold spaces> <entropy> <held-out length>"
      const size_t b = line.find_last_of(' ');
      const size_t a = line.find_last_not_of(' ', b);
      const size_t a0 = line.find_last_of(' ', a);
      if (b != std::string::npos && a0 != std::string::npos) {
        std::string name = line.substr(0, line.find_last_not_of(' ', a0) + 1);
        cdfs[name] = {std::atof(line.substr(a0 + 1, a - a0).c_str()), std::atof(line.substr(b + 1).c_str())};
      }
    }
    if (inTables) printf("[ report ] %s\n", line.c_str());
  }
  const std::vector<std::string> want = {"type_offset_CDF",
                                         "type_offset_joint_CDF (4 rows)",
                                         "gain_CDF[voiced]",
                                         "gain_CDF[unvoiced]",
                                         "delta_gain_CDF",
                                         "pitch_lag_NB_CDF",
                                         "pitch_lag_MB_CDF",
                                         "pitch_lag_WB_CDF",
                                         "pitch_lag_SWB_CDF",
                                         "pitch_contour_NB_CDF",
                                         "pitch_contour_CDF",
                                         "vadflag_CDF",
                                         "Seed_CDF",
                                         "rate_levels_CDF[voiced]",
                                         "rate_levels_CDF[unvoiced]",
                                         "pulses_per_block_CDF (levels 0-8)",
                                         "pulses_per_block_CDF[9]",
                                         "shell_code_table0",
                                         "shell_code_table1",
                                         "shell_code_table2",
                                         "shell_code_table3",
                                         "lsb_CDF",
                                         "sign_CDF (36 pairs)"};
  for (const std::string& name : want) {
    SCOPED_TRACE(name);
    const auto it = cdfs.find(name);
    ASSERT_NE(it, cdfs.end());
    EXPECT_GT(it->second.entropy, 0.0);
    ASSERT_TRUE(std::isfinite(it->second.heldout));
    // Held-out symbols cost at most a little more than the table's own entropy.
    EXPECT_LE(it->second.heldout, it->second.entropy + 0.3);
  }
}

}  // namespace
