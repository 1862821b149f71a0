// reference_peer.h: runs the Python reference of the application-server formats
// (data/app_cmd_reference.py) over a batch of requests and returns its answers by name.
#pragma once

#include <map>
#include <string>

namespace roomtest {

// One request per line ("op name args..."); the answers keyed by name.
std::map<std::string, std::string> RunReference(const std::string& requests);

std::string Hex(const std::string& bytes);
std::string Hex(const unsigned char* data, size_t length);

}  // namespace roomtest
