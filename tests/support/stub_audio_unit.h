// stub_audio_unit.h: a shared audio unit that answers every device query with "nothing set", for
// tests that only need some unit registered; a test's own unit derives from it and overrides what
// the test is about.
// Threads: as the unit's callers; the stub keeps no state.
#pragma once

#include <cstdint>

#include "engine/device/audio_unit_generic.h"

namespace kyz_test {

class StubAudioUnit : public PX::AudioUnitGeneric {
 public:
  int GetScene() override { return 0; }
  const char* GetMode() override { return ""; }
  uint32_t GetIOsubtype() override { return 0; }
  const char* GetTips() override { return ""; }
  int getDevState(PX::DevStat_t*) override { return 0; }
  int SetPlaybackAudioDeviceID(uint32_t) override { return 0; }
  int SetRecordingAudioDeviceID(uint32_t) override { return 0; }
  int AcquireAudioDevice(bool) override { return 0; }
};

}  // namespace kyz_test
