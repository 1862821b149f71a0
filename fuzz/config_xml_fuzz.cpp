// config_xml: any text parsed by TinyXML and converted into a configuration value, as the local level
// files are; the value's role check, its JSON form and its XML form can be made.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "config/av_config_value.h"
#include "config/av_config_value_json.h"
#include "config/av_config_value_xml.h"
#include "foundation/log/log_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TiXmlDocument document;
  document.Parse(text.c_str());
  TiXmlElement* element = document.FirstChildElement();
  if (!element) return 0;
  nskyz::av::AVConfigValue value;
  nskyz::av::Tinyxml::XmlElementToAVConfigValue(*element, value);
  nskyz::av::Json::Value json;
  nskyz::av::Json::AVConfigValueToJsonValue(value, json);
  TiXmlElement root("root");
  nskyz::av::Tinyxml::AVConfigValueToXmlElement(value, root);
  nskyz::av::AVConfigValue::CheckRoleConfigValue(value);
  return 0;
}
