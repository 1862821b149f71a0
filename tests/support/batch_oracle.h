// batch_oracle.h: runs a numpy/scipy reference over a batch of jobs in one python process. A job
// names an operation op_<name>(params, input) of a reference module (tests/<sub>/oracle/*.py);
// tests/support/batch_oracle.py runs them and hands the results back.
// Threads: the test's thread.
#pragma once

#include <string>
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

}  // namespace kyz_test
