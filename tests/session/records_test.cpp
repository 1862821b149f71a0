// The audio parameter record and the engine configuration stub.
#include <gtest/gtest.h>

#include "session/records/me_aud_param.h"
#include "session/records/pyxo_config.h"

namespace {

TEST(MEAudParam, DefaultsAndByteEquality) {
  tagMEAudParam a;
  const uint32_t arq[8] = {2500, 100, 5, 2000, 20, 15, 0, 2000};
  // The eight words start at byte 82, which is no multiple of four, so they are compared as bytes.
  EXPECT_EQ(0, std::memcmp(arq, reinterpret_cast<const uint8_t*>(&a) + 82, sizeof(arq)));
  for (size_t i = 0; i < 82; ++i) EXPECT_EQ(0, reinterpret_cast<const uint8_t*>(&a)[i]) << i;
  tagMEAudParam b;
  EXPECT_TRUE(a == b);
  // Only the Kalman threshold differs: different records for the bridge, equal for operator!=.
  b.uKalmanThreshold = 7;
  EXPECT_FALSE(a == b);
  // operator!= is not the negation of operator==: it passes over uKalmanThreshold and uDspParam
  // but sees uSpare and bRRStatistics, so here both answer false.
  EXPECT_FALSE(a != b);
  b = a;
  b.uDspParam = 1;
  EXPECT_FALSE(a != b);
  b = a;
  b.uSpare = 1;
  EXPECT_TRUE(a != b);
  b = a;
  b.bRRStatistics = 1;
  EXPECT_TRUE(a != b);
}

TEST(PyxoConfigStub, BytesAndCopy) {
  PyxoConfig c;
  for (int i = 0; i < 36; ++i) EXPECT_EQ(i == 28 || i == 29 || i == 30 || i == 34 ? 1 : 0, c.GetByte(i)) << i;
  EXPECT_EQ(nullptr, c.getConfigPayload());
  EXPECT_EQ(5, c.IntConfigKeypath(5, "a.b"));
  EXPECT_EQ("x", c.StrConfigKeypath("x", "a.b"));
  MediaEngineMobileConfig m{};
  m.bytes[3] = 9;
  c.Deprecated_UpdateMediaEngineMobileConfig(&m);
  EXPECT_EQ(9, c.GetByte(3));
  // The update replaces the whole record, so byte 34, 1 by default, takes the 0 of the zeroed
  // source. A null source changes nothing.
  EXPECT_EQ(0, c.GetByte(34));
  c.Deprecated_UpdateMediaEngineMobileConfig(nullptr);
  EXPECT_EQ(9, c.GetByte(3));
}

TEST(MediaEngineAbility, CopyKeepsTheSpareWord) {
  stMediaEngineAbilityDef a;
  stMediaEngineAbilityDef b;
  b.cpu.clock = 3400;
  b.cpu.cores = 4;
  b.cpu.spare = 99;
  a.cpu.spare = 5;
  a.CopyFrom(b);
  EXPECT_EQ(3400u, a.cpu.clock);
  EXPECT_EQ(4u, a.cpu.cores);
  // The copy goes field by field: the target keeps its own 5 instead of taking the source's 99.
  EXPECT_EQ(5u, a.cpu.spare);
}

}  // namespace
