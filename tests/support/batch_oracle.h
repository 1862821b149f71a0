// batch_oracle.h: runs a numpy/scipy reference over a batch of jobs in one python process. A job
// names an operation op_<name>(params, input) of a reference module (tests/<sub>/oracle/*.py);
// tests/support/batch_oracle.py runs them and hands the results back.
// Threads: the test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kyz_test {

struct OracleJob {
  std::string op;              // an operation of the reference module
  std::vector<double> params;  // small numeric parameters
  std::vector<double> input;   // the data
};

// Runs the jobs through the module at `module` (a path) and puts one result vector per job, in
// order, in `results`. False, with the current test failed and the results left empty, when the
// interpreter or the module cannot run.
bool RunBatchOracle(const std::string& module, const std::vector<OracleJob>& jobs,
                    std::vector<std::vector<double>>& results);

// max |got - want| over max |want| (the absolute error when want is all zero); infinite when the
// sizes differ.
double RelativeError(const std::vector<double>& got, const std::vector<double>& want);

// The interleaved bins of op_rfft over n samples in the half-complex layout: r0, r1 ... r(n/2),
// then i(n/2 - 1) ... i1.
std::vector<double> HalfComplex(const std::vector<double>& bins, int n);

// Jobs collected one at a time for the module at `module`, then run together.
class BatchOracle {
 public:
  explicit BatchOracle(std::string module) : m_module(std::move(module)) {}
  // Queues a job; its result is Results()[returned index] after Run.
  size_t Add(const std::string& op, const std::vector<double>& params, const std::vector<double>& input);
  // Runs every queued job. False (with the test failed) when the interpreter or the module fails.
  bool Run() { return RunBatchOracle(m_module, m_jobs, m_results); }
  const std::vector<std::vector<double>>& Results() const { return m_results; }

 private:
  std::string m_module;
  std::vector<OracleJob> m_jobs;
  std::vector<std::vector<double>> m_results;
};

}  // namespace kyz_test
