/*
 * Follows the lowest or highest level of a signal: a level beyond V usually moves it at once,
 * while other levels fill a window from which V is set when it is full. That second path lets a
 * minimum climb again when the background gets louder. KYZ_noise_db4 and KYZ_noise_db5 share a
 * window step that also hands out audio. All progress between calls lives in the caller's memory,
 * so the same buffers and size must come back each time.
 */
#include "dsp/gain/level_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/sample_convert.h"

namespace {

constexpr float kWindowRiseLimitDb = 7.0f;
constexpr float kHoldDropDb = -65.0f;  // a fall below this from a deep floor is held
constexpr float kHoldFloorDb = -55.0f;
constexpr float kHoldAcceptDb = 15.0f;  // a held minimum this far below V is not taken
constexpr int32_t kHoldMs = 200;
constexpr int32_t kFrameMs = 20;
constexpr float kWindowRaiseDb = 2.0f;  // rise of KYZ_noise_db4 when a window lies far above V

int WindowCount(const int32_t* count, int size) { return *count >= 0 && *count < size ? *count : 0; }

// Appends level; true when the window is full (the count then restarts).
bool Append(float* history, int32_t* count, int size, float level) {
  int c = WindowCount(count, size);
  history[c++] = level;
  // Old slots need no clearing after a restart at 0: the window counts as full only once every
  // slot has been overwritten.
  if (c < size) {
    *count = c;
    return false;
  }
  *count = 0;
  return true;
}

float WindowMin(const float* history, int size) {
  return std::min(0.0f, *std::min_element(history, history + size));
}

// The minimum tracker shared by KYZ_noise_db3 and KYZ_noise_dbvip.
int TrackMinimum(float* value, int32_t* count, float* history, int size, float level, float floorDb) {
  if (size < 1) return 0;
  const float v = *value;
  if (level < v) {
    // An ignored drop leaves the count and history alone, so the window goes on: from V = -50 a
    // level of -61 is skipped, while from V = -30 it is taken at once.
    if (v < -40.0f && static_cast<double>(level) < static_cast<double>(v) - 10.0) return 0;
    *value = std::max(level, floorDb);
    *count = 0;
    return 1;
  }
  if (v > -56.0f && level > -40.0f && static_cast<double>(level) > static_cast<double>(v) + 21.0) return 0;
  if (!Append(history, count, size, level)) return 0;
  // The rise is limited per full window: V = -60 with a window minimum of -45 gives -53, and the
  // next window may add another 7 dB.
  const float m = WindowMin(history, size);
  *value = m - v > kWindowRiseLimitDb ? v + kWindowRiseLimitDb : m;
  return 1;
}

bool Restarts(float v, float level) {
  return level > -50.0f && static_cast<double>(level) > static_cast<double>(v) + 18.0;
}

void Copy(int16_t* to, const int16_t* from, int len) {
  if (len > 0) std::memcpy(to, from, sizeof(int16_t) * len);
}

void Truncate(int16_t* to, const float* from, int len) {
  for (int i = 0; i < len; ++i) to[i] = kyz_dsp::SatTrunc16(from[i]);
}

// Window step of KYZ_noise_db4/5: the window frame keeps the frame whose level fell below its slot.
// Returns with V and the output frame set when the window ends.
template <class TakeFrame>
void WindowStep(float* value, int32_t* count, float* history, int size, int32_t* update, int len,
                int16_t* windowFrame, int16_t* out, float level, TakeFrame takeFrame) {
  const int c = WindowCount(count, size);
  // The slot must be compared before Append overwrites it.
  if (history[c] > level) takeFrame(windowFrame);
  if (!Append(history, count, size, level)) return;
  const float m = WindowMin(history, size);
  const float v = *value;
  if (m - v > kWindowRiseLimitDb) {
    const float raised = v + kWindowRaiseDb;
    *value = raised;
    // The kept frame is turned down to suit the new V: with V = -60 and m = -45, raised is -58 and
    // the gain is 10^(-13/20), about 0.22.
    const float scale = static_cast<float>(std::pow(10.0, (static_cast<double>(raised) - m) / 20.0));
    for (int i = 0; i < len; ++i) out[i] = kyz_dsp::SatTrunc16(windowFrame[i] * scale);
  } else {
    *value = m;
    Copy(out, windowFrame, len);
  }
  *update = 1;
  // With the slots at 0, any level below 0 dB takes its frame in the next window.
  std::fill(history, history + size, 0.0f);
}

}  // namespace

