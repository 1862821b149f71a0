// node_test_support.h: helpers of the node timing tests: a fixture that captures the log in UTC, a
// view of any path record's slots, and a filler of printf-style texts with ready-made arguments.
// Threads: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/av_node_record.h"
#include "support/log_file_capture.h"

namespace reporttest {

// 2023-11-14 22:13:20.000 UTC.
constexpr unsigned long long kT0 = 1700000000000ULL;

// Puts args in place of each %s, %d, %llu and %4d (right-aligned to four columns) in turn.
std::string Fill(const std::string& format, const std::vector<std::string>& args);

struct Slots {
  nskyz::av::AVNodeRecord::tagNodeInfo* node = nullptr;
  int count = 0;
  int* consume = nullptr;
  int consumeCount = 0;
};
Slots SlotsOf(nskyz::av::AVNodeRecord::tagPathInfo* record);

// Captures the log; local time is UTC while it lives.
class NodeLogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Mark() { m_log->Mark(); }
  // The messages logged since the last Mark, in order.
  std::vector<std::string> Messages() const;
  int Count(const std::string& part) const;

 private:
  std::unique_ptr<kyz_test::LogFileCapture> m_log;
  std::string m_oldTz;
  bool m_hadTz = false;
};

}  // namespace reporttest
