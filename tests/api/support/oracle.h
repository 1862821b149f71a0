// oracle.h: the numpy/scipy reference of the api tests. Jobs are collected, then run together in one
// python process (tests/api/oracle/api_oracle.py names the operations).
#pragma once

#include <string>
#include <vector>

namespace api_test {

class Oracle {
 public:
  // Queues a job; its result is Results()[returned index] after Run.
  size_t Add(const std::string& op, const std::vector<double>& params, const std::vector<double>& input);
  // Runs every queued job. False (with the test failed) when the interpreter or the script fails.
  bool Run();
  const std::vector<std::vector<double>>& Results() const { return m_results; }

 private:
  std::string m_manifest;
  std::vector<double> m_data;
  size_t m_jobs = 0;
  std::vector<std::vector<double>> m_results;
};

// max |got - want| over max |want| (the absolute error when want is all zero).
double RelativeError(const std::vector<double>& got, const std::vector<double>& want);

}  // namespace api_test
