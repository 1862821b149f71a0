/*
 * Finds a feedback loop by matching the incoming frame against earlier signal from loopRing, then
 * attenuates the frame or runs it through the echo canceller. KYZ_HowlingRun_API scores matches
 * over many frames until Decide trips and then applies the configured method, while
 * KYZ_HowlingRun2_API reacts to a single hit and holds the suppression. The order is
 * KYZ_HowlingReset_API, the caller's settings, KYZ_HowlingCalcu_API, then frames. The timers count
 * 20 ms per call whatever n is. In the part1 and part2 form the ring is read in the first and
 * written in the second, so the two have to alternate.
 */
#include "aec/howling/howling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "aec/aecmaec/aecmaec_log.h"
#include "dsp/echo/ec_delay.h"
#include "engineos/pyxo_log.h"

namespace {

constexpr float kNoiseDb = -85.0f;
constexpr float kMeterTime = 0.5f;
constexpr float kMeterReleaseMs = 300.0f;
constexpr float kReferenceLagSeconds = 0.18f;
constexpr int kFrameMs = 20;
constexpr int kFirstHoldMs = 15980;
constexpr int kRetryWindowMs = 24000;
constexpr int32_t kQuickJumpMs = 110;

struct MatcherSet {
  int32_t block;
  float sim;
  float minActive;
  int32_t maxDelayMs;
};
constexpr MatcherSet kQuickSet = {25, 0.6f, 0.25f, 1700};
constexpr MatcherSet kNormalSet = {45, 0.616f, 0.4f, 1400};

void WriteMatcher(KYZ_Howling_memory* s, const MatcherSet& set, int32_t jumpMs) {
  FPAUTHENTICATE_memory* m = &s->matcher;
  m->shortBlock = m->quietBlock = m->longBlock = set.block;
  m->matchSim = m->confirmSim = set.sim;
  m->minActive = set.minActive;
  m->maxDelayMs = set.maxDelayMs;
  m->lowBandHz = 0.0f;
  m->fpMode = KYZ_AHRAFS_MODE_SPEECH;
  m->rate1 = m->rate2 = s->sampleRate;
  m->activeDb = m->confirmDb = -50.0f;
  m->jumpMs = jumpMs;
  FPAUTHENTICATECalcu_API(m);
}

void CopyIfApart(const int16_t* in, int16_t* out, int n) {
  if (in != out && n > 0) std::memmove(out, in, sizeof(int16_t) * n);
}

// Scaling multiplies in double precision and truncates toward zero.
int16_t Scale(int16_t x, double g) { return static_cast<int16_t>(std::trunc(x * g)); }

int MonoCount(const KYZ_Howling_memory* s, int n) { return s->channels == 2 ? n / 2 : n; }

// Refuses a call the fixed buffers cannot take; the output is then the input.
bool Refused(KYZ_Howling_memory* s, const int16_t* in, int n, int16_t* out, int perChannelLimit,
             int channels) {
  // An n of 0 is accepted, so the callers have to cope with an empty frame. Past this test a
  // channel fits the kHowlingMaxFrame buffers.
  if (in && n >= 0 && n <= perChannelLimit * channels) return false;
  if (in && out && n > 0) CopyIfApart(in, out, n);
  if (aecmaec_log::Thinned(&s->logCount))
    PYXO_LOG(PYXO_LOG_INFO, "Howling: a call of %d samples refused\n", n);
  return true;
}

// The left channel of a stereo frame, or the frame itself.
const int16_t* LeftChannel(const int16_t* in, int n, int channels, int16_t* scratch, int* m) {
  // A mono frame is handed back without a copy, so the result may alias the caller's input. An odd
  // stereo count loses its last sample.
  if (channels != 2) {
    *m = n;
    return in;
  }
  *m = n / 2;
  for (int i = 0; i < *m; ++i) scratch[i] = in[2 * i];
  return scratch;
}

float FrameLevel(KYZ_Howling_memory* s, const int16_t* x, int m) {
  if (m < 1) return s->meter.level;
  float levels[kHowlingMaxFrame];
  KYZ_LevelRun_API(&s->meter, x, m, levels);
  double sum = 0.0;
  for (int i = 0; i < m; ++i) sum += levels[i];
  return static_cast<float>(sum / m);
}

// Loud time grows by 20 ms a frame and shrinks by 100. From zero, the 101st loud frame in a row
// sets loud2s at 2020 ms, and loud9s follows at 9020 ms. The flags outlast the counter: they clear
// after unbroken quiet of 6020 and 9020 ms, while loudMs is emptied after about 3 s of it.
void TrackLoudness(KYZ_Howling_memory* s) {
  if (s->levelMin > -24.0f) {
    if (s->loudMs < 50000) s->loudMs += kFrameMs;
    s->quietMs = 0;
    if (s->loudMs >= 2001) s->loud2s = 1;
    if (s->loudMs >= 9001) s->loud9s = 1;
  } else {
    s->loudMs = s->loudMs < 100 ? 0 : s->loudMs - 100;
    if (s->quietMs > 9999) {
      s->loudMs = 0;
    } else {
      const int before = s->quietMs;
      s->quietMs += kFrameMs;
      if (before >= 2981) {
        s->loudMs = 0;
      } else {
        if (s->loudMs >= 2001) s->loud2s = 1;
        if (s->loudMs >= 9001) s->loud9s = 1;
      }
    }
  }
  if (s->quietMs >= 6001) s->loud2s = 0;
  if (s->quietMs >= 9001) s->loud9s = 0;
}

// The score rises by 3 on a hit and falls by 2 on a miss, so from zero a threshold of 12 takes
// five hits in a row (15) and 750 takes 251. Sustained loudness raises the threshold; a lower
// levelMin or fewer active frames never raise it.
bool Decide(const KYZ_Howling_memory* s) {
  int threshold;
  if (s->loud9s) {
    threshold = 750;
  } else if (s->loud2s) {
    threshold = 360;
  } else {
    static const int kRows[4][3] = {{210, 75, 12}, {210, 120, 18}, {210, 150, 30}, {270, 210, 120}};
    const int row = s->activeFrames <= 99 ? 0 : s->activeFrames <= 199 ? 1 : s->activeFrames <= 249 ? 2 : 3;
    const float lower = row == 3 ? -42.0f : -40.0f;
    const int column = s->levelMin > -32.0f ? 0 : s->levelMin > lower ? 1 : 2;
    threshold = kRows[row][column];
  }
  return s->score > threshold;
}

// Pops the reference, adds the masking noise to x and runs the matcher.
int Match(KYZ_Howling_memory* s, const int16_t* x, int m) {
  // The pop comes first so that the reader advances by m even when the noise step fails; otherwise
  // the lag to the writer would grow.
  kyz_dsp::LoopRingPop(s->loopRing, &s->ringRead, s->ringWrite, s->delayed, m);
  int16_t noisy[kHowlingMaxFrame];
  if (!kyz_dsp::AddMaskingNoise(&s->noise, x, m, noisy)) return 0;
  return FPAUTHENTICATERun_API(&s->matcher, s->delayed, m, noisy, m);
}

void Push(KYZ_Howling_memory* s, const int16_t* x, int n, int stride = 1) {
  kyz_dsp::LoopRingPush(s->loopRing, s->ringRead, &s->ringWrite, x, n, stride);
}

// Detection steps 1 to 8; the analysed input goes into the ring when push is set.
int DetectOnly(KYZ_Howling_memory* s, const int16_t* in, int n, bool push) {
  if (Refused(s, in, n, nullptr, kHowlingMaxFrame, s->channels == 2 ? 2 : 1)) return 0;
  if (s->detectWindowMs >= 1) {
    // With a window of 1000 ms the 50th call reaches the limit and returns 0, so 49 frames are
    // analysed. KYZ_HowlingRun2_API counts the same field down.
    if (s->timerB < s->detectWindowMs) s->timerB += kFrameMs;
    if (s->timerB >= s->detectWindowMs) return 0;
  }
  int16_t left[kHowlingMaxFrame];
  int m = 0;
  const int16_t* x = LeftChannel(in, n, s->channels, left, &m);
  const float level = FrameLevel(s, x, m);
  KYZ_noise_db2_MU(nullptr, &s->levelMin, &s->levelCount, s->levelWindow, kHowlingLevelWindow, level);
  TrackLoudness(s);
  const int r = Match(s, x, m);
  if (push) Push(s, x, m);
  if (level > -23.5f && s->activeFrames <= 999) ++s->activeFrames;
  s->score = r ? s->score + 3 : std::max(s->score - 2, 0);
  return Decide(s) ? 1 : 0;
}

int DetectOnlyPart2(KYZ_Howling_memory* s, const int16_t* frame, int n) {
  const int channels = s->frameChannels == 2 ? 2 : 1;
  if (Refused(s, frame, n, nullptr, kHowlingMaxFrame, channels)) return 0;
  // Tests the window without moving timerB, which part1 has already advanced for this frame.
  if (s->detectWindowMs >= 1 && s->timerB >= s->detectWindowMs) return 0;
  Push(s, frame, channels == 2 ? n - n % 2 : n, channels);
  return 0;
}

// Passes the mono frame through the canceller in its howling mode into out (the input on a refusal).
void Suppress(KYZ_Howling_memory* s, const int16_t* in, int n, int16_t* out) {
  if (s->canceller) Aecmaec_set_NS_Howling(s->canceller, 1);
  int outLen = 0, echoState = 0;
  if (Aecmaec_Process(s->canceller, in, static_cast<int16_t>(n), out, &outLen, 0, &echoState, 0, 1) != 0) {
    CopyIfApart(in, out, n);
  }
}

// Steps 3 and 4 of the full method: the reference match and the method's processing; the mono result
// is written to mono (out itself for a mono stream).
void FullMethod(KYZ_Howling_memory* s, const int16_t* in, int n, int16_t* out, int16_t* mono) {
  int16_t left[kHowlingMaxFrame];
  int m = 0;
  const int16_t* x = LeftChannel(in, n, s->channels, left, &m);
  const bool stereo = s->channels == 2;
  int r = 0;
  if (s->fingerprintOn) {
    r = Match(s, x, m);
  } else {
    // The canceller needs s->delayed and the ring reader has to keep pace, so the reference is
    // popped even with matching off.
    kyz_dsp::LoopRingPop(s->loopRing, &s->ringRead, s->ringWrite, s->delayed, m);
  }
  auto canceller = [&] {
    Aecmaec_BufferFarend(s->canceller, s->delayed, m);
    int outLen = 0, echoState = 0;
    if (Aecmaec_Process(s->canceller, x, m, mono, &outLen, 0, &echoState, 1, 1) != 0) CopyIfApart(x, mono, m);
    if (r) {
      for (int i = 0; i < m; ++i) mono[i] = Scale(mono[i], 0.2);
    }
    if (stereo) {
      for (int i = 0; i < m; ++i) out[2 * i] = out[2 * i + 1] = mono[i];
    }
  };
  auto attenuate = [&](double extra) {
    for (int i = 0; i < m; ++i) {
      // For a mono stream mono is out, and writing it here too would attenuate an in-place frame
      // twice. Truncation happens at both steps: 1239 becomes 123, and with extra = 0.5 then 61.
      if (stereo) mono[i] = Scale(Scale(x[i], 0.1), extra);
    }
    for (int i = 0; i < n; ++i) out[i] = Scale(Scale(in[i], 0.1), extra);
  };
  switch (s->method) {
    case 2:
      canceller();
      break;
    case 3: {
      const float level = FrameLevel(s, x, m);
      KYZ_noise_db2_MU(nullptr, &s->levelMin, &s->levelCount, s->levelWindow, kHowlingLevelWindow, level);
      // A levelMin above -18 restarts a hold of 4980 ms. The next 248 quieter frames are still
      // attenuated; the 249th brings quietTimer to 0 and hands over to the canceller, which keeps
      // the signal until levelMin passes -18 again.
      if (s->levelMin > -18.0f) {
        s->quietTimer = 4980;
        attenuate(1.0);
      } else if (s->quietTimer <= 19) {
        s->quietTimer = 0;
        canceller();
      } else if ((s->quietTimer -= kFrameMs) == 0) {
        canceller();
      } else {
        attenuate(1.0);
      }
      break;
    }
    case 4:
      attenuate(r ? 0.5 : 1.0);
      break;
    default:
      if (stereo) std::copy(x, x + m, mono);
      CopyIfApart(in, out, n);
      break;
  }
}

int RunFull(KYZ_Howling_memory* s, const int16_t* in, int n, int16_t* out, bool split) {
  const int channels = s->channels == 2 ? 2 : 1;
  if (!out || Refused(s, in, n, out, kHowlingMaxFrame, channels)) return -1;
  if (s->method == 1) {
    const int r = DetectOnly(s, in, n, !split);
    CopyIfApart(in, out, n);
    return r;
  }
  // Nothing in this function leaves state 1, so after a detection later frames skip DetectOnly and
  // go straight to the method.
  if (s->howlingState != 1) {
    if (DetectOnly(s, in, n, !split)) {
      s->howlingState = 1;
      WriteMatcher(s, kQuickSet, kQuickJumpMs);
      if (split) {
        // The frame that trips detection is popped twice, by DetectOnly and by FullMethod. The
        // copy lets part2 push twice as well, this input and then its own frame, which keeps the
        // ring lag steady. The unsplit form makes both pushes within this call.
        s->savedFlag = 1;
        std::copy(in, in + n, s->savedFrame);
      }
    }
    if (s->howlingState != 1) {
      CopyIfApart(in, out, n);
      return 0;
    }
  }
  int16_t monoScratch[kHowlingMaxFrame];
  int16_t* mono = channels == 2 ? monoScratch : out;
  FullMethod(s, in, n, out, mono);
  // Once howling is detected the ring takes the processed signal, so the reference follows what
  // was sent out.
  if (!split) Push(s, mono, MonoCount(s, n));
  return s->method * s->howlingState;
}

}  // namespace

