// fresh_process.h: checks of process-wide state that is set once for good (a hook installed once, a
// table that never shrinks, a first value), run in a process of their own that starts afresh, so that
// they neither see what earlier tests of the same binary left nor leave anything behind for later ones
// (the suite also runs shuffled and repeated in one process).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace kyz_test {

// Collects the faults a fresh-process check finds, as one text.
class Faults {
 public:
  void Check(bool ok, const std::string& what) {
    if (!ok) m_text += what + "; ";
  }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

// Runs body in a new process of this test binary (re-executed, not forked) and expects it to find
// no fault.
inline void ExpectNoFaultInFreshProcess(const std::function<void(Faults&)>& body) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Faults faults;
        body(faults);
        std::fprintf(stderr, "%s", faults.Text().empty() ? "no fault" : faults.Text().c_str());
        std::_Exit(faults.Text().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^no fault$");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace kyz_test
