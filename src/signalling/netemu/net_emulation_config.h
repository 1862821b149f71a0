// net_emulation_config.h: NetInfo, the impairment values of "injury_config.xml", and
// NetEmulationConfig, which reads them with TinyXML.
//
// The file: a root element of any name with
//   injury_type (required)        0 off, 1 fixed values, 2 a schedule of steps
//   injury_direction (optional)   0 impair sent datagrams, 1 received ones
//   const_injury (required)       random_drop, delay, jitter, throttle and continuous_drop with
//                                 interval_num and drop_num ("2,5"), all required
//   change_injury (required)      its first injury_step and every sibling after it (any name) is a
//                                 step: time (seconds, fractions allowed) and the const_injury values
// Threads: a reader belongs to one thread.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "signalling/netemu/net_parameter.h"

class TiXmlDocument;
class TiXmlElement;

namespace nskyz {
namespace av {

// One step of the schedule.
struct DynamicNetPara {
  float fTime = 0;           // seconds the step lasts
  uint32_t dwEndOffset = 0;  // ms from the schedule's start to the step's end; computed
  NetParameter stValues;     // throttle, random drop, interval, drop positions, jitter, delay
};

struct NetInfo {
  uint32_t dwInjuryType = 0;
  uint32_t dwInjuryDirection = 0;
  NetParameter stValues;  // the fixed values
  std::vector<DynamicNetPara> vecDynamicSteps;
};

// One number of type T read from the text as a formatted stream extraction reads it (leading
// white space skipped, reading stops at the first character that is not part of the number); a
// text that does not start with a number gives 0.
template <class T>
void ConvertFromString(T& value, const std::string& text) {
  value = T();
  std::istringstream stream(text);
  stream >> value;
}

// Empties `out`, splits `text` in place at any of the delimiter characters (empty pieces are
// skipped) and appends each piece converted as ConvertFromString does. False only for a null text
// or null delimiters.
template <class T>
bool SpliteString(char* text, const char* delimiters, std::vector<T>& out);

class NetEmulationConfig {
 public:
  // Files larger than this are not read.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  bool LoadFromFile(const char* path);
  // The first element of the document.
  bool GetRootElement(TiXmlDocument* doc, TiXmlElement*& out);
  // The first child element of `parent` named `name`.
  bool GetElement(TiXmlElement* parent, TiXmlElement*& out, const char* name);
  // The next sibling element of any name.
  bool GetNextSiblingElement(TiXmlElement* element, TiXmlElement*& out);
  bool GetElementTextInt(TiXmlElement* parent, const char* name, uint32_t& value);
  bool GetElementTextFloat(TiXmlElement* parent, const char* name, float& value);
  bool GetElementTextString(TiXmlElement* parent, const char* name, std::string& value);
  bool GetNetInfo(NetInfo& out);

 private:
  // random_drop, delay, jitter, throttle and continuous_drop of `parent`.
  bool ReadImpairment(TiXmlElement* parent, NetParameter& values);

  NetInfo m_netInfo;
};

}  // namespace av
}  // namespace nskyz
