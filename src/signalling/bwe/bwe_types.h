// bwe_types.h: the values the receive-side bandwidth estimation passes between its over-use
// detector, its rate controller and its user: the detector's verdict, the controller's state and
// region, and one input of the controller.
// Threads: plain values.
#pragma once

#include <cstdint>

namespace AVREST {

// The detector's verdict on the path from the sender.
enum BandwidthUsage : int32_t {
  kBwNormal = 0,
  kBwUnderusing = 1,
  kBwOverusing = 2,
};

enum RateControlState : int32_t {
  kRcHold = 0,
  kRcIncrease = 1,
  kRcDecrease = 2,
};

// Where the estimate stands against the highest rate seen so far.
enum RateControlRegion : int32_t {
  kRcNearMax = 0,
  kRcAboveMax = 1,
  kRcMaxUnknown = 2,
};

// Display names ("NORMAL", "UNDER USING", "OVER USING"; "HOLD", "INCREASE", "DECREASE"); "" for
// values outside the enumerations.
const char* BandwidthUsageName(int32_t usage);
const char* RateControlStateName(int32_t state);

struct RateControlInput {
  RateControlInput(BandwidthUsage state = kBwNormal, uint32_t incoming = 0, double noise = 1.0)
      : _bwState(state), _incomingBitRate(incoming), _noiseVar(noise) {}

  BandwidthUsage _bwState;
  uint32_t _incomingBitRate;  // bits per second
  double _noiseVar;
};

}  // namespace AVREST
