// oracle.h: the numpy/scipy reference of the api tests. Jobs are collected, then run together in one
// python process (tests/api/oracle/api_oracle.py names the operations).
#pragma once

#include <string>
#include <vector>

#include "support/batch_oracle.h"

namespace api_test {

class Oracle {
 public:
  // Queues a job; its result is Results()[returned index] after Run.
  size_t Add(const std::string& op, const std::vector<double>& params, const std::vector<double>& input);
  // Runs every queued job. False (with the test failed) when the interpreter or the script fails.
  bool Run();
  const std::vector<std::vector<double>>& Results() const { return m_results; }

 private:
  std::vector<kyz_test::OracleJob> m_jobs;
  std::vector<std::vector<double>> m_results;
};

using kyz_test::RelativeError;

}  // namespace api_test
