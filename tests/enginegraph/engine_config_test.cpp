// The engine's result texts and its configuration face.
#include <gtest/gtest.h>

#include <string>

#include "enginegraph/fw_eng_err_str.h"
#include "enginegraph/pyxo_config_impl.h"
#include "support/engine_log_capture.h"

namespace {

// Codes next to each other mark where each table ends: -9 still gets its numbered text while -10
// falls to the unknown text, and 4 is known while 5 is not.
TEST(FWEngErrStr, RowsOfTheThreeTables) {
  const struct {
    int code;
    const char* text;
  } rows[] = {
      {-1, "Generic Error"},
      {-2, "Generic Error -2"},
      {-9, "Generic Error -9"},
      {-10, "Unknown Error"},
      {0, "OK"},
      {4, "Need Input Data"},
      {5, "Unknown Error"},
      {PX::kFWErrItemNotFound, "Item Not Found"},
      {PX::kFWErrNullPointer, "Null Pointer"},
      {static_cast<int>(0x80010003u), "Error Creating Audio Renderer"},
      {static_cast<int>(0x80020000u), "Error FW xxx"},
      {0x20000, "Warning FW ooo"},
  };
  for (const auto& row : rows) EXPECT_STREQ(row.text, PX::FWEngErrStr(row.code)) << row.code;
}

// Adds nothing of its own; it lets the configuration be tested without building an engine.
class TestConfig : public PX::CPYXOConfigImpl {};

TEST(PyxoConfig, FeaturesIncludeExcludeAndRealise) {
  kyz_test::EngineLogCapture log;
  TestConfig config;
  EXPECT_EQ(0, config.ConfigIncludeFeature("pyxo_feature_rsfec"));
  // Including a feature twice answers 0 again and leaves the single bit 0x20, so the bit is set,
  // not added.
  EXPECT_EQ(0, config.ConfigIncludeFeature("pyxo_feature_rsfec"));
  EXPECT_EQ(0x20u, config.GetWorkingFeatures());
  // The working set and the realised set are separate: the realised one stays 0 until
  // ConfigRealise.
  EXPECT_EQ(0u, config.TCI_GetFeatures());
  EXPECT_EQ(0, config.ConfigExcludeFeature("pyxo_feature_ecm"));  // not set: nothing changes
  EXPECT_EQ(0x20u, config.GetWorkingFeatures());
  // Names are matched with their case, so this spelling is unknown and changes nothing.
  EXPECT_EQ(-1, config.ConfigIncludeFeature("pyxo_feature_RSFEC"));
  EXPECT_TRUE(
      log.Contains("[WARNING] CPYXOConfigImpl::IncludeFeature -- Unknown Feature [pyxo_feature_RSFEC]"));
  EXPECT_EQ(-1, config.ConfigExcludeFeature(nullptr));
  EXPECT_EQ(0, config.ConfigIncludeFeature("pyxo_feature_SpeechBreakDetect"));
  EXPECT_EQ(0, config.ConfigRealise());
  // Both included bits arrive together: 0x20 | 0x200 = 0x220.
  EXPECT_EQ(0x220u, config.TCI_GetFeatures());
  // ConfigInit drops what was included after the last realisation.
  EXPECT_EQ(0, config.ConfigIncludeFeature("pyxo_feature_InfoRecv"));
  EXPECT_EQ(0, config.ConfigInit());
  EXPECT_EQ(0x220u, config.GetWorkingFeatures());
}

}  // namespace
