/*
 * Makes seeded inputs for the noise-suppressor tests and exchanges arrays with a Python script
 * through raw files in the machine's own byte order. A test writes its arrays with WriteDoubles,
 * passes the file names to RunOracle and reads the answer with ReadDoubles. A file that cannot be
 * opened for reading gives an empty vector, and a failed command gives false.
 */
#include "aec/support/aec_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "aec/rnn/rnn_weights.h"

namespace aec_test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/kyz_aec_test_XXXXXX";
  // When no folder can be made, path_ stays empty and the destructor runs no removal.
  if (mkdtemp(tmpl)) path_ = tmpl;
}

TempDir::~TempDir() {
  if (!path_.empty()) Shell("rm -rf '" + path_ + "'");
}

std::vector<int8_t> ZeroWeights() { return std::vector<int8_t>(kRnnWeightCount, 0); }

std::vector<int8_t> RandomWeights(uint32_t seed, int maxMagnitude) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-maxMagnitude, maxMagnitude);
  std::vector<int8_t> w(kRnnWeightCount);
  for (int8_t& v : w) v = static_cast<int8_t>(dist(rng));
  return w;
}

std::vector<int16_t> RandomSamples(size_t n, uint32_t seed, int amplitude) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  std::vector<int16_t> v(n);
  for (auto& x : v) x = static_cast<int16_t>(d(rng));
  return v;
}

void InstallWeights(const std::string& file, const std::vector<int8_t>& weights) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(weights.data()), static_cast<std::streamsize>(weights.size()));
  // Closed before the path is handed over, so that buffered bytes are in the file when it is read.
  out.close();
  ASSERT_EQ(RnnNsSetWeightFile(file.c_str()), 0);
}

bool WriteDoubles(const std::string& file, const std::vector<double>& v) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
  return static_cast<bool>(out);
}

std::vector<double> ReadDoubles(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamsize bytes = in.tellg();
  // Opening at the end makes tellg the file size. Only whole values are read: 20 bytes give 2
  // doubles.
  std::vector<double> v(static_cast<size_t>(bytes) / sizeof(double));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
  return v;
}

bool RunOracle(const std::string& op, const std::vector<std::string>& args) {
  std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_SOURCE_DIR + "/tests/aec/oracle/aec_oracle.py " + op;
  // Each argument is quoted, so a path with spaces reaches the script as one word.
  for (const std::string& a : args) cmd += " '" + a + "'";
  return Shell(cmd);
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<int16_t> ReadRaw(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamsize bytes = in.tellg();
  std::vector<int16_t> v(static_cast<size_t>(bytes) / 2);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 2));
  return v;
}

}  // namespace aec_test
