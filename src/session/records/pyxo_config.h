// pyxo_config.h: the engine configuration stub. The engine runs on its built-in configuration; the
// only reader of the stub's record is the engine holder's initialisation, which switches receiver
// reports on while byte 34 is non-zero. Also the media engine's ability record.
// Threads: the record is written by configuration updates and read by the holder's task; a torn
// read only decides one switch, so it is copied under no lock of its own beyond its atomic bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/cpu/cpu_level.h"

struct MediaEngineMobileConfig {
  uint8_t bytes[36];
};

class PyxoConfig {
 public:
  static constexpr int kRecordBytes = 36;
  static constexpr int kReceiverReportByte = 34;

  PyxoConfig();
  void init_config() {}
  void uninit_config() {}
  void clear_config() {}
  void UpdateConfigPayload(const char*) {}
  const char* getConfigPayload() { return nullptr; }
  std::string StrConfigKeypath(const std::string& defaultValue, const char*) { return defaultValue; }
  int IntConfigKeypath(int defaultValue, const char*) { return defaultValue; }
  double DoubleConfigKeypath(double defaultValue, const char*) { return defaultValue; }
  // Copies the record (null: nothing).
  void Deprecated_UpdateMediaEngineMobileConfig(const MediaEngineMobileConfig* config);
  uint8_t GetByte(int index) const;

 private:
  std::atomic<uint8_t> m_bytes[kRecordBytes];
};

extern PyxoConfig gPyxoConfig;

// The media engine's ability: the description of the local processor.
struct stMediaEngineAbilityDef {
  nskyz::av::tagCPULimit cpu;
  // Every field but the spare word.
  void CopyFrom(const stMediaEngineAbilityDef& other);
};
