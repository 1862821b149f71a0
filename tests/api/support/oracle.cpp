#include "api/support/oracle.h"

namespace api_test {

size_t Oracle::Add(const std::string& op, const std::vector<double>& params,
                   const std::vector<double>& input) {
  m_jobs.push_back({op, params, input});
  return m_jobs.size() - 1;
}

bool Oracle::Run() {
  return kyz_test::RunBatchOracle(std::string(KYZ_SOURCE_DIR) + "/tests/api/oracle/api_oracle.py", m_jobs,
                                  m_results);
}

}  // namespace api_test
