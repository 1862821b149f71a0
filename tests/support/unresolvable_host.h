// unresolvable_host.h: a host name that no lookup finds and that never leaves the machine. Its first
// label has 64 octets, one more than a name-server query can carry, so the resolver refuses it before
// building a query (nothing goes to the machine's name server, whatever its search list) and the
// lookup fails as for a name that does not exist. It lies under the reserved ".invalid" domain too.
#pragma once

namespace kyz_test {

constexpr const char kUnresolvableHost[] =
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.invalid";
static_assert(sizeof(kUnresolvableHost) == 64 + sizeof(".invalid"), "a first label of 64 octets");

}  // namespace kyz_test
