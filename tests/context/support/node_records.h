// node_records.h: what the context tests read of the node timing store: the recorded nodes of a
// path in slot order and a node's result code.
// Threads: any (the store guards itself).
#pragma once

#include <cstdint>
#include <vector>

namespace ctxtest {

// The nodes of the path's front record that hold a time, in slot order.
std::vector<int> RecordedNodes(int path);
// The node's result code; -1 while it is not recorded.
int64_t NodeResult(int path, int node);
// Every path back to empty (the sub-video path too).
void ResetNodeRecords();

}  // namespace ctxtest
