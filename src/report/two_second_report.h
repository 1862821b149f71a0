// two_second_report.h: the two-second report writer's settings (level and directory) and the message
// bodies handed to it, kept in memory; no file is written from here.
// Threads: every member may be called from any thread; m_lock guards the fields.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class TwoSecondReport : public AVObject {
 public:
  static bool GetInstance(TwoSecondReport** out);

  void SetReportLevel(int level);
  void SetDir(std::string dir);
  // Keeps the body of a report file kind (1 to 4); false for another kind or a bad buffer.
  bool WritePBDate(const char* name, int kind, const char* data, int length);

  int ReportLevel();
  std::string Dir();
  size_t BodyCount();

 private:
  TwoSecondReport() = default;
  ~TwoSecondReport() override = default;

  std::mutex m_lock;  // guards the fields below
  int m_level = 0;
  std::string m_dir;
  std::vector<std::string> m_bodies;
};

}  // namespace av
}  // namespace nskyz
