// av_node_paths_internal.h: the fixed shape of each path: its node ids in slot order, which slot each
// node waits for, the labels its log lines print, the stretches its time-consumed values measure and
// which values and codes decide its markers. Shared by the store and the path text.
// Threads: constant data.
#pragma once

#include <cstdint>
#include <string>

#include "report/av_node_record.h"

namespace nskyz {
namespace av {
namespace nodepaths {

constexpr int kNone = -1;

// A time-consumed value: slot `later` minus slot `earlier`; when the result is -1 and
// `fallbackAfter` names an earlier value that is -1 too, slot `later` minus slot 0 instead.
struct Stretch {
  int later;
  int earlier;
  int fallbackWhen = kNone;  // index of the value whose -1 selects the start as earlier slot
};

struct PathShape {
  int path;
  const char* name;
  int nodeCount;
  const int* ids;
  const int* requires;  // slot index each node waits for; kNone for the start
  const char* const* labels;
  int consumeCount;
  const Stretch* stretches;
  int timeSlotCount;  // slots printed in the Time line, in order
  const int* timeSlots;
  uint32_t consideredConsumes;  // bit i: value i decides the time marker
  uint32_t consideredCodes;     // bit i: slot i's code decides the error marker
  const char* consumeText;      // the TimeConsuming line's values, each "%4d"
};

// Null for an id that is not one of the eight paths.
const PathShape* FindPath(int path);
// The slot of `node` on the path; kNone when the path has no such node.
int SlotOf(const PathShape& shape, int node);

// The view of a record of any of the eight types.
struct RecordView {
  AVNodeRecord::tagNodeInfo* node = nullptr;
  int* consume = nullptr;
};
RecordView ViewOf(AVNodeRecord::tagPathInfo* info);

// Later minus earlier as a signed 32-bit value; -1 when either time is unrecorded (0) or later is
// the smaller.
int TimeConsuming(unsigned long long later, unsigned long long earlier);
// The path's TimeConsuming text with the values in place of its "%4d"s.
std::string ConsumeTextOf(const PathShape& shape, const int* consume);
// One line of the path text, at level 1, when a log writer exists.
void WriteLine(const std::string& line);
// Fills every time-consumed value of the record from its slots.
void FillTimeConsuming(const PathShape& shape, RecordView view);

}  // namespace nodepaths
}  // namespace av
}  // namespace nskyz
