// oracle.h: runs numpy/scipy over a batch of jobs in one python process, the independent reference
// for the transforms, the filter designs and the correlation measures.
#pragma once

#include <string>
#include <vector>

namespace dsp_test {

struct OracleJob {
  std::string op;               // an operation of tests/dsp/oracle/dsp_oracle.py
  std::vector<double> params;   // small numeric parameters
  std::vector<double> input;    // the data
};

// One result vector per job, in order. Fails the current test (and returns empty vectors) when the
// interpreter or the script cannot run.
std::vector<std::vector<double>> RunOracle(const std::vector<OracleJob>& jobs);

// max |got - want| / max |want| (0 when both are empty or want is all zero and got matches).
double RelativeError(const std::vector<double>& got, const std::vector<double>& want);

}  // namespace dsp_test
