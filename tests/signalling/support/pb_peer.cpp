/*
 * Writes the packet lines to a file in a new temporary directory, runs the Python peer on it
 * through the shell and collects its output by line.
 */
#include "signalling/support/pb_peer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace sigtest {

std::vector<std::string> RunPeer(const std::vector<std::string>& lines) {
  char dir[] = "/tmp/kyz_pb_peer_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/packets.txt";
  {
    // The inner scope closes and so flushes the file before the peer reads it.
    std::ofstream f(in);
    for (const std::string& l : lines) f << l << "\n";
  }
  std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_PB_PEER + " --protoc " + KYZ_PROTOC + " --root " +
                    KYZ_PROTO_ROOT + " --in " + in;
  std::stringstream files(KYZ_PROTO_FILES);
  std::string file;
  while (std::getline(files, file, ',')) cmd += " --proto " + file;
  std::vector<std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p != nullptr) {
    // Lines of any length: a text-format body can be long.
    std::string line;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
      line += buf;
      // A piece without a newline is part of a longer line, so gathering goes on.
      if (line.back() != '\n') continue;
      line.pop_back();
      out.push_back(line);
      line.clear();
    }
    if (!line.empty()) out.push_back(line);
    // pclose waits for the peer; a status other than 0 fails the test.
    EXPECT_EQ(0, pclose(p)) << cmd;
  }
  unlink(in.c_str());
  rmdir(dir);
  return out;
}

}  // namespace sigtest
