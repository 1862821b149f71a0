#include "config/local_xml_config.h"

#include <tinyxml.h>

#include "config/av_config_value_xml.h"
#include "config/config_file.h"
#include "config/local_config_directory.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

bool ReadLocalXmlConfig(const char* fileName, const char* section, AVConfigValue& content) {
  const std::string path = LocalConfigFilePath(fileName, true);
  if (path.empty()) return false;
  std::string text;
  const ConfigFileRead read = ReadConfigFile(path, kLocalXmlConfigMaxBytes, text);
  if (read != ConfigFileRead::kOk) {
    if (read == ConfigFileRead::kTooLarge)
      KYZ_LOGE("%s is larger than %zu bytes, ignored", fileName, kLocalXmlConfigMaxBytes);
    return false;
  }
  TiXmlDocument document;
  document.Parse(text.c_str());
  TiXmlElement* root = document.FirstChildElement();
  if (!root) return false;
  AVConfigValue value;
  Tinyxml::XmlElementToAVConfigValue(*root, value);
  if (value.type != AVConfigValueType_Object || !value.IsMember(section) ||
      value.GetMember(section).type != AVConfigValueType_Object) {
    return false;
  }
  content = std::move(value);
  return true;
}

bool FindLevelString(const AVConfigValue& content, const char* section, std::string& level) {
  if (content.type != AVConfigValueType_Object || !content.IsMember(section)) return false;
  const AVConfigValue sectionValue = content.GetMember(section);
  if (sectionValue.type != AVConfigValueType_Object || !sectionValue.IsMember("Level")) return false;
  const AVConfigValue levelValue = sectionValue.GetMember("Level");
  if (levelValue.type != AVConfigValueType_String) return false;
  level = levelValue.AsString();
  return true;
}

}  // namespace av
}  // namespace nskyz
