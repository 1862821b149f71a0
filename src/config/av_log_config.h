// av_log_config.h: the log level set by the local file "av_config.xml" in the default log directory:
// a root element (any name) holding "log" holding "Level" with "error" (1), "info" (2), "debug" (3)
// or "verbose" (4); "verbose" also switches on the detailed logs of the reliable-UDP layer and of the
// portability layer. A name outside the list gives 0. Without a usable file the level is "error".
// Threads: owned by the core context, which reads it once on the main thread; not locked.
#pragma once

#include <string>

#include "config/av_config_value.h"

namespace nskyz {
namespace av {

class AVLogConfig {
 public:
  static constexpr const char* kFileName = "av_config.xml";

  AVLogConfig();
  virtual ~AVLogConfig() = default;

  // True when the file was taken (it holds a "log" object).
  bool Read();
  // The file's "log" "Level" text, or the default "error".
  std::string GetLevelString() const;
  // The number of GetLevelString, 0 for an unknown name.
  int GetLevel() const;
  // True when the file gives "log" "Level" as a text.
  bool IsLevelStringExits() const;
  bool GetUdtDetail() const { return GetLevel() == kLevelVerbose; }
  bool GetXplatformDetail() const { return GetLevel() == kLevelVerbose; }
  // Stores the name of `level` (GetLevel's numbering) as "log" "Level"; AV_ERR_INVALID_ARGUMENT outside 1
  // to 4.
  int SetLevel(int level);
  void GetValue(AVConfigValue& out) const { out = m_content; }
  void SetValue(const AVConfigValue& value) { m_content = value; }

  // The number of a level name; 0 for a name outside the list.
  static int LevelOfName(const std::string& name);

 private:
  static constexpr int kLevelVerbose = 4;

  AVConfigValue m_content;  // null until a successful Read
  AVConfigValue m_default;  // {"log": {"Level": "error"}}
};

}  // namespace av
}  // namespace nskyz
