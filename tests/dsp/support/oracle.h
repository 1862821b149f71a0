// oracle.h: runs numpy/scipy over a batch of jobs in one python process, the independent reference
// for the transforms, the filter designs and the correlation measures.
#pragma once

#include <string>
#include <vector>

#include "support/batch_oracle.h"

namespace dsp_test {

using kyz_test::HalfComplex;
using kyz_test::OracleJob;  // op: an operation of tests/dsp/oracle/dsp_oracle.py
using kyz_test::RelativeError;

// One result vector per job, in order. Fails the current test (and returns empty vectors) when the
// interpreter or the script cannot run.
std::vector<std::vector<double>> RunOracle(const std::vector<OracleJob>& jobs);

}  // namespace dsp_test
