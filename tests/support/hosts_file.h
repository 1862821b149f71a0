// hosts_file.h: whether this machine's hosts file names "localhost". A minimal machine (a fresh
// debootstrap, some containers) has no /etc/hosts, and then a lookup of "localhost" goes to the
// network's resolver: tests that resolve the name check first, without a lookup, and skip that part.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace kyz_test {

inline bool HostsFileNamesLocalhost(const char* path = "/etc/hosts") {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string address, name;
    if (!(fields >> address) || address.compare(0, 4, "127.") != 0) continue;
    while (fields >> name) {
      if (name == "localhost") return true;
    }
  }
  return false;
}

}  // namespace kyz_test
