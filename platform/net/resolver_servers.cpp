/*
 * Lists name servers from a resolver state initialised afresh for each call, and turns to the
 * configuration file for slots the state leaves open. ResolverServers appends one entry per slot,
 * so positions in the result match the state's; the file is read at most once per call, at the
 * first open slot. ParseResolvConf works on text alone and drops what ParseAddress rejects.
 */
#include "platform/net/resolver_servers.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace kyznet {
namespace {

constexpr const char* kResolvConfPath = "/etc/resolv.conf";

bool ParseAddress(const std::string& text, sockaddr_storage* out) {
  // Zeroing first leaves the port, scope and family at 0 unless a branch below sets them.
  std::memset(out, 0, sizeof(*out));
  auto* v4 = reinterpret_cast<sockaddr_in*>(out);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(NAMESERVER_PORT);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
  const size_t percent = text.find('%');
  // Without a '%' the position is npos and the whole text is kept; "fe80::1%eth0" gives "fe80::1"
  // and the index of eth0.
  const std::string address = text.substr(0, percent);
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) != 1) return false;
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(NAMESERVER_PORT);
  if (percent != std::string::npos) v6->sin6_scope_id = if_nametoindex(text.c_str() + percent + 1);
  return true;
}

std::vector<sockaddr_storage> FileServers() {
  std::ifstream in(kResolvConfPath);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return ParseResolvConf(text.str());
}

}  // namespace

std::vector<sockaddr_storage> ParseResolvConf(const std::string& text) {
  std::vector<sockaddr_storage> servers;
  std::istringstream lines(text);
  std::string line;
  // Only accepted addresses count towards the limit, so a malformed line uses up no place.
  while (servers.size() < kMaxResolverServers && std::getline(lines, line)) {
    // As the resolver reads it: the keyword opens the line and a blank follows it.
    constexpr char kKeyword[] = "nameserver";
    constexpr size_t kKeywordBytes = sizeof(kKeyword) - 1;
    // The keyword has 10 bytes, so index 10 must be a blank; "nameserverx" is skipped, and the
    // size check comes before that index is read.
    if (line.compare(0, kKeywordBytes, kKeyword) != 0 || line.size() <= kKeywordBytes ||
        (line[kKeywordBytes] != ' ' && line[kKeywordBytes] != '\t')) {
      continue;
    }
    std::istringstream words(line.substr(kKeywordBytes));
    std::string value;
    // Only the first word is taken; anything after the address is ignored.
    if (!(words >> value)) continue;
    sockaddr_storage address;
    if (ParseAddress(value, &address)) servers.push_back(address);
  }
  return servers;
}

bool ResolverServers(std::vector<sockaddr_storage>* servers) {
  if (servers == nullptr) return false;
  servers->clear();
  struct __res_state state;
  std::memset(&state, 0, sizeof(state));
  if (res_ninit(&state) != 0) {
    res_nclose(&state);
    return false;
  }
  std::vector<sockaddr_storage> file;
  bool fileRead = false;
  const int count = state.nscount < static_cast<int>(kMaxResolverServers)
                        ? state.nscount
                        : static_cast<int>(kMaxResolverServers);
  for (int i = 0; i < count; ++i) {
    sockaddr_storage entry;
    std::memset(&entry, 0, sizeof(entry));
    if (state.nsaddr_list[i].sin_family == AF_INET) {
      std::memcpy(&entry, &state.nsaddr_list[i], sizeof(sockaddr_in));
    } else if (state._u._ext.nsaddrs[i] != nullptr && state._u._ext.nsaddrs[i]->sin6_family == AF_INET6) {
      std::memcpy(&entry, state._u._ext.nsaddrs[i], sizeof(sockaddr_in6));
    } else {
      if (!fileRead) {
        file = FileServers();
        fileRead = true;
      }
      if (static_cast<size_t>(i) < file.size()) {
        entry = file[static_cast<size_t>(i)];
      } else {
        // The entry is still appended, without an address, so that later servers keep their
        // positions.
        entry.ss_family = state.nsaddr_list[i].sin_family;
      }
    }
    servers->push_back(entry);
  }
  // Frees what res_ninit attached to the state, which is why the IPv6 entries were copied out
  // before.
  res_nclose(&state);
  return true;
}

}  // namespace kyznet
