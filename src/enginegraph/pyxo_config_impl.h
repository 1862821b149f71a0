// pyxo_config_impl.h: the engine's configuration face ("pyxo_config"): the named features a client
// includes or excludes before the engine graph is built. The working mask changes with include and
// exclude; realising copies it to the realised mask, which the graph is built from.
// Threads: the masks are atomic words; the client configures from its own thread before the graph
// is built.
#pragma once

#include <atomic>
#include <cstdint>

namespace PX {

// Feature bits.
enum EPyxoFeature : uint32_t {
  PYXO_FEATURE_INDEV_WRAP = 0x1,
  PYXO_FEATURE_OUTDEV_WRAP = 0x2,
  PYXO_FEATURE_AP = 0x4,
  PYXO_FEATURE_ECM = 0x8,
  PYXO_FEATURE_AGCW = 0x10,
  PYXO_FEATURE_RSFEC = 0x20,
  PYXO_FEATURE_ADVANCED = 0x100,
  PYXO_FEATURE_SPEECH_BREAK_DETECT = 0x200,
  PYXO_FEATURE_AECMAEC = 0x400,
  PYXO_FEATURE_MODULE_REPORT = 0x800,
  PYXO_FEATURE_INFO_RECV = 0x1000,
};

class CPYXOConfiguration {
 public:
  virtual int ConfigInit() = 0;
  virtual int ConfigIncludeCompatibleFeatures() = 0;
  virtual int ConfigIncludeFeature(const char* name) = 0;
  virtual int ConfigExcludeFeature(const char* name) = 0;
  virtual int ConfigSetMixChannels(int channels) = 0;
  virtual int ConfigRealise() = 0;

 protected:
  virtual ~CPYXOConfiguration() = default;
};

class CPYXOConfigImpl : public CPYXOConfiguration {
 public:
  // Working mask = realised mask; 0.
  int ConfigInit() override;
  int ConfigIncludeCompatibleFeatures() override { return 0; }
  // The named feature's bit on (off) in the working mask; 0, or -1 with a warning for a name that is
  // null or no feature's (names compare exactly).
  int ConfigIncludeFeature(const char* name) override;
  int ConfigExcludeFeature(const char* name) override;
  int ConfigSetMixChannels(int /*channels*/) override { return 0; }
  // Realised mask = working mask; 0.
  int ConfigRealise() override;

  uint32_t TCI_GetFeatures() const { return m_nRealised.load(std::memory_order_relaxed); }
  uint32_t GetWorkingFeatures() const { return m_nWorking.load(std::memory_order_relaxed); }
  // The bit of a feature name, 0 for none.
  static uint32_t FeatureBit(const char* name);

 protected:
  ~CPYXOConfigImpl() override = default;

  std::atomic<uint32_t> m_nWorking{0};
  std::atomic<uint32_t> m_nRealised{0};
};

}  // namespace PX
