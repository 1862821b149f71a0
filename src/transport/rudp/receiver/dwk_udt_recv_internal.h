// dwk_udt_recv_internal.h: constants and helpers shared by the receiver's implementation files.
#pragma once

#include <cstdint>

#include "transport/rudp/receiver/dwk_udt_recv.h"
#include "transport/rudp/runtime/udt_entry.h"

#define RLOG(level, ...) UDT_LOG(level, "CDWKUdtRecv", __VA_ARGS__)

namespace udt_recv {

// Mode bits as the receiver reads them.
constexpr uint32_t kModeSmall = 1u << 0;        // smaller defaults, short first-output wait
constexpr uint32_t kModeSpeed = 1u << 2;        // resend only what FEC cannot repair
constexpr uint32_t kModeAudioDirect = 1u << 3;  // audio bypasses the buffers
constexpr uint32_t kModeFullSpread = 1u << 5;   // full spread as target in speed mode
constexpr uint32_t kModeNoLinkMic = 1u << 6;    // no link-mic quick start

constexpr uint32_t kStartCheckMs = 1500;
constexpr uint32_t kLogFlagQuietMs = 400;
constexpr uint32_t kAudioGapResetMs = 2000;
constexpr uint32_t kAudioGapPlayDelayMs = 120;
constexpr uint32_t kDuplicateKeepMinMs = 6000;
constexpr uint32_t kLateBehindMs = 2000;
constexpr uint32_t kLateRunPullBack = 4;  // more than this many late packets in a row pull back
constexpr uint32_t kOutWaitMs = 501;
constexpr uint32_t kLossPassMs = 2000;
constexpr uint32_t kIdleChannelMs = 6001;
constexpr uint32_t kIdleClockStepMs = 999;
constexpr uint32_t kReqFailSweepMs = 4001;
constexpr uint32_t kLogFlagResetMs = 4001;
constexpr uint32_t kReqListStop = 31;
constexpr uint32_t kReqListMax = 100;
constexpr uint32_t kLostCut = 100;
constexpr uint32_t kSyncDeadBandMs = 50;
constexpr uint32_t kSyncStepMs = 21;
constexpr uint32_t kSyncDisableMs = 29999;
constexpr uint32_t kPlayDelayStepMs = 11;

inline bool IsVideo(uint8_t subType) { return subType == 2 || subType == 3 || subType == 7; }
inline uint32_t VideoBit(uint8_t subType) {
  return subType == 2 ? 1u : subType == 3 ? 2u : subType == 7 ? 4u : 0u;
}
inline uint8_t Index2SubType(int i) { return i == 0 ? 2 : i == 1 ? 3 : i == 2 ? 7 : i == 3 ? 1 : 0; }
inline uint32_t Max32(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline uint32_t Min32(uint32_t a, uint32_t b) { return a < b ? a : b; }
// One-shot bits of dwLogFlag: every kLogFlagResetMs all are set, and the next line of each kind is
// written at the louder level.
constexpr uint32_t kLogFlagArrival = 1u;   // a buffer's packet arrival
constexpr uint32_t kLogFlagOutput = 2u;    // a buffer's packet output
constexpr uint32_t kLogFlagTimeline = 4u;  // a user's timeline step
// Clears `bit`; true when it was set.
inline bool TakeLogFlag(uint32_t& flags, uint32_t bit) {
  const bool set = (flags & bit) != 0;
  flags &= ~bit;
  return set;
}
// What a packet weighs against the receiver's byte ceilings.
inline uint64_t PacketBytes(const tagDataPacket& p) { return p.pData ? p.pData->GetSize() : 0; }

}  // namespace udt_recv
