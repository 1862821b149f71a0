// av_node_report.h: the node report sender: sends the room part (descriptions, the room's timing
// paths and its quality values) and the SDK part (descriptions and the two context paths) to the
// service, and keeps each part's latest unsent form in a backup file, so that a part the process
// could not deliver is sent at the next context start (SDK part) or room entry (room part).
// Parts: 1 room current, 2 SDK current, 3 room backup, 4 SDK backup.
// Threads: Init, Uninit, SetAppVersion, SetReportLevel, Report and Save(2) run on the main thread;
// Save(1) on the room logic's worker task; completions arrive on the main thread.
#pragma once

#include <string>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

// The report level of the local report configuration: 1 "release", 2 "debug" (copies of every
// send are kept), 0 otherwise.
using REPORT_LEVEL = int;

class AVNodeReport : public AVObject {
 public:
  // An opaque reporter Init keeps; nothing uses it.
  class IReporter;
  enum tagReportPart : int32_t { kRoomCurrent = 1, kSdkCurrent = 2, kRoomBackup = 3, kSdkBackup = 4 };

  // Forms the four file paths below `dir` ("./" when empty).
  virtual void Init(IReporter* reporter, std::string dir) = 0;
  virtual void Uninit() = 0;
  virtual void Report(tagReportPart part) = 0;
  // Part 1 from the back copies (the room before the last switch); other parts are not supported.
  virtual void ReportExt(tagReportPart part) = 0;
  // Writes the part's backup file: 2 always, 1 only while a room is entered (true otherwise);
  // false for other parts or when nothing could be written.
  virtual bool Save(tagReportPart part, bool silent) = 0;
  virtual void SetAppVersion(std::string version) = 0;
  virtual void SetReportLevel(REPORT_LEVEL level) = 0;

  // A new sender with one reference.
  static bool CreateInstance(AVNodeReport** out);
  // The process-wide sender (registry slot 11) with one reference; false once the registry is gone.
  static bool GetInstance(AVNodeReport** out);

 protected:
  ~AVNodeReport() override = default;
};

}  // namespace av
}  // namespace nskyz
