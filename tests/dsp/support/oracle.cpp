#include "dsp/support/oracle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace dsp_test {

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/kyz_dsp_oracle_XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (path.empty()) return;
    std::remove((path + "/jobs.txt").c_str());
    std::remove((path + "/data.bin").c_str());
    std::remove((path + "/out.bin").c_str());
    rmdir(path.c_str());
  }
};

}  // namespace

std::vector<std::vector<double>> RunOracle(const std::vector<OracleJob>& jobs) {
  std::vector<std::vector<double>> results(jobs.size());
  TempDir dir;
  if (dir.path.empty()) {
    ADD_FAILURE() << "no temporary directory for the oracle";
    return results;
  }
  {
    std::ofstream manifest(dir.path + "/jobs.txt");
    std::ofstream data(dir.path + "/data.bin", std::ios::binary);
    for (const OracleJob& job : jobs) {
      manifest << job.op << ' ' << job.params.size() << ' ' << job.input.size() << '\n';
      data.write(reinterpret_cast<const char*>(job.params.data()), job.params.size() * sizeof(double));
      data.write(reinterpret_cast<const char*>(job.input.data()), job.input.size() * sizeof(double));
    }
  }
  const std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_SOURCE_DIR + "/tests/dsp/oracle/dsp_oracle.py " +
                          dir.path;
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << "oracle failed: " << cmd;
    return results;
  }
  std::ifstream out(dir.path + "/out.bin", std::ios::binary);
  for (auto& result : results) {
    double count = 0;
    if (!out.read(reinterpret_cast<char*>(&count), sizeof count)) {
      ADD_FAILURE() << "oracle output is short";
      break;
    }
    result.resize(static_cast<size_t>(count));
    out.read(reinterpret_cast<char*>(result.data()), result.size() * sizeof(double));
  }
  return results;
}

double RelativeError(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return INFINITY;
  double scale = 0.0;
  double worst = 0.0;
  for (size_t i = 0; i < want.size(); ++i) {
    scale = std::max(scale, std::fabs(want[i]));
    worst = std::max(worst, std::fabs(got[i] - want[i]));
  }
  if (scale == 0.0) return worst;
  return worst / scale;
}

}  // namespace dsp_test
