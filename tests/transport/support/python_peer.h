// A Python loopback peer from tests/transport/data, started with /usr/bin/python3 and killed when the
// object goes. Its first output line is the port it listens on.
#pragma once

#include <cstdint>
#include <string>

#include "support/loopback.h"

namespace kyztest {

class PythonPeer {
 public:
  // False when the script could not be started or printed no port.
  bool Start(const std::string& script, const std::string& arg = "");
  uint16_t port() const { return m_port; }
  // The next output line, within the event wait.
  bool Next(std::string& line);

 private:
  ChildProcess m_child;
  uint16_t m_port = 0;
};

}  // namespace kyztest
