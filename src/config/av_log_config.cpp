#include "config/av_log_config.h"

#include "config/local_xml_config.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char* kSection = "log";
constexpr int kInvalidLevelResult = 1004;
// Index = level number.
constexpr const char* kLevelNames[] = {nullptr, "error", "info", "debug", "verbose"};
constexpr int kLowestLevel = 1;
constexpr int kHighestLevel = 4;

}  // namespace

AVLogConfig::AVLogConfig() { m_default[kSection]["Level"] = AVConfigValue(kLevelNames[kLowestLevel]); }

bool AVLogConfig::Read() { return ReadLocalXmlConfig(kFileName, kSection, m_content); }

std::string AVLogConfig::GetLevelString() const {
  std::string level;
  if (FindLevelString(m_content, kSection, level)) return level;
  FindLevelString(m_default, kSection, level);
  return level;
}

int AVLogConfig::GetLevel() const { return LevelOfName(GetLevelString()); }

bool AVLogConfig::IsLevelStringExits() const {
  std::string level;
  return FindLevelString(m_content, kSection, level);
}

int AVLogConfig::SetLevel(int level) {
  if (level < kLowestLevel || level > kHighestLevel) return kInvalidLevelResult;
  if (m_content.type != AVConfigValueType_Object || !m_content.IsMember(kSection) ||
      m_content.GetMember(kSection).type != AVConfigValueType_Object) {
    m_content = m_default;
  }
  m_content[kSection]["Level"] = AVConfigValue(kLevelNames[level]);
  return 0;
}

int AVLogConfig::LevelOfName(const std::string& name) {
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    if (name == kLevelNames[level]) return level;
  }
  return 0;
}

}  // namespace av
}  // namespace nskyz
