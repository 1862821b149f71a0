// av_report_config.h: the report level set by the local file "av_report_config.xml" in the default
// log directory: a root element holding "report" holding "Level" with "release" (1) or "debug" (2).
// A name outside the list gives 0. Without a usable file the level is "release".
// Threads: owned by the core context, which reads it once on the main thread; not locked.
#pragma once

#include <string>

#include "config/av_config_value.h"

namespace nskyz {
namespace av {

class AVReportConfig {
 public:
  static constexpr const char* kFileName = "av_report_config.xml";

  AVReportConfig();
  virtual ~AVReportConfig() = default;

  // True when the file was taken (it holds a "report" object).
  bool Read();
  // The file's "report" "Level" text, or "release".
  std::string GetLevelString() const;
  int GetLevel() const;
  void GetValue(AVConfigValue& out) const { out = m_content; }
  void SetValue(const AVConfigValue& value) { m_content = value; }

 private:
  AVConfigValue m_content;  // null until a successful Read
};

}  // namespace av
}  // namespace nskyz
