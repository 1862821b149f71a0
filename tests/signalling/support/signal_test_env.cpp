/*
 * Replaces the impairment file whole on each write and searches the captured log line by line.
 */
#include "signalling/support/signal_test_env.h"

#include <fstream>
#include <sstream>

namespace sigtest {

void SignalTestEnv::WriteInjuryFile(const std::string& xml) const {
  std::ofstream out(ConfigDir() + "/injury_config.xml", std::ios::binary | std::ios::trunc);
  out << xml;
}

int SignalTestEnv::CountLog(const std::string& text) const {
  std::stringstream all(m_log.Text());
  int n = 0;
  // A line counts once, however often it contains the text.
  for (std::string line; std::getline(all, line);) n += line.find(text) != std::string::npos;
  return n;
}

}  // namespace sigtest
