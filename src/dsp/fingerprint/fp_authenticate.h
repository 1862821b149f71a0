// fp_authenticate.h: fingerprint delay matcher. Both signals become streams of 32-bit audio
// fingerprints (one per 64-sample hop at the fingerprint rate); the newest block of the second
// signal's fingerprints is compared with every block of the first signal's history by the number of
// differing bits. A close enough match is a detection (a delay is reported); a stricter one is a
// confirmation (the stored delay is updated). The delay in milliseconds derived from the stored one
// falls at once but rises by a large step only after repeated confirmation.
// The module only decides whether two sounds match; it guards nothing.
// Threads: a record belongs to one caller at a time. No allocation: working buffers are on the stack.
#pragma once

#include <cstdint>

#include "dsp/fingerprint/ahrafs.h"

extern "C" {

constexpr int kFpActiveRing = 256;   // longest block
constexpr int kFpHistory = 1024;     // fingerprints kept per signal
constexpr int kFpFramesPerCall = 5;  // fingerprint frames one call may yield per signal
constexpr int kFpNoDelay = -123;
constexpr int kFpMaxDistance = 8192;

struct FPAUTHENTICATE_memory {
  uint16_t activeRing[kFpActiveRing];  // per-frame flags: level above activeDb
  int32_t activeIdx;
  int32_t activeCount;
  float invBlock;   // 1 / ringLen
  int32_t ringLen;  // current block length, at most 256
  KYZ_AHRAFS_memory extract1;
  KYZ_AHRAFS_memory extract2;
  uint32_t hist1[kFpHistory];  // first-signal fingerprints, oldest first
  int32_t count1;
  uint32_t hist2[kFpHistory];  // second-signal fingerprints, oldest first
  int32_t count2;
  float delayMsNow;  // the delay FPAUTHENTICATE_delayRealtime_API reports (ms)
  int32_t raiseCount;
  int32_t matchDelay;  // frames, of the last detection
  int32_t haveStored;
  int32_t storedDelay;  // frames
  int32_t confirmed;    // a confirmation in the current call
  int32_t minDist;      // best distance of the last search
  float activeFraction;
  int32_t quietFrames;
  int32_t loudFrames;
  int32_t reblockFirst;  // requests to re-derive the limits (echo-delay calibration)
  int32_t reblockLong;
  int32_t matchLimit;
  int32_t confirmLimit;
  int32_t maxLag;  // frames
  int32_t firstBand;
  // Settings.
  int32_t shortBlock;  // block before a delay is stored (adaptive variants)
  int32_t quietBlock;  // block after long silence (adaptive variants)
  float lowBandHz;
  int32_t fpMode;  // fingerprint mode of both extractors
  int32_t rate1;
  int32_t rate2;
  int32_t block;  // current block length (derived)
  int32_t longBlock;
  float matchSim;       // agreeing-bit fraction for a detection
  float confirmSimNow;  // for a confirmation (derived)
  float confirmSim;
  float confirmSimFirst;
  float confirmSimQuiet;
  float activeDb;
  float confirmDb;
  float minActive;
  int32_t maxDelayMs;
  int32_t jumpMs;
};
static_assert(sizeof(FPAUTHENTICATE_memory) == 836592, "record layout is part of the interface");

// Clears the activity ring, both extractors, both histories and the counters, and sets the starting
// values; the settings stay.
void FPAUTHENTICATEReset_API(FPAUTHENTICATE_memory* m);
// Presets of the settings block (rates untouched); each returns m.
FPAUTHENTICATE_memory* FPAUTHENTICATEecdelaySettings_API(FPAUTHENTICATE_memory* m);
FPAUTHENTICATE_memory* FPAUTHENTICATEecdelayhowlingSettings_API(FPAUTHENTICATE_memory* m);
FPAUTHENTICATE_memory* FPAUTHENTICATEechodetectSettings_API(FPAUTHENTICATE_memory* m);
// Derives the extractors, block, limits and maxLag from the settings and clears the histories. 0, or
// -1 (nothing changed) when an extractor refuses fpMode or a rate.
int FPAUTHENTICATECalcu_API(FPAUTHENTICATE_memory* m);
// The fixed-block matcher: 1 for a detection, else 0. A call that could yield more than five
// fingerprint frames for either signal (or whose blocks an extractor refuses) changes nothing and
// gives 0.
int FPAUTHENTICATERun_API(FPAUTHENTICATE_memory* m, const int16_t* first, int firstLen, const int16_t* second,
                          int secondLen);
// The two adaptive matchers (the second searches only the newest maxLag frames), with the same result.
int FPAUTHENTICATERun_API_ecdelay(FPAUTHENTICATE_memory* m, const int16_t* first, int firstLen,
                                  const int16_t* second, int secondLen);
int FPAUTHENTICATERun_API_ecdelay_v1(FPAUTHENTICATE_memory* m, const int16_t* first, int firstLen,
                                     const int16_t* second, int secondLen);
// matchDelay in milliseconds.
float FPAUTHENTICATE_delay_API(const FPAUTHENTICATE_memory* m);
// The smoothed delay in milliseconds: falls and small rises at once, a rise of jumpMs or more only on
// the fifth confirmed call.
float FPAUTHENTICATE_delayRealtime_API(FPAUTHENTICATE_memory* m);
// Agreeing-bit fraction of the last search.
double FPAUTHENTICATE_samerate_API(const FPAUTHENTICATE_memory* m);

}  // extern "C"

namespace kyz_dsp {

// Whether the run functions take blocks of these lengths now (at most five frames per signal).
bool FpAccepts(const FPAUTHENTICATE_memory* m, int firstLen, int secondLen);

}  // namespace kyz_dsp
