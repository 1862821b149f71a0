// aec_test_support.h: temporary folders, synthetic network weights, a numpy/scipy oracle and
// speech and noise made at test time for the noise-suppressor tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aec_test {

// A fresh folder under /tmp, removed with its files when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// 87,502 weights: all zero, or uniformly random signed bytes of at most maxMagnitude from a seed.
std::vector<int8_t> ZeroWeights();
std::vector<int8_t> RandomWeights(uint32_t seed, int maxMagnitude = 127);
// Uniform 16-bit samples in -amplitude ... amplitude from a seed.
std::vector<int16_t> RandomSamples(size_t n, uint32_t seed, int amplitude);
// Writes the weights to the file and names it as the process-wide weight file.
void InstallWeights(const std::string& file, const std::vector<int8_t>& weights);

bool WriteDoubles(const std::string& file, const std::vector<double>& v);
std::vector<double> ReadDoubles(const std::string& file);
// Runs tests/aec/oracle/aec_oracle.py <op> <args...>; true when it exits with 0.
bool RunOracle(const std::string& op, const std::vector<std::string>& args);

// Runs a shell command; true when it exits with 0.
bool Shell(const std::string& command);
// Signed 16-bit mono raw samples of a file (empty when unreadable).
std::vector<int16_t> ReadRaw(const std::string& file);

}  // namespace aec_test