extern "C" {

// state has to be zeroed or previously reset memory, because a non-null canceller is freed.
// Settings such as sampleRate, channels, method and detectWindowMs are kept. KYZ_HowlingCalcu_API
// has to follow, as it initialises the new canceller and moves ringWrite ahead of ringRead.
void KYZ_HowlingReset_API(KYZ_Howling_memory* state) {
  if (!state) return;
  // A canceller held from an earlier reset is freed, not leaked.
  if (state->canceller) Aecmaec_Free(state->canceller);
  state->canceller = Aecmaec_Creat(&state->cancellerStatus, 1);
  std::memset(state->loopRing, 0, sizeof state->loopRing);
  state->ringRead = state->ringWrite = 0;
  FPAUTHENTICATEReset_API(&state->matcher);
  KYZ_GeneratorReset_API(&state->noise);
  KYZ_LevelReset_API(&state->meter);
  state->levelMin = 0.0f;
  state->levelCount = 0;
  std::fill(state->levelWindow, state->levelWindow + kHowlingLevelWindow, 0.0f);
  state->quietTimer = state->loudMs = state->quietMs = 0;
  state->loud2s = state->loud9s = state->score = state->activeFrames = 0;
  state->howlingState = 0;
  state->savedFlag = 0;
  state->timerA = state->timerB = 0;
  state->holdFrames = 0;
}

int KYZ_HowlingCalcu_API(KYZ_Howling_memory* state) {
  if (!state) return -1;
  const int rate = state->sampleRate;
  // The canceller is not initialised for a rate the matcher refuses. The rest of the set-up still
  // runs before the error is returned, so a result of -1 leaves a rewritten state.
  const bool accepted = kyz_dsp::AhrafsAccepts(KYZ_AHRAFS_MODE_SPEECH, rate) &&
                        Aecmaec_Init(state->canceller, rate, rate, rate, 0, 1) == 0;
  WriteMatcher(state, state->howlingState == 1 ? kQuickSet : kNormalSet, 165);
  kyz_dsp::ConfigureMaskingNoise(&state->noise, rate, kNoiseDb);
  state->meter.channels = 1;
  state->meter.sampleRate = rate;
  state->meter.timeValue = kMeterTime;
  state->meter.releaseMs = kMeterReleaseMs;
  KYZ_LevelCalcu_API(&state->meter);
  state->ringRead = 0;
  const float lag = std::floor(kReferenceLagSeconds * static_cast<float>(rate));
  // The writer starts ahead of the reader by the reference lag, 2880 samples for 0.18 s at 16 kHz.
  // Equal pops and pushes then preserve that distance, and the clamp keeps it inside the ring.
  state->ringWrite =
      static_cast<int32_t>(std::clamp(lag, 0.0f, static_cast<float>(kyz_dsp::kLoopRingSamples - 1)));
  if (!accepted) {
    PYXO_LOG(PYXO_LOG_ERROR, "Howling: sample rate %d refused\n", rate);
    return -1;
  }
  return 0;
}

float KYZ_HowlingRun2_API(KYZ_Howling_memory* state, const int16_t* in, int n, int16_t* out) {
  if (!state) return -1.0f;
  if (!out || Refused(state, in, n, out, kHowlingMaxFrame, 1)) return -1.0f;
  kyz_dsp::LoopRingPop(state->loopRing, &state->ringRead, state->ringWrite, state->delayed, n);
  int16_t noisy[kHowlingMaxFrame];
  kyz_dsp::AddMaskingNoise(&state->noise, in, n, noisy);
  const int r = FPAUTHENTICATERun_API(&state->matcher, state->delayed, n, noisy, n);

  bool hold = r >= 1;
  // A first hit moves state 0 to 2 and switches the matcher to the quick set. No branch of this
  // function leaves 2, so the return value then stays 2 and holdFrames decides whether a frame is
  // suppressed.
  if (state->howlingState != 2) {
    if (r >= 1 && state->howlingState == 0) {
      state->howlingState = 2;
      WriteMatcher(state, kQuickSet, kQuickJumpMs);
      state->timerA = kFirstHoldMs;
    } else {
      const int before = state->timerA;
      if (state->timerA >= 1) state->timerA -= kFrameMs;
      if ((before < 1 || state->timerA <= 0) && state->howlingState == 1) {
        state->howlingState = 0;
        state->timerB = kRetryWindowMs;
      }
    }
    if (state->timerB >= 1) {
      const int before = state->timerB;
      state->timerB -= kFrameMs;
      if (r >= 1 && before >= 21) state->howlingState = 2;
    }
  }
  bool suppress = true;
  if (hold) {
    // A hit suppresses its own frame and the next kHowlingHoldFrames - 1 misses, because the
    // counter is lowered before it is tested. Another hit restarts the hold.
    state->holdFrames = kHowlingHoldFrames;
  } else {
    // The counter keeps falling while nothing is held, but never past its range.
    if (state->holdFrames > INT_MIN) --state->holdFrames;
    suppress = state->holdFrames > 0;
  }
  if (suppress) {
    Suppress(state, in, n, out);
  } else {
    CopyIfApart(in, out, n);
  }
  Push(state, out, n);
  return static_cast<float>(state->howlingState);
}

int KYZ_HowlingRun_API(KYZ_Howling_memory* state, const int16_t* in, int n, int16_t* out) {
  return state ? RunFull(state, in, n, out, false) : -1;
}

int HowlingRun_API_part1(KYZ_Howling_memory* state, const int16_t* in, int n, int16_t* out) {
  return state ? RunFull(state, in, n, out, true) : -1;
}

// Makes up the push that HowlingRun_API_part1 left out, so it has to follow each part1 call;
// skipping it would let the reader catch up with the writer.
int HowlingRun_API_part2(KYZ_Howling_memory* state, const int16_t* frame, int n) {
  if (!state) return -1;
  if (state->method == 1 || state->howlingState != 1) {
    DetectOnlyPart2(state, frame, n);
  } else if (state->savedFlag) {
    state->savedFlag = 0;
    DetectOnlyPart2(state, state->savedFrame, n);
  }
  if (state->method != 1 && state->howlingState == 1) {
    const int channels = state->frameChannels == 2 ? 2 : 1;
    if (!Refused(state, frame, n, nullptr, kHowlingMaxFrame, channels)) {
      Push(state, frame, channels == 2 ? n - n % 2 : n, channels);
    }
  }
  return 0;
}

int HowlingRun_API_detectonly(KYZ_Howling_memory* state, const int16_t* in, int n) {
  return state ? DetectOnly(state, in, n, true) : 0;
}

int HowlingRun_API_detectonly_part1(KYZ_Howling_memory* state, const int16_t* in, int n) {
  return state ? DetectOnly(state, in, n, false) : 0;
}

int HowlingRun_API_detectonly_part2(KYZ_Howling_memory* state, const int16_t* frame, int n) {
  return state ? DetectOnlyPart2(state, frame, n) : 0;
}

// Tracks a running minimum. A lower value is taken at once and restarts the window; the level can
// rise after a full window without one, to that window's lowest value, capped at 0. With length 3,
// level -40 and inputs -30, -35, -32, the third call sets -35.
int KYZ_noise_db2_MU(void*, float* level, int32_t* count, float* window, int length, float value) {
  if (!level || !count || !window || length < 1) return 0;
  if (*level > value) {
    *level = value;
    *count = 0;
    return 1;
  }
  // The count belongs to the caller and indexes window, so a value out of range starts again at 0.
  if (*count < 0 || *count >= length) *count = 0;
  window[(*count)++] = value;
  if (*count < length) return 0;
  *level = std::min(0.0f, *std::min_element(window, window + length));
  *count = 0;
  return 1;
}

int KYZ_HowlingFree_API(KYZ_Howling_memory* state) {
  if (!state || !state->canceller) return 0;
  const int r = Aecmaec_Free(state->canceller);
  // Clearing the pointer makes a second call return 0 and keeps KYZ_HowlingReset_API from freeing
  // the canceller again. The state memory itself stays with the caller.
  state->canceller = nullptr;
  return r;
}

}  // extern "C"
