#include "transport/support/python_peer.h"

#include <cstdlib>
#include <vector>

#include "support/io_task.h"

namespace kyztest {

bool PythonPeer::Start(const std::string& script, const std::string& arg) {
  std::vector<std::string> argv{"/usr/bin/python3", std::string(KYZ_TEST_DATA_DIR) + "/" + script};
  if (!arg.empty()) argv.push_back(arg);
  if (!m_child.Start(argv)) return false;
  std::string line;
  if (!m_child.ReadLine(line, kEventWaitMs)) return false;
  m_port = static_cast<uint16_t>(atoi(line.c_str()));
  return m_port != 0;
}

bool PythonPeer::Next(std::string& line) { return m_child.ReadLine(line, kEventWaitMs); }

}  // namespace kyztest