extern "C" {

int KYZ_noise_db3(void*, float* value, int32_t* count, float* history, int size, float level) {
  return TrackMinimum(value, count, history, size, level, -80.0f);
}

int KYZ_noise_dbvip(void*, float* value, int32_t* count, float* history, int size, float level) {
  return TrackMinimum(value, count, history, size, level, -67.0f);
}

int KYZ_noise_db2(void*, float* value, int32_t* count, float* history, int size, float level) {
  if (size < 1) return 0;
  if (level < *value) {
    *value = level;
    *count = 0;
    return 1;
  }
  if (Restarts(*value, level)) {
    *count = 0;
    return 0;
  }
  if (!Append(history, count, size, level)) return 0;
  *value = WindowMin(history, size);
  return 1;
}

int KYZ_Max_dbCalcu(float* value, int32_t* count, float* history, int size, float level) {
  if (size < 1) return 0;
  if (level > *value) {
    *value = level;
    *count = 0;
    return 1;
  }
  // V comes down only through a full window: from -20, a window whose highest level is -35 sets it
  // to -35.
  if (!Append(history, count, size, level)) return 0;
  *value = std::max(-100.0f, *std::max_element(history, history + size));
  return 1;
}

int KYZ_noise_db4(float* value, int32_t* count, float* history, int size, int32_t* update, int32_t* hold,
                  float* holdMin, int32_t* done, const int16_t* in, int len, int16_t* holdFrame,
                  int16_t* windowFrame, int16_t* out, float level) {
  *done = 0;
  *update = 0;
  if (size < 1) return 0;
  len = std::max(len, 0);
  int result = 0;
  bool holding = false;  // a deep drop: straight to the hold bookkeeping
  if (level < *value) {
    *count = 0;
    // A fall is taken at once unless it lands below -65 from a V of -55 or less: -50 to -70 is
    // immediate, -60 to -70 goes through the hold.
    if (level >= kHoldDropDb || *value > kHoldFloorDb) {
      *value = level;
      *update = -1;
      Copy(out, in, len);
    } else {
      if (*hold == kHoldExpired) {
        // A finished hold is settled only when the next deep drop arrives. With V = -60 a held -70
        // is accepted and a held -80 discarded; either way a new hold starts with the present
        // frame.
        if (*holdMin >= *value - kHoldAcceptDb) {
          *value = *holdMin;
          *update = -1;
          Copy(out, holdFrame, len);
        }
        *hold = 0;
        *holdMin = 0.0f;
      }
      if (*hold == 0) {
        *hold = kHoldMs;
        *holdMin = 0.0f;
      } else if (*hold < 1) {
        return 0;
      }
      result = 1;
      holding = true;
    }
  } else if (!Restarts(*value, level)) {
    WindowStep(value, count, history, size, update, len, windowFrame, out, level,
               [&](int16_t* frame) { Copy(frame, in, len); });
  }
  // A running hold also counts down on frames without a deep drop, though the result is then 0.
  // From 200 it takes ten calls to expire, and the negative expired value ends the countdown here
  // until the next deep drop.
  if (!holding && *hold < 1) return 0;
  if (*holdMin > level) {
    *holdMin = level;
    Copy(holdFrame, in, len);
  }
  *done = 1;
  // The hold runs out once its 200 ms have been counted down.
  const int32_t next = *hold - kFrameMs;
  *hold = next < kFrameMs ? kHoldExpired : next;
  return result;
}

int KYZ_noise_db5(float* value, int32_t* count, float* history, int size, int32_t* update, int32_t*, float*,
                  int32_t* done, const float* in, int len, int16_t*, int16_t* windowFrame, int16_t* out,
                  float level) {
  *done = 0;
  *update = 0;
  if (size < 1) return 0;
  len = std::max(len, 0);
  if (level < *value) {
    *count = 0;
    *value = level;
    *update = -1;
    Truncate(out, in, len);
  } else if (!Restarts(*value, level)) {
    WindowStep(value, count, history, size, update, len, windowFrame, out, level,
               [&](int16_t* frame) { Truncate(frame, in, len); });
  }
  return 0;
}

}  // extern "C"
