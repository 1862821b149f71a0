// fw_node_makers.h: where the engine graph gets what it does not link yet: the FEC decoder node of
// each receive channel (declared as a contract in contract/). The graph creates every node of the
// engine; those of the libraries it links it creates itself, the capture and render nodes come from
// their factories (CAudCapFactory, CAudRndFactory), and the rest from these makers, which the
// library that supplies them installs. A maker that is missing or answers null leaves the node
// out: the graph then reports the missing node as each operation on it says (0x80000001), and a
// graph missing a node on one of its links cannot be initialised (0x80000003). Each entry goes when
// its library is linked and the graph creates the node itself.
// Threads: install the makers before an engine graph is built; the graph reads them while it builds.
#pragma once

#include "engine/graph/fw_nodes.h"

namespace PX {

struct CFWNodeMakers {
  // The nodes of one receive channel.
  CFECDecParser* (*pfnFECDecParser)() = nullptr;
};

// Installs a copy of the makers; null removes them all.
void SetFWNodeMakers(const CFWNodeMakers* makers);
// A copy of the makers installed.
CFWNodeMakers GetFWNodeMakers();

}  // namespace PX
