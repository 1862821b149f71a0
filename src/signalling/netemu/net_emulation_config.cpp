/*
 * Parses the XML text with TinyXML and copies the impairment values into one NetInfo, which
 * GetNetInfo then hands out. The small getters report a missing element or text as false, and
 * LoadFromFile walks the root, the fixed values and the schedule with them, in that order. It
 * stops at the first required item that is missing and leaves what it has read so far in place, so
 * the values count only after it has returned true.
 */
#include "signalling/netemu/net_emulation_config.h"

#include <string.h>
#include <tinyxml.h>

#include "config/config_file.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

template <class T>
bool SpliteString(char* text, const char* delimiters, std::vector<T>& out) {
  out.clear();
  if (text == nullptr || delimiters == nullptr) return false;
  char* rest = nullptr;
  // strtok_r writes terminators into the text, which must therefore be writable, and keeps its
  // position in `rest`. "2,,5" gives 2 and 5.
  for (char* piece = strtok_r(text, delimiters, &rest); piece != nullptr;
       piece = strtok_r(nullptr, delimiters, &rest)) {
    T value;
    ConvertFromString(value, piece);
    out.push_back(value);
  }
  return true;
}

// The template's body is in this source file, so each further element type used elsewhere needs
// its own instantiation here, or the program does not link.
template bool SpliteString<unsigned int>(char*, const char*, std::vector<unsigned int>&);

bool NetEmulationConfig::GetRootElement(TiXmlDocument* doc, TiXmlElement*& out) {
  // The getters refuse an output pointer that is already set, so callers pass a fresh null one
  // each time. The element found belongs to the document and is valid only as long as the document
  // is.
  if (doc == nullptr || out != nullptr) return false;
  out = doc->FirstChildElement();
  return out != nullptr;
}

bool NetEmulationConfig::GetElement(TiXmlElement* parent, TiXmlElement*& out, const char* name) {
  if (parent == nullptr || name == nullptr || out != nullptr) return false;
  out = parent->FirstChildElement(name);
  return out != nullptr;
}

bool NetEmulationConfig::GetNextSiblingElement(TiXmlElement* element, TiXmlElement*& out) {
  if (element == nullptr || out != nullptr) return false;
  out = element->NextSiblingElement();
  return out != nullptr;
}

bool NetEmulationConfig::GetElementTextString(TiXmlElement* parent, const char* name, std::string& value) {
  value.clear();
  TiXmlElement* child = nullptr;
  if (!GetElement(parent, child, name)) return false;
  const char* text = child->GetText();
  // GetText gives null for an element without leading text, so an empty element counts as missing.
  if (text == nullptr) return false;
  value = text;
  return true;
}

bool NetEmulationConfig::GetElementTextInt(TiXmlElement* parent, const char* name, uint32_t& value) {
  value = 0;
  std::string text;
  if (!GetElementTextString(parent, name, text)) return false;
  // Only a missing element or text fails. "12abc" gives 12, and "abc" gives 0 with a result of
  // true.
  ConvertFromString(value, text);
  return true;
}

bool NetEmulationConfig::GetElementTextFloat(TiXmlElement* parent, const char* name, float& value) {
  value = 0;
  std::string text;
  if (!GetElementTextString(parent, name, text)) return false;
  ConvertFromString(value, text);
  return true;
}

bool NetEmulationConfig::GetNetInfo(NetInfo& out) {
  out = m_netInfo;
  return true;
}

bool NetEmulationConfig::ReadImpairment(TiXmlElement* parent, NetParameter& values) {
  if (!GetElementTextInt(parent, "random_drop", values.dwRandomDrop) ||
      !GetElementTextInt(parent, "delay", values.dwDelay) ||
      !GetElementTextInt(parent, "jitter", values.dwJitter) ||
      !GetElementTextInt(parent, "throttle", values.dwThrottle)) {
    return false;
  }
  TiXmlElement* cycle = nullptr;
  if (!GetElement(parent, cycle, "continuous_drop")) return false;
  if (!GetElementTextInt(cycle, "interval_num", values.dwIntervalNum)) return false;
  std::string positions;
  if (!GetElementTextString(cycle, "drop_num", positions)) return false;
  // The split cuts up the local copy, not the document's text.
  return SpliteString(&positions[0], ",", values.vecDropNum);
}

bool NetEmulationConfig::LoadFromFile(const char* path) {
  if (path == nullptr) return false;
  std::string text;
  const ConfigFileRead read = ReadConfigFile(path, kMaxFileBytes, text);
  if (read != ConfigFileRead::kOk) {
    // Only an oversized file is logged; other read failures just return false.
    if (read == ConfigFileRead::kTooLarge)
      KYZ_LOGE("%s is larger than %zu bytes, ignored", path, kMaxFileBytes);
    return false;
  }
  TiXmlDocument document;
  document.Parse(text.c_str());
  if (document.Error()) return false;
  TiXmlElement* root = nullptr;
  if (!GetRootElement(&document, root)) return false;

  if (!GetElementTextInt(root, "injury_type", m_netInfo.dwInjuryType)) return false;
  // The result is ignored because the getter has already set the value to 0, the send direction.
  GetElementTextInt(root, "injury_direction", m_netInfo.dwInjuryDirection);
  TiXmlElement* fixed = nullptr;
  if (!GetElement(root, fixed, "const_injury") || !ReadImpairment(fixed, m_netInfo.stValues)) return false;

  TiXmlElement* schedule = nullptr;
  if (!GetElement(root, schedule, "change_injury")) return false;
  m_netInfo.vecDynamicSteps.clear();
  TiXmlElement* step = nullptr;
  // A schedule without steps still loads; InitializeDynamic later switches the dynamic type off
  // for it.
  if (!GetElement(schedule, step, "injury_step")) return true;
  while (step != nullptr) {
    DynamicNetPara para;
    // An incomplete step ends the schedule but not the load: if the third step lacks its throttle,
    // the first two are kept.
    if (!GetElementTextFloat(step, "time", para.fTime) || !ReadImpairment(step, para.stValues)) return true;
    m_netInfo.vecDynamicSteps.push_back(std::move(para));
    // A new null pointer is needed for each step, as GetNextSiblingElement rejects one that is
    // set.
    TiXmlElement* next = nullptr;
    GetNextSiblingElement(step, next);
    step = next;
  }
  return true;
}

}  // namespace av
}  // namespace nskyz
