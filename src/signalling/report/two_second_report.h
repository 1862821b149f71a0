// two_second_report.h: where the room signalling hands the bodies of its heartbeat and ability
// messages to the two-second report files. The reporting subsystem implements the report and
// registers its factory for the report's slot of the singleton registry; until it does, GetInstance
// fails and callers skip the record.
// Threads: GetInstance and WritePBDate may be called from any thread; an implementation guards its
// files.
#pragma once

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class TwoSecondReport : public AVObject {
 public:
  // The report with one reference for the caller; false when none is registered.
  static bool GetInstance(TwoSecondReport** out);

  // Appends the bytes of a message body to the report file of `kind` (1 to 4); false when nothing
  // was written.
  virtual bool WritePBDate(const char* name, int kind, const char* data, int len) = 0;

 protected:
  ~TwoSecondReport() override = default;
};

}  // namespace av
}  // namespace nskyz
