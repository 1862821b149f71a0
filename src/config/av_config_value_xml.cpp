#include "config/av_config_value_xml.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace nskyz {
namespace av {
namespace Tinyxml {

namespace {

// Holds "%lf" of any double (the largest has 309 digits before the point) and "%d" of any int.
constexpr int kNumberTextBytes = 400;

bool IsBlank(const char* text) {
  for (; *text; ++text) {
    if (*text != ' ' && (*text < '\t' || *text > '\r')) return false;
  }
  return true;
}

void ClassifyText(const char* text, AVConfigValue& target) {
  int number = 0;
  // sscanf gives EOF for empty or blank text: that counts as the number 0.
  if (std::sscanf(text, "%d", &number) == 1 || IsBlank(text)) {
    target = AVConfigValue(number);
    return;
  }
  double real = 0.0;
  int used = 0;
  // "%lf" also reads the "inf" of "info" and the "nan" of "nancy"; a word is not a number, or the log
  // level "info" could never be given.
  if (std::sscanf(text, "%lf%n", &real, &used) == 1 &&
      !(!std::isfinite(real) && std::isalnum(static_cast<unsigned char>(text[used])))) {
    target = AVConfigValue(real);
    return;
  }
  if (std::strcmp(text, "true") == 0) {
    target = AVConfigValue(true);
  } else if (std::strcmp(text, "false") == 0) {
    target = AVConfigValue(false);
  } else {
    target = AVConfigValue(text);
  }
}

void AppendText(TiXmlElement& target, const char* text) { target.LinkEndChild(new TiXmlText(text)); }

}  // namespace

void XmlElementToAVConfigValue(TiXmlElement& source, AVConfigValue& target) {
  TiXmlElement* child = source.FirstChildElement();
  if (!child) {
    const char* text = source.GetText();
    ClassifyText(text ? text : "", target);
    return;
  }
  for (; child; child = child->NextSiblingElement()) {
    AVConfigValue converted;
    XmlElementToAVConfigValue(*child, converted);
    if (converted.type != AVConfigValueType_Null) target[std::string(child->Value())] = converted;
  }
}

void AVConfigValueToXmlElement(AVConfigValue& source, TiXmlElement& target) {
  char number[kNumberTextBytes];
  switch (source.type) {
    case AVConfigValueType_Int32:
      std::snprintf(number, sizeof number, "%d", source.AsInt32());
      AppendText(target, number);
      break;
    case AVConfigValueType_Boolean:
      AppendText(target, source.AsBoolean() ? "true" : "false");
      break;
    case AVConfigValueType_String:
      AppendText(target, source.AsString().c_str());
      break;
    case AVConfigValueType_Double:
      std::snprintf(number, sizeof number, "%lf", source.AsDouble());
      AppendText(target, number);
      break;
    case AVConfigValueType_Object:
      ForEachNonNullMember(source, [&](const std::string& name, AVConfigValue& member) {
        auto* element = new TiXmlElement(name.c_str());
        AVConfigValueToXmlElement(member, *element);
        target.LinkEndChild(element);
      });
      break;
    case AVConfigValueType_Null:
      break;
  }
}

}  // namespace Tinyxml
}  // namespace av
}  // namespace nskyz
