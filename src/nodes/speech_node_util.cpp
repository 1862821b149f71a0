/*
 * Works in place on the caller's 16-bit samples and keeps no state of its own. The last two
 * functions query the engine status singleton on every call, so their answers follow the current
 * graph and device state.
 */
#include "nodes/speech_node_util.h"

#include <cstring>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/sys_time.h"

namespace PX {

int FramePeak(const uint8_t* data, int len) {
  if (!data || len < 2) return 0;
  int peak = 0;
  for (int i = 0; i + 1 < len; i += 2) {
    int16_t s;
    // Copied bytewise because a byte pointer need not be aligned for int16_t; an odd trailing byte
    // is never read.
    memcpy(&s, data + i, sizeof s);
    const int a = s < 0 ? -static_cast<int>(s) : s;
    if (a > peak) peak = a;
  }
  return peak;
}

void ScaleSamples(int16_t* samples, int n, float gain) {
  for (int i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(static_cast<float>(samples[i]) * gain);
}

void AddClamped(int16_t* dst, const int16_t* add, int n) {
  for (int i = 0; i < n; ++i) {
    // Summed in 32 bits so the clamp sees the true value: 30000 + 10000 gives 40000, stored as
    // 32767.
    int32_t v = static_cast<int32_t>(dst[i]) + add[i];
    if (v > kSampleMax) v = kSampleMax;
    if (v < -kSampleMax) v = -kSampleMax;
    dst[i] = static_cast<int16_t>(v);
  }
}

uint32_t MsSinceGraphCreated() {
  return static_cast<uint32_t>(xc_tick_count()) - CPYXOEngineStat::GetInstance()->GetFWTopoCreatedMs();
}

bool InLowDelayLoopbackWithHeadset() {
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  return stat->GetAudioDeviceStat() == kDevStateHighQualityLowDelay && stat->isHeadSetOn();
}

}  // namespace PX
