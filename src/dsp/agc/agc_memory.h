// agc_memory.h: the records of the automatic gain control: the caller-owned AGC record with its mode
// bits, the step and report records passed to every run, and the microphone profile and ES state the
// microphone helpers work on. Engine nodes write the configuration fields directly, so field order and
// widths are part of the interface.
// Threads: a record belongs to one caller (the owning node's processing thread) at a time; no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dynamics/dynamic.h"
#include "dsp/filter/filter.h"
#include "dsp/level/level_meter.h"
#include "dsp/pitch/pitch_dwk.h"
#include "dsp/pitch/pitch_ncc.h"
#include "dsp/resample/integer_resample.h"
#include "dsp/vad/speech_level.h"

extern "C" {

// Mode bits of KYZ_AGC_memory::flags.
constexpr uint32_t kAgcProcess = 0x001;      // output stage runs; clear: analyse and report only
constexpr uint32_t kAgcFollowNoise = 0x004;  // curve follows the noise floor, fast attack
constexpr uint32_t kAgcCurveFromEs = 0x008;  // curve re-set every frame from the ES kind
constexpr uint32_t kAgcVadToCurve = 0x010;   // VAD decision passed to the curve update
constexpr uint32_t kAgcPreGain = 0x040;      // pre-gain 0.55 before analysis
constexpr uint32_t kAgcGateOnly = 0x080;     // no dynamics stage, only the gate writes
constexpr uint32_t kAgcCompressor = 0x100;   // compressor curve instead of the near-neutral one
constexpr uint32_t kAgcGateAfter = 0x200;    // gate after the dynamics stage
constexpr uint32_t kAgcCurveLow = 0x400;     // curve update clamps 20 dB lower
constexpr uint32_t kAgcVadSkipMask = 0x818;  // none set (with simpleMode, no feedback): VAD skipped

// Bits of KYZ_MicProfile::micFlags.
constexpr uint16_t kMicBoostMayRise = 0x01;
constexpr uint16_t kMicStepBoost = 0x02;    // boost in boostStepDb steps between its limits
constexpr uint16_t kMicSwitchBoost = 0x04;  // boost on or off
constexpr uint16_t kMicAnalog = 0x08;       // gain is an analog device volume, 0.013 to 1.0
constexpr uint16_t kMicStepVol = 0x10;      // stepped device volume, 10 dB steps from 0 to 30 dB
constexpr uint16_t kMicDigital = 0x20;      // gain reported as a digital volume x65535
constexpr uint16_t kMicFixedKind = 0x40;    // read only by the profile comparison

constexpr int kJumpRows = 7;      // boost rows of the noise-jump table
constexpr int kJumpColumns = 21;  // gains 0.80 to 1.00 in 0.01 steps
constexpr int kNoiseMeanHistory = 120;
constexpr int kNoisePeakHistory = 100;
constexpr int kLevelMaxHistory = 210;
constexpr int kAgcMaxFrames = 1056;  // sample frames per channel of one call

struct KYZ_MicProfile {
  float digitalVolume;   // last digital gain reported, x65535
  float digitalGainMin;  // linear
  float digitalGainMax;
  float stepVolumeDb;  // current stepped volume (STEPVOL devices)
  float stepVolumeMinDb;
  float stepVolumeMaxDb;
  float stepVolumeStepDb;
  float analogVolume;  // last analog volume reported, x65535
  float analogGainMin;
  float analogGainMax;
  float boostDb;  // copy of the AGC's boost total
  float boostMinDb;
  float boostMaxDb;
  float boostStepDb;  // its magnitude is the step
  uint16_t micFlags;
  float noiseJumpTable[kJumpRows][kJumpColumns];  // noise seen per boost row and gain; 123.0 = not seen
  float jumpGain[kJumpRows];                      // gain above which the noise jumps; 1.1 = none
};
static_assert(sizeof(KYZ_MicProfile) == 676, "record layout is part of the interface");

struct KYZ_ES_memory {
  int32_t storedVad;  // VAD kept while the ES mode is 0
  int32_t esHang;
  float prevGain;  // AGC gain at the last ES down step
  int32_t scFlag;
  float fbOffsetDb;  // 0, 2 or 3, added to the relative reference level
  float fbLevelAdjDb;
  float fbFloorAdjDb;
  float fbDownHoldAdjMs;
  float fbUpHoldAdjMs;
  int32_t esCount;
  float esGain;  // linear
  int32_t esCountLimit;
  float esGainMax;
  float esGainStep;
  int32_t esActive;
  int32_t esKind;  // 0, 1 or 2
  int32_t esMode;  // the caller's ES mode of the last frame
  int32_t esActiveCopy, esKindCopy, esModeCopy;
};
static_assert(sizeof(KYZ_ES_memory) == 80, "record layout is part of the interface");

struct KYZ_AGC_memory;
// Factor >= 1 that enlarges a rise: (record, boost total, gain, linear step).
typedef float (*KYZ_GainMicMod)(KYZ_AGC_memory* agc, float boostTotal, float gain, float linearStep);

struct KYZ_AGC_memory {
  KYZ_MicProfile micProfile;
  KYZ_ES_memory es;
  KYZ_Dynamic_memory dynamics;
  KYZ_Level_memory level;
  KYZ_MicProfile savedMicProfile;  // stored by the caller from an earlier run; only read
  int32_t savedVolume;             // digital volume x65535 stored by the caller; -1 = none
  KYZ_PESV_memory pesv;
  float speechLevelDb;
  KYZ_Resample_memory resampler;  // to 8 kHz for the pitch estimator
  KYZ_pitch_NCC_memory pitch;
  KYZ_PitchDWK_memory periodAvg;
  int32_t burstHoldMs;
  int32_t pitchHoldMs;
  KYZ_Filter_memory preFilter;  // high-pass in front of the pitch estimator
  // Noise trackers.
  float noiseMeanDb;
  float noisePeakDb;
  float levelMaxDb;
  int32_t noiseMeanCount;
  int32_t noisePeakCount;
  int32_t levelMaxCount;
  float noiseMeanHistory[kNoiseMeanHistory];
  float noisePeakHistory[kNoisePeakHistory];
  float levelMaxHistory[kLevelMaxHistory];
  // Decision state.
  int32_t upCountMs;
  int32_t downCountMs;
  int32_t applyHoldMs;
  float gain;  // linear; for analog kinds the analog volume fraction
  int32_t clipFrame;
  int32_t lowGainCount;
  int32_t clipCount;
  int32_t boostFrame;
  int32_t boostVotes;
  int32_t vadActive;
  float windowMinNoiseDb;
  float boostDbTotal;
  float lastBoostDbTotal;
  float levelPeakDb;
  float windowMaxLevelDb;
  float levelMeanDb;
  int32_t vadHang;
  int32_t gateHold;
  int32_t initDone;
  int32_t boostUpCount;
  int32_t warmupMs;
  int32_t quietCount;
  int32_t silentCount;
  float minGainMem;
  int32_t minGainLock;
  int32_t activeCount;
  int32_t recoverCount;
  float floorGain;
  int32_t loudCount;
  float boostCapDb;
  // Tuning.
  float levelCeilDb;
  float refThrDb;
  float stepUpDb;
  float stepDownDb;
  int32_t upHoldMs;
  int32_t downHoldMs;
  int32_t clockMs;  // 20 ms per frame, saturating at 17000
  int32_t sameProfile;
  KYZ_GainMicMod gainModifier;
  int32_t clipWindow;   // frames
  int32_t boostWindow;  // frames
  float lowGainThr;
  int32_t lowGainLimit;
  int32_t clipLimit;
  int32_t boostVoteLimit;
  // Configuration, written by the caller before set-up.
  int32_t channels;  // 1, or 2 interleaved
  int32_t sampleRate;
  float levelOffsetDb;  // subtracted from measured levels
  float maxGainDb;
  float minGainDb;
  float initGainDb;
  float reserved;
  float micProps[4];     // -1 four times when nothing is known
  uint32_t flags;        // mode bits above
  int32_t micKind;       // 0 no microphone control; -30, -20, -5, -1, 10 select a kind
  int32_t feedbackMode;  // 0, 1 or 2
  int32_t simpleMode;
};
static_assert(sizeof(KYZ_AGC_memory) == 231864, "record layout is part of the interface");
static_assert(offsetof(KYZ_AGC_memory, resampler) == 3016 && offsetof(KYZ_AGC_memory, gain) == 231624 &&
                  offsetof(KYZ_AGC_memory, channels) == 231800,
              "record layout is part of the interface");

// Passed by the caller to every run.
struct KYZ_AGCStep {
  float stepDb;        // out: the gain step of this frame in dB, 0 when none
  float kept[4];       // the caller's; not read
  float refLevelDb;    // in: mean limiter reading of the caller's gain-scaled copy; -90 without gain above 1
  float noiseLevelDb;  // in: external noise level in dBFS; any positive value = not supplied
};
static_assert(sizeof(KYZ_AGCStep) == 28, "record layout is part of the interface");

struct KYZ_AGCReport {
  int32_t volume;        // out: device volume (x65535, 65535 = unity) or the boost step vote
  int32_t vad;           // out: 1 speech
  int32_t analogVolume;  // out: analog volume x65535 (analog kinds)
  int32_t unused;
  int32_t esMode;  // in: the ES mode of this frame, 0 none
};
static_assert(sizeof(KYZ_AGCReport) == 20, "record layout is part of the interface");

}  // extern "C"
