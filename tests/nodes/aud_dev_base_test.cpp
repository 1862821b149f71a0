/*
 * Drives the audio device base through a small fake device and checks volume mapping, dB
 * conversion, metering, mute detection and the iOS device error mask. A volume set on the base
 * reaches the fake as a linear value, goes back into the base and returns as dB. Reading a volume
 * runs the other way, starting from the stored dB. The error mask and the status board belong to
 * the whole process, so the last test clears the mask before using it, while the others work on
 * devices of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/parser/parser.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/device/aud_dev_base.h"

namespace {

// A device that speaks dB: it keeps what the base hands it and answers it back.
class DbDevice : public PX::CAudDevBase {
 public:
  int GetDevCnt(int*) override { return 0; }
  int GetDevName(int, char*, int, char*, int) override { return 0; }
  int SelDev(int) override { return 0; }
  int GetSelDev(int*) override { return 0; }
  bool IsDevStarted() override { return false; }
  int GetCurrentDeviceInfo(char*, int, char*, int) override { return 0; }
  // Records the value in device range, then lets the base turn it into dB. Without the forward
  // call OnVolDB would not run on this path and lastDb would stay NaN.
  int OnVolLinear(uint32_t linear) override {
    lastLinear = linear;
    return CAudDevBase::OnVolLinear(linear);
  }
  int OnVolDB(float dB) override {
    lastDb = dB;
    return 0;
  }
  // The base reads the volume back through this, so a test can plant lastDb and see which linear
  // value it becomes.
  int GetVolDB(float* dB) override {
    *dB = lastDb;
    return 0;
  }

  // Wider than the uint32_t it stores, so -1 cannot be mistaken for a volume that arrived. NaN
  // plays the same part for lastDb.
  int64_t lastLinear = -1;
  float lastDb = NAN;
};

// The device error code the status board shows ("E:" of its text).
int StatusErrorCode() {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  std::vector<char> text(PX::CPYXOEngineStat::kStatTextBytes);
  stat->getAudioEngineStat(text.data(), static_cast<int>(text.size()));
  std::smatch m;
  const std::string s(text.data());
  // The pattern allows a sign because the code is read as an int. A text without the field gives
  // -12345, which no test expects.
  return std::regex_search(s, m, std::regex(" E:(-?[0-9]+) Ref:")) ? std::stoi(m[1]) : -12345;
}

struct VolumeCase {
  const char* name;
  std::function<void(DbDevice&)> setup;
  uint32_t volume;
  float gain;
  int64_t linear;
};

// Up to the volume maximum the gain stays 1 and the device does the work. Above it the device
// stays at its maximum and the gain supplies the rest: 131000 / 65500 = 2. A volume of 700000 is
// first cut to the limit 655000, which gives 655000 / 65500 = 10.
TEST(AudDevBaseTest, VolumeMapsOntoTheDeviceAndTheDigitalGain) {
  const std::vector<VolumeCase> cases = {
      {"default full scale", [](DbDevice&) {}, 65535, 1.0f, 65535},
      {"default zero keeps the device just above its minimum", [](DbDevice&) {}, 0, 1.0f, 99},
      {"twice the maximum is gain 2 at the device maximum",
       [](DbDevice& d) { d.SetVolRange(0, 65500, 655000); }, 131000, 2.0f, 65500},
      {"past the limit counts as the limit", [](DbDevice& d) { d.SetVolRange(0, 65500, 655000); }, 700000,
       10.0f, 65500},
      {"an empty device range passes 0", [](DbDevice& d) { d.SetDevVolRange(300, 300); }, 40000, 1.0f, 0},
      {"an empty volume range gives its minimum",
       [](DbDevice& d) {
         d.SetDevVolRange(0, 65535);
         d.SetVolRange(500, 500, 65535);
       },
       7000, 1.0f, 99},
      {"a set device range stays when the volume range changes",
       [](DbDevice& d) {
         // The device range must be set first here: volume 100 is the top of 0 to 100 and has to
         // land on 2000, the top of a range the second call left alone.
         d.SetDevVolRange(1000, 2000);
         d.SetVolRange(0, 100, 100);
       },
       100, 1.0f, 2000},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DbDevice dev;
    c.setup(dev);
    EXPECT_EQ(dev.SetDevVol(c.volume), 0);
    EXPECT_FLOAT_EQ(dev.GetDigitalGain(), c.gain);
    EXPECT_EQ(dev.lastLinear, c.linear);
    EXPECT_FALSE(std::isnan(dev.lastDb));
  }
}

// Volume 131000 puts the device at its maximum, 0 dB, which alone reads back as 65500. The digital
// gain of 2 has to be multiplied in to get 131000 again.
TEST(AudDevBaseTest, DeviceVolumeReadsBackThroughItsDb) {
  DbDevice dev;
  dev.SetVolRange(0, 65500, 655000);
  dev.SetDevVol(131000);
  EXPECT_FLOAT_EQ(dev.lastDb, 0.0f);
  uint32_t v = 0;
  EXPECT_EQ(dev.GetDevVol(&v), 0);
  EXPECT_EQ(v, 131000u);

  DbDevice empty;
  // The minimum of 100 differs from both 0 and 300, so the result shows which range it came from.
  empty.SetVolRange(100, 65535, 65535);
  empty.SetDevVolRange(300, 300);
  empty.SetDevVol(40000);
  EXPECT_EQ(empty.GetDevVol(&v), 0);
  EXPECT_EQ(v, 100u) << "an empty device range reads as the volume minimum";
  EXPECT_EQ(empty.GetDevVol(nullptr), PX::kFWErrNullPointer);
}

TEST(AudDevBaseTest, LinearVolumeBecomesDbDownToTheFloor) {
  struct Case {
    uint32_t devMin;
    float floorDb;  // 0 keeps the default -100
    uint32_t linear;
    float dB;
  };
  // One step above a minimum of 1000 is 1/64535 of the range, about -96.2 dB. That clears the
  // default floor of -100 but is held at -60 when the floor is raised.
  const float oneStep = 20.0f * std::log10(1.0f / 64535.0f);
  const std::vector<Case> cases = {
      {0, 0.0f, 0, -100.0f},       {1000, 0.0f, 1000, -100.0f},  {1000, 0.0f, 500, -100.0f},
      {1000, 0.0f, 1001, oneStep}, {1000, -60.0f, 1001, -60.0f}, {1000, 0.0f, 65535, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linear);
    DbDevice dev;
    dev.SetDevVolRange(c.devMin, 65535);
    if (c.floorDb != 0.0f) dev.SetDevVolMaxAtt(c.floorDb);
    dev.OnVolLinear(c.linear);
    EXPECT_NEAR(dev.lastDb, c.dB, 1e-3);
  }
  DbDevice dev;
  // Planted directly, without a volume set before it. The 7 below shows that the 0 was really
  // written.
  dev.lastDb = -100.0f;
  uint32_t linear = 7;
  dev.GetVolLinear(&linear);
  EXPECT_EQ(linear, 0u) << "at the floor the device is at its minimum";
}

TEST(AudDevBaseTest, LevelReadsZeroFromTheFifthStaleRead) {
  DbDevice dev;
  uint32_t level = 0;
  dev.GetDevLvl(&level);
  // 1000 * 65535 / 32768 is 1999.97, cut to 1999.
  dev.UpdateMeter(1000);
  std::vector<uint32_t> levels;
  for (int i = 0; i < 7; ++i) {
    dev.GetDevLvl(&level);
    levels.push_back(level);
  }
  // The first read sees the update; five more without one, and the fifth of those is 0.
  EXPECT_EQ(levels, (std::vector<uint32_t>{1999, 1999, 1999, 1999, 1999, 0, 0}));
  // The fifth stale read also cleared the meter itself. A meter still holding 1000 would decay to
  // 940 here and give a level above 0.
  dev.UpdateMeter(0);
  dev.GetDevLvl(&level);
  EXPECT_EQ(level, 0u) << "the reset meter decays from 0";
  dev.UpdateMeter(16384);
  // A lower peak does not replace the meter but lets it fall by a factor of 0.94: 16384 becomes
  // 15400.96, a level of about 30801.
  dev.UpdateMeter(0);
  dev.GetDevLvl(&level);
  EXPECT_NEAR(level, 16384 * 0.94 * 65535.0 / 32768.0, 1.0);
  dev.SetPostGain(0.5f);
  // Post gain and meter maximum scale only the reported level, now about 23.5. GetDevMeter still
  // answers 15400.
  dev.SetMeterMax(100);
  dev.GetDevLvl(&level);
  EXPECT_NEAR(level, 16384 * 0.94 * 0.5 * 100.0 / 32768.0, 1.0);
  EXPECT_EQ(dev.GetDevMeter(), static_cast<int>(16384 * 0.94f));
}

TEST(AudDevBaseTest, MuteCountsTheMagnitudeOfEverySample) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    bool mute;
  };
  // Putting the loud samples last means a scan that stops early would call the frame quiet. A
  // magnitude of 99 counts as quiet and 100 as loud.
  auto mixed = [](int loud, int quiet, int16_t loudValue) {
    std::vector<int16_t> v(static_cast<size_t>(quiet), 5);
    v.insert(v.end(), static_cast<size_t>(loud), loudValue);  // loud samples at the end
    return v;
  };
  const std::vector<Case> cases = {
      {"digital silence", std::vector<int16_t>(160, 0), true},
      {"minus one is quiet", std::vector<int16_t>(160, -1), true},
      {"minus 99 is quiet", std::vector<int16_t>(160, -99), true},
      {"one loud per hundred quiet", mixed(1, 100, -3000), true},
      {"two loud per hundred quiet", mixed(2, 100, -3000), false},
      {"a loud last quarter", mixed(40, 120, 100), false},
      {"negative loud samples", std::vector<int16_t>(160, -200), false},
  };
  DbDevice dev;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails.
    bool mute = !c.mute;
    EXPECT_EQ(dev.FrameIsMute(reinterpret_cast<const uint8_t*>(c.samples.data()),
                              static_cast<int>(c.samples.size() * 2), &mute),
              0);
    EXPECT_EQ(mute, c.mute);
  }
  bool mute = false;
  const uint8_t one = 0x7F;
  dev.FrameIsMute(&one, 1, &mute);
  EXPECT_TRUE(mute) << "under one sample";
  EXPECT_EQ(dev.FrameIsMute(&one, 1, nullptr), PX::kFWErrNullPointer);
}

TEST(AudDevBaseTest, ErrorMaskSetsBitsModulo32AndReportsOnlyChanges) {
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  PX::CPYXOEngineStat::GetInstance()->EnableEngineStatReport(true);
  // Clears bits that earlier code in the process may have recorded.
  RecorveriOSAudioDeviceError();
  uint32_t mask = 7;
  // 33 modulo 32 is bit 1, hence mask 2. The -1 further down wraps to bit 31.
  RecordiOSAudioDeviceError(33);
  EXPECT_EQ(GetiOSAudioDeviceError(&mask), 0);
  EXPECT_EQ(mask, 2u);
  EXPECT_EQ(StatusErrorCode(), 2);
  RecordiOSAudioDeviceError(28);
  EXPECT_EQ(StatusErrorCode(), 2 | (1 << 28));
  RecordiOSAudioDeviceError(-1);
  GetiOSAudioDeviceError(&mask);
  EXPECT_EQ(mask, 2u | (1u << 28) | (1u << 31));

  RecorveriOSAudioDeviceError();
  GetiOSAudioDeviceError(&mask);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(StatusErrorCode(), 0);
  // Plants a code that did not come from the mask. If clearing an empty mask reported 0, it would
  // overwrite the 77.
  PX::CPYXOEngineStat::GetInstance()->onReportDeviceErrorCode(77);
  RecorveriOSAudioDeviceError();
  EXPECT_EQ(StatusErrorCode(), 77) << "an empty mask reports nothing";
  EXPECT_EQ(GetiOSAudioDeviceError(nullptr), PX::kFWErrNullPointer);
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();

  EXPECT_EQ(PyxoGetPreferredHardwareSampleRate(), 48000);
  EXPECT_EQ(PyxoGetOutputChannels(), 1);
  EXPECT_EQ(PyxoGetInputChannels(), 1);
}

}  // namespace
