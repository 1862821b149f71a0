/*
 * Translates feature names into bits and edits the working mask with them. ConfigRealise publishes
 * the edits, while ConfigInit copies the other way and so discards any edits not yet realised.
 */
#include "enginegraph/pyxo_config_impl.h"

#include <cstring>

#include "engineos/pyxo_log.h"

namespace PX {

namespace {

struct FeatureName {
  const char* name;
  uint32_t bit;
};

// Include and exclude both look names up here, so a feature without an entry can't be switched by
// name.
const FeatureName kFeatures[] = {
    {"pyxo_feature_indev_wrap", PYXO_FEATURE_INDEV_WRAP},
    {"pyxo_feature_outdev_wrap", PYXO_FEATURE_OUTDEV_WRAP},
    {"pyxo_feature_ap", PYXO_FEATURE_AP},
    {"pyxo_feature_ecm", PYXO_FEATURE_ECM},
    {"pyxo_feature_agcw", PYXO_FEATURE_AGCW},
    {"pyxo_feature_rsfec", PYXO_FEATURE_RSFEC},
    {"pyxo_feature_advanced", PYXO_FEATURE_ADVANCED},
    {"pyxo_feature_SpeechBreakDetect", PYXO_FEATURE_SPEECH_BREAK_DETECT},
    {"pyxo_feature_aecmaec", PYXO_FEATURE_AECMAEC},
    {"pyxo_feature_ModuleReport", PYXO_FEATURE_MODULE_REPORT},
    {"pyxo_feature_InfoRecv", PYXO_FEATURE_INFO_RECV},
};

}  // namespace

uint32_t CPYXOConfigImpl::FeatureBit(const char* name) {
  if (!name) return 0;
  for (const FeatureName& f : kFeatures) {
    if (strcmp(f.name, name) == 0) return f.bit;
  }
  return 0;
}

int CPYXOConfigImpl::ConfigInit() {
  m_nWorking.store(m_nRealised.load());
  return 0;
}

int CPYXOConfigImpl::ConfigIncludeFeature(const char* name) {
  const uint32_t bit = FeatureBit(name);
  // 0 can serve as "not found" because each entry in the table has a nonzero bit.
  if (!bit) {
    PYXO_LOG(PYXO_LOG_WARNING, "[WARNING] CPYXOConfigImpl::IncludeFeature -- Unknown Feature [%s]\n",
             name ? name : "(null)");
    return -1;
  }
  // One atomic step, so simultaneous edits of different bits aren't lost: 0x4 with 0x20 included
  // gives 0x24.
  m_nWorking.fetch_or(bit);
  return 0;
}

int CPYXOConfigImpl::ConfigExcludeFeature(const char* name) {
  const uint32_t bit = FeatureBit(name);
  if (!bit) {
    PYXO_LOG(PYXO_LOG_WARNING, "[WARNING] CPYXOConfigImpl::ExcludeFeature -- Unknown Feature [%s]\n",
             name ? name : "(null)");
    return -1;
  }
  m_nWorking.fetch_and(~bit);
  return 0;
}

int CPYXOConfigImpl::ConfigRealise() {
  m_nRealised.store(m_nWorking.load());
  return 0;
}

}  // namespace PX
