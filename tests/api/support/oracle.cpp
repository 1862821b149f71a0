#include "api/support/oracle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "support/command_output.h"

namespace api_test {

size_t Oracle::Add(const std::string& op, const std::vector<double>& params,
                   const std::vector<double>& input) {
  m_manifest += op + " " + std::to_string(params.size()) + " " + std::to_string(input.size()) + "\n";
  m_data.insert(m_data.end(), params.begin(), params.end());
  m_data.insert(m_data.end(), input.begin(), input.end());
  return m_jobs++;
}

bool Oracle::Run() {
  const std::string dir = kyz_test::TempPath("api_oracle");
  const std::string jobs = dir + "/jobs.txt", data = dir + "/data.bin", out = dir + "/out.bin";
  bool ok = mkdir(dir.c_str(), 0700) == 0;
  if (ok) {
    std::ofstream(jobs) << m_manifest;
    std::ofstream(data, std::ios::binary)
        .write(reinterpret_cast<const char*>(m_data.data()),
               static_cast<std::streamsize>(m_data.size() * sizeof(double)));
    const std::string command =
        std::string(KYZ_PYTHON3) + " " + KYZ_SOURCE_DIR + "/tests/api/oracle/api_oracle.py " + dir;
    ok = kyz_test::RunCommand(command).exitCode == 0;
    std::ifstream in(out, std::ios::binary);
    m_results.assign(m_jobs, {});
    for (auto& result : m_results) {
      double count = 0;
      ok = ok && in.read(reinterpret_cast<char*>(&count), sizeof count).good();
      if (!ok) break;
      result.resize(static_cast<size_t>(count));
      in.read(reinterpret_cast<char*>(result.data()),
              static_cast<std::streamsize>(result.size() * sizeof(double)));
    }
  }
  for (const std::string& f : {jobs, data, out}) std::remove(f.c_str());
  rmdir(dir.c_str());
  if (!ok) ADD_FAILURE() << "the numpy/scipy oracle did not run";
  return ok;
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

}  // namespace api_test
