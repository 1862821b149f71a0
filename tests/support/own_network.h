// own_network.h: a network namespace of the process's own, holding nothing but its loopback, for
// tests of network failures that must not send anything off the machine (a name looked up there finds
// no resolver; an address outside the loopback is unreachable). Entered by a process made for the
// check (see fresh_process.h): threads started afterwards live in it, earlier ones do not.
#pragma once

namespace kyz_test {

// Whether this process may make such a namespace (root, or the capability); tried in a child.
bool CanEnterOwnNetwork();
// Moves the calling thread into a new namespace, its loopback down (no network at all); false when
// it cannot.
bool EnterOwnNetwork();
// Brings the loopback of the current namespace up.
bool OwnLoopbackUp();

}  // namespace kyz_test
