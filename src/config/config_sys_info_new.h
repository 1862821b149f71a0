// config_sys_info_new.h: the client configuration record the configuration service returns: the
// local-log switch, camera and audio-engine values, twelve feature switches, an audio switch point
// and a list of typed texts. A field the service leaves out keeps its default.
// Threads: a plain value; its holder guards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ConfigSysInfoNew {
  static constexpr int kCameraValues = 10;
  static constexpr int kEngineValues = 8;
  static constexpr int kSwitches = 12;
  static constexpr int kPointValues = 4;

  struct CameraInfo {
    bool bIsBeConfig = false;
    uint32_t values[kCameraValues] = {0};
  };
  struct CrennPyxoInfo {
    bool bIsBeConfig = false;
    uint32_t values[kEngineValues] = {0};
  };
  // Switches by index 0 to 11; each is set by one bit of the service's switch word.
  struct SwtichInfo {
    bool bIsBeConfig = false;
    bool m_switches[kSwitches - 2] = {true, true, false, true, true, false, false, false, false, false};
    bool m_isHowlingEnable = false;  // index 10: the engine's howling suppression
    bool m_isRNNEnable = false;      // index 11

    bool Get(int index) const;
    void Set(int index, bool on);
  };
  struct AudioSwitchPointInfo {
    bool bIsBeConfig = false;
    uint32_t values[kPointValues] = {0};
    std::string text;
    uint32_t moreValues[kPointValues] = {0};
    std::string secondText;
  };
  struct TransBuffer {
    uint32_t type = 0;
    std::string content;
  };

  // The bit of the switch word that sets switch `index`.
  static int SwitchBit(int index);

  bool m_bIsWriteLocalLog = true;
  CameraInfo m_cameraInfo;
  CrennPyxoInfo m_crennPyxoInfo;
  SwtichInfo m_SwitchInfo;
  AudioSwitchPointInfo m_audioPointInfo;
  std::vector<TransBuffer> transBufferList;
  bool m_bIsFilled = false;  // true once filled from a response
};
