/*
 * Passes the jobs to the shared batch runner with the DSP script's path under KYZ_SOURCE_DIR.
 */
#include "dsp/support/oracle.h"

namespace dsp_test {

std::vector<std::vector<double>> RunOracle(const std::vector<OracleJob>& jobs) {
  std::vector<std::vector<double>> results;
  kyz_test::RunBatchOracle(std::string(KYZ_SOURCE_DIR) + "/tests/dsp/oracle/dsp_oracle.py", jobs, results);
  return results;
}

}  // namespace dsp_test
