// fw_node_records.h: the records the graph's nodes hand it with their statistics events and
// fill on request, as the graph reads them, for the nodes whose libraries are not linked yet (see
// fw_node_makers.h). Each record moves to its producer's library when that node lands, and the
// alias in the graph goes with it.
// Threads: plain records, copied by value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PX {
namespace contract {

// The record that comes with event 3001: kind 0 points at a receiver report (RReport_t).
struct RRStatEvent_t {
  int32_t nKind;
  void* pData;
};

// The retransmission statistics of a receive channel (events 3008 and 3009): 25 words, the user id
// first; 3008 refreshes words 0-11 and 20-22, 3009 words 0, 1 and 12-19.
struct tagArqInfo {
  uint32_t w[25];
};
static_assert(sizeof(tagArqInfo) == 100, "the ARQ information record is 25 words");

}  // namespace contract
}  // namespace PX
