// resolver_servers.h: the name servers the host's resolver is configured with, in configured order.
// The C library keeps them in its resolver state without a call that lists them: IPv4 servers in
// the state's own table, IPv6 ones in its extension; a slot filled in neither is taken from the
// configuration file at the same position.
// Threads: any thread (the reentrant resolver state is private to the call).
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

namespace kyznet {

// At most three, as the resolver itself uses.
constexpr size_t kMaxResolverServers = 3;

// False when the resolver state cannot be initialised (nothing is listed). A server of a family
// other than IPv4 and IPv6 keeps that family (AF_UNSPEC when unknown).
bool ResolverServers(std::vector<sockaddr_storage>* servers);

// The "nameserver" lines of a resolver configuration text, in order, at most three: IPv4 and IPv6
// addresses (a "%zone" suffix names the IPv6 scope); lines that are not addresses are skipped.
std::vector<sockaddr_storage> ParseResolvConf(const std::string& text);

}  // namespace kyznet
