// config_json: any text through the JSON reader into a configuration value; the value survives a
// second trip through JsonCpp unchanged (the first trip already dropped what JSON cannot keep); its
// XML form can be written and the role lookups run on it.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "config/av_config_value.h"
#include "config/av_config_value_json.h"
#include "config/av_config_value_xml.h"
#include "config/av_control_config.h"
#include "foundation/log/log_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  namespace Json = nskyz::av::Json;
  Json::Value json;
  if (!Json::ParseJsonText(std::string(reinterpret_cast<const char*>(data), size), json)) return 0;
  nskyz::av::AVConfigValue value;
  Json::JsonValueToAVConfigValue(json, value);
  Json::Value written;
  Json::AVConfigValueToJsonValue(value, written);
  nskyz::av::AVConfigValue again;
  Json::JsonValueToAVConfigValue(written, again);
  if (again != value) __builtin_trap();
  Json::WriteCompactJson(written);
  TiXmlElement root("root");
  nskyz::av::Tinyxml::AVConfigValueToXmlElement(value, root);
  nskyz::av::AVConfigValue role = value;
  nskyz::av::AVConfigValue::CheckRoleConfigValue(role);
  // The role lookups made on a downloaded document.
  using nskyz::av::AVControlConfig;
  AVControlConfig::IsUsable(value);
  for (int type = 0; type <= 6; ++type) {
    const std::string name = AVControlConfig::MatchRoleName(type);
    AVControlConfig::GetRoleAudioValue(value, name);
    AVControlConfig::GetRoleVideoValue(value, name);
    AVControlConfig::GetRoleNetValue(value, name);
  }
  return 0;
}
