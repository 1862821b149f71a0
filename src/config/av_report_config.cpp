#include "config/av_report_config.h"

#include "config/local_xml_config.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char* kSection = "report";

// {"report": {"Level": "release"}}, shared by every instance, made at the first construction.
const AVConfigValue& DefaultContent() {
  static const AVConfigValue content = [] {
    AVConfigValue v;
    v[kSection]["Level"] = AVConfigValue("release");
    return v;
  }();
  return content;
}

}  // namespace

AVReportConfig::AVReportConfig() { DefaultContent(); }

bool AVReportConfig::Read() { return ReadLocalXmlConfig(kFileName, kSection, m_content); }

std::string AVReportConfig::GetLevelString() const {
  std::string level;
  if (FindLevelString(m_content, kSection, level)) return level;
  FindLevelString(DefaultContent(), kSection, level);
  return level;
}

int AVReportConfig::GetLevel() const {
  const std::string level = GetLevelString();
  if (level == "release") return 1;
  if (level == "debug") return 2;
  return 0;
}

}  // namespace av
}  // namespace nskyz
