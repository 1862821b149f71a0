#include "config/config_sys_info_new.h"

namespace {

// Switch index to bit of the service's switch word.
constexpr int kSwitchBits[ConfigSysInfoNew::kSwitches] = {0, 3, 1, 2, 4, 5, 6, 30, 31, 32, 33, 35};

}  // namespace

int ConfigSysInfoNew::SwitchBit(int index) {
  return index >= 0 && index < kSwitches ? kSwitchBits[index] : -1;
}

bool ConfigSysInfoNew::SwtichInfo::Get(int index) const {
  if (index == kSwitches - 2) return m_isHowlingEnable;
  if (index == kSwitches - 1) return m_isRNNEnable;
  return index >= 0 && index < kSwitches - 2 && m_switches[index];
}

void ConfigSysInfoNew::SwtichInfo::Set(int index, bool on) {
  if (index == kSwitches - 2) {
    m_isHowlingEnable = on;
  } else if (index == kSwitches - 1) {
    m_isRNNEnable = on;
  } else if (index >= 0 && index < kSwitches - 2) {
    m_switches[index] = on;
  }
}
