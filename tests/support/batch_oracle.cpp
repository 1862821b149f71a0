/*
 * Hands a batch of jobs to one python process through files in a scratch directory and reads the
 * results back. The script gets the module and the directory as arguments, and jobs and results
 * are matched by position alone, so both sides must keep the same order. Comparing and reordering
 * the numbers is left to small functions that touch no files.
 */
#include "support/batch_oracle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "support/command_output.h"

namespace kyz_test {

namespace {

struct OracleDir {
  std::string path;
  OracleDir() {
    char tmpl[] = "/tmp/kyz_oracle_XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~OracleDir() {
    // An empty path means mkdtemp failed and there is nothing to remove. The files go first
    // because rmdir takes only an empty directory.
    if (path.empty()) return;
    for (const char* name : {"/jobs.txt", "/data.bin", "/out.bin"}) std::remove((path + name).c_str());
    rmdir(path.c_str());
  }
};

}  // namespace

bool RunBatchOracle(const std::string& module, const std::vector<OracleJob>& jobs,
                    std::vector<std::vector<double>>& results) {
  results.assign(jobs.size(), {});
  OracleDir dir;
  if (dir.path.empty()) {
    ADD_FAILURE() << "no temporary directory for the oracle";
    return false;
  }
  {
    // This scope closes both streams, so their buffers reach the disk before the script starts.
    std::ofstream manifest(dir.path + "/jobs.txt");
    std::ofstream data(dir.path + "/data.bin", std::ios::binary);
    for (const OracleJob& job : jobs) {
      // data.bin is a bare run of doubles, so the lengths stand here: 2 params and 8 inputs take
      // 80 bytes there, params first.
      manifest << job.op << ' ' << job.params.size() << ' ' << job.input.size() << '\n';
      data.write(reinterpret_cast<const char*>(job.params.data()),
                 static_cast<std::streamsize>(job.params.size() * sizeof(double)));
      data.write(reinterpret_cast<const char*>(job.input.data()),
                 static_cast<std::streamsize>(job.input.size() * sizeof(double)));
    }
  }
  const std::string command = std::string(KYZ_PYTHON3) + " " + KYZ_SOURCE_DIR +
                              "/tests/support/batch_oracle.py " + module + " " + dir.path + " 2>&1";
  const CommandResult run = RunCommand(command);
  if (run.exitCode != 0) {
    ADD_FAILURE() << "the numpy/scipy oracle did not run: " << command << "\n" << run.out;
    return false;
  }
  std::ifstream out(dir.path + "/out.bin", std::ios::binary);
  for (auto& result : results) {
    // Each result is its length, itself stored as a double, then that many values.
    double count = 0;
    if (!out.read(reinterpret_cast<char*>(&count), sizeof count)) {
      ADD_FAILURE() << "the oracle's output is short";
      results.assign(jobs.size(), {});
      return false;
    }
    result.resize(static_cast<size_t>(count));
    out.read(reinterpret_cast<char*>(result.data()),
             static_cast<std::streamsize>(result.size() * sizeof(double)));
  }
  return true;
}

double RelativeError(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return INFINITY;
  double scale = 0.0, worst = 0.0;
  for (size_t i = 0; i < want.size(); ++i) {
    scale = std::max(scale, std::fabs(want[i]));
    worst = std::max(worst, std::fabs(got[i] - want[i]));
  }
  return scale == 0.0 ? worst : worst / scale;
}

// n must be even and at least 2. For n = 4 the bins r0 i0 r1 i1 r2 i2 become r0 r1 r2 i1; i0 and
// i2 are dropped.
std::vector<double> HalfComplex(const std::vector<double>& bins, int n) {
  std::vector<double> x(n);
  x[0] = bins[0];
  x[n / 2] = bins[n];
  for (int k = 1; k < n / 2; ++k) {
    x[k] = bins[2 * k];
    x[n - k] = bins[2 * k + 1];
  }
  return x;
}

size_t BatchOracle::Add(const std::string& op, const std::vector<double>& params,
                        const std::vector<double>& input) {
  m_jobs.push_back({op, params, input});
  return m_jobs.size() - 1;
}

}  // namespace kyz_test
