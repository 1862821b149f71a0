/*
 * Drives one canceller instance, from creation through far-end queueing to the processed near end.
 * Far-end calls convert the render signal to the core rate and queue it in the framework.
 * Aecmaec_Process converts the near end, draws one aligned far-end block per 10 ms from that
 * queue, and turns its activity into the flags that steer the filter and the suppressor. Those
 * flags and counters live on the instance and carry over between calls, so blocks must arrive in
 * time order. Aecmaec_Init has to succeed after Aecmaec_Creat, because until then the zeroed rates
 * make buffering and processing return errors.
 */
#include "aec/aecmaec/aecmaec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "aec/aecmaec/aecmaec_log.h"
#include "aec/ns/noise_suppression.h"
#include "engineos/pyxo_log.h"

namespace {

// Zero is not in the table, so an instance whose rates were never set is refused by the same test
// as an odd rate.
constexpr int kSupportedRates[] = {8000, 16000, 24000, 32000, 44100, 48000, 96000, 192000};
constexpr int kFilterBlock = 64;
constexpr int kFilterPartitions = 16;
constexpr int kNsFrameMs = 20;
constexpr float kVadScale = 32767.0f;
// Debounce, hangover and echo-present counts advance once per Aecmaec_Process call, while the
// far-talk counts further down advance once per 10 ms block.
constexpr int kDebounceHold = 6;
constexpr int kHangoverBlocks = 19;
constexpr int kEchoPresentHoldCalls = 51;
constexpr int kEchoPresentOnCalls = 4;
constexpr int kFarTalkConvergeBlocks = 100;
constexpr int kFarQuietMean = 200;
constexpr int kFarLoudPeak = 1000;
constexpr int kFarActivePeak = 449;
constexpr int kFarLatchBlocks = 5;
constexpr int kRnnLevelStart = -30;

bool Supported(int rate) {
  return std::find(std::begin(kSupportedRates), std::end(kSupportedRates), rate) != std::end(kSupportedRates);
}

// Samples in 10 ms, for example 441 at 44100 Hz. An unset rate of 0 gives 0, which CheckNearLength
// tests before it divides.
int BlockOf(int rate) { return (rate + 50) / 100; }

// Far-end activity of one aligned 10 ms block, then the far-talk state handed to the filter.
void AnalyseFar(AecmaecInst* h, const int16_t* far, int b) {
  // The far-talk counters are kept in the reserved words of the detector state, so they last
  // between blocks and are indexed by the kFar names.
  TdVAD_State* v = &h->farVad;
  int32_t* word = v->reserved;
  v->blockPeak = 0.0f;
  int peak = 0;
  int64_t magnitude = 0;
  for (int i = 0; i < b; ++i) {
    peak = std::max(peak, static_cast<int>(far[i]));
    magnitude += std::abs(static_cast<int>(far[i]));
  }
  // Compares sums instead of dividing: at 160 samples a block is quiet when its absolute values
  // total less than 32000, a mean below 200.
  const bool quiet = magnitude < static_cast<int64_t>(kFarQuietMean) * b;
  int farTalk = 0;
  // Until one block reaches a peak of 1000 and a mean of 200, nothing is passed to the detector
  // and far talk stays 0. After that block kFarSeen keeps the gate open, for quiet blocks too.
  if ((peak < kFarLoudPeak || quiet) && !word[kFarSeen]) {
    farTalk = 0;
  } else {
    word[kFarSeen] = 1;
    int active = 0;
    for (int i = 0; i < b; ++i) active += TdVAD_ProcessOneFloat(v, static_cast<float>(far[i]));
    bool decided = false;
    // More than two thirds of the samples must be voted active: with 160 samples the limit is 106,
    // so 107 votes are needed.
    if (active > (2 * b) / 3) {
      v->blockDecision = 1;
      if (peak > kFarActivePeak && !quiet) {
        ++word[kFarActiveBlocks];
        word[kFarQuietBlocks] = 0;
      } else {
        // A block voted active but too weak counts as quiet, without clearing the run of active
        // blocks.
        ++word[kFarQuietBlocks];
      }
    } else {
      // The old count is tested. With the count at 0, the first two inactive blocks see 0 and 1
      // and leave the active count alone; the third sees 2 and clears it, so short pauses do not
      // restart the count.
      const int before = word[kFarQuietBlocks]++;
      v->blockDecision = 0;
      if (before >= 2) {
        word[kFarActiveBlocks] = 0;
        farTalk = word[kFarLatch];
        decided = true;
      }
    }
    if (!decided) {
      // The latch is set at the sixth counted active block, since the count must exceed 5. Nothing
      // in this function clears it, so pauses in the far-end signal still report far talk.
      if (word[kFarActiveBlocks] > kFarLatchBlocks) word[kFarLatch] = 1;
      farTalk = word[kFarLatch];
    }
  }
  PYXO_AecEchoRecord* echo = &h->filter->echo;
  echo->farTalk = farTalk;
  // The count stops at 101, which is the value that ends convergence: 101 far-talk blocks, about
  // one second of far-end signal. Clearing convergenceMute then also ends the zeroed output in
  // Aecmaec_Process.
  if (farTalk && echo->farTalkCount <= kFarTalkConvergeBlocks) ++echo->farTalkCount;
  if (echo->farTalkCount <= kFarTalkConvergeBlocks) {
    echo->converging = 1;
  } else {
    echo->converging = 0;
    echo->convergenceMute = 0;
  }
}

// The debounced far activity: on at once, off after the hold.
void Debounce(AecmaecInst* h, int raw) {
  if (raw == h->debouncedFar) {
    h->debounceCount = 0;
  } else if (raw) {
    h->debouncedFar = 1;
    // Any call that agrees with the held state restarts the count, so only an unbroken run of
    // inactive calls can switch it off. With the limit of 6, six such calls are counted and the
    // seventh switches.
    h->debounceCount = 0;
  } else if (h->debounceCount >= h->debounceLimit) {
    h->debouncedFar = 0;
    h->debounceCount = 0;
  } else {
    ++h->debounceCount;
  }
}

// Hysteresis over consecutive disagreeing calls: 4 active calls raise the flag, 51 inactive ones
// lower it, and a single agreeing call starts the count again.
void UpdateEchoPresent(AecmaecInst* h, int raw) {
  if (raw == h->echoPresent) {
    h->echoPresentCount = 0;
    return;
  }
  ++h->echoPresentCount;
  if (h->echoPresent ? h->echoPresentCount >= kEchoPresentHoldCalls
                     : h->echoPresentCount >= kEchoPresentOnCalls) {
    h->echoPresent = !h->echoPresent;
    h->echoPresentCount = 0;
  }
}

// Goes through the function pointers stored at creation; the state carries filter history, so each
// stream needs its own state and its samples in order.
bool Resample(AecmaecInst* h, SKP_Silk_resampler_state_struct* s, int16_t* out, const int16_t* in, int n) {
  return h->resampler(s, out, in, n) == 0;
}

// Checks every length of a call before anything is read; -5 for a count the buffers cannot hold.
int CheckNearLength(const AecmaecInst* h, int n, int aecOn, int nsOn, int* blocks) {
  // For example, 882 samples at 44100 Hz are 2 blocks, which become 320 samples at a wide rate of
  // 16000.
  const int bn = BlockOf(h->nearRate);
  if (bn < 1 || n % bn != 0) return AECMAEC_ERR_LENGTH;
  *blocks = n / bn;
  const int wide = *blocks * BlockOf(h->wideRate);
  if (wide > kAecmaecMaxWide || *blocks * BlockOf(h->coreRate) > kAecmaecMaxCoreBlock)
    return AECMAEC_ERR_LENGTH;
  // The suppressor works on one fixed frame length, so a call that reaches it must match exactly.
  // With echo cancelling and noise suppression both off, other whole-block lengths pass.
  const bool suppressorRuns = aecOn >= 1 || nsOn != 0;
  if (suppressorRuns && wide != h->ns->frameLen) return AECMAEC_ERR_LENGTH;
  return 0;
}

}  // namespace

extern "C" {

AecmaecInst* Aecmaec_Creat(int* status, int longHistory) {
  if (!status) return nullptr;
  // Zeroed memory matters: unset part pointers are null, and the rates of 0 keep the first
  // Aecmaec_Init from taking its unchanged-rates return.
  auto* h = static_cast<AecmaecInst*>(std::calloc(1, sizeof(AecmaecInst)));
  if (!h) {
    *status = AECMAEC_ERR_PART;
    return nullptr;
  }
  if (PYXO_Aec_Creat(&h->filter) != 0 || KYZ_iAecm_Create(&h->aecm, longHistory) != 0) {
    PYXO_Aec_Free(h->filter);
    KYZ_iAecm_Free(h->aecm);
    std::free(h);
    *status = AECMAEC_ERR_PART;
    return nullptr;
  }
  h->resamplerInit = PYXO_SKP_Silk_resampler_init;
  h->resampler = PYXO_SKP_Silk_resampler;
  h->resamplerClear = PYXO_SKP_Silk_resampler_clear;
  if (KYZ_PYXO_Ns_Create(&h->ns) != 0) {
    PYXO_Aec_Free(h->filter);
    KYZ_iAecm_Free(h->aecm);
    std::free(h);
    *status = AECMAEC_ERR_CREATE_NS;
    return nullptr;
  }
  h->debounceLimit = kDebounceHold;
  // -1 means the hardware detector has produced no result yet; 0 and 1 are its results.
  h->hwLastResult = -1;
  h->rnnLevel = h->savedRnnLevel = kRnnLevelStart;
  *status = AECMAEC_OK;
  return h;
}

int Aecmaec_Free(AecmaecInst* h) {
  if (!h) return AECMAEC_ERR_NULL;
  int r = AECMAEC_OK;
  // A failure is only remembered, so the remaining parts are still released. The resampler states
  // are cleared before the instance that contains them is freed.
  if (PYXO_Aec_Free(h->filter) != 0) r = AECMAEC_ERR_PART;
  if (KYZ_iAecm_Free(h->aecm) != 0) r = AECMAEC_ERR_PART;
  h->resamplerClear(&h->farToCore);
  h->resamplerClear(&h->nearToWide);
  h->resamplerClear(&h->wideToOut);
  h->resamplerClear(&h->nearToCore);
  std::free(h->farTo32k);
  KYZ_PYXO_Ns_Free(h->ns);
  std::free(h);
  return r;
}

int Aecmaec_Init(AecmaecInst* h, int farRate, int nearRate, int outRate, int hqRequest,
                 int fingerprintDelay) {
  if (!h || !h->filter) return AECMAEC_ERR_NULL;
  const char* wrong = !Supported(farRate)    ? "Wrong sample-rate of rnd@Aecmaec_Init\n"
                      : !Supported(nearRate) ? "Wrong sample-rate of cap@Aecmaec_Init\n"
                      : !Supported(outRate)  ? "Wrong sample-rate of out@Aecmaec_Init\n"
                                             : nullptr;
  if (wrong) {
    PYXO_LOG(PYXO_LOG_INFO, "%s", wrong);
    return AECMAEC_ERR_RATE;
  }
  // With unchanged rates nothing below runs: running state is kept, and a new hqRequest or
  // fingerprintDelay is not taken up either.
  if (farRate == h->farRate && nearRate == h->nearRate && outRate == h->outRate) return AECMAEC_OK;

  h->fingerprintDelay = fingerprintDelay;
  h->aecm->core->fingerprintDelay = fingerprintDelay;
  h->hqMode = 0;
  // One 8000 Hz side pulls the whole chain down to 8000, which also rules out the 32 kHz wide
  // rate.
  if (farRate == 8000 || nearRate == 8000 || outRate == 8000) {
    h->coreRate = h->wideRate = 8000;
  } else {
    h->coreRate = h->wideRate = 16000;
    // Both ends must carry the wider band. Near 48000 with output 32000 gives a wide rate of
    // 32000; near 48000 with output 16000 stays at 16000.
    const int smaller = std::min(nearRate, outRate);
    if ((smaller == 32000 || smaller == 44100 || smaller == 48000) && nearRate != 24000 && hqRequest >= 1) {
      h->wideRate = 32000;
      h->hqMode = 1;
    }
  }
  // Four separate paths: the near end is converted from its original rate twice, once for the wide
  // signal and once for the core signal.
  h->resamplerInit(&h->farToCore, farRate, h->coreRate);
  h->resamplerInit(&h->nearToWide, nearRate, h->wideRate);
  h->resamplerInit(&h->wideToOut, h->wideRate, outRate);
  h->resamplerInit(&h->nearToCore, nearRate, h->coreRate);
  h->farRate = farRate;
  h->nearRate = nearRate;
  h->outRate = outRate;

  if (PYXO_Aec_Init(h->filter, kFilterBlock, kFilterPartitions, h->coreRate) != 0 ||
      KYZ_iAecm_Init(h->aecm, h->coreRate) != 0) {
    return AECMAEC_ERR_PART;
  }
  if (hqRequest == 2) Aecmaec_set_HighQualityEC(h, 2);

  Split_Init(&h->nearSplit);
  Split_Init(&h->echoSplit);
  std::memset(h->upperBand, 0, sizeof h->upperBand);
  KYZ_PYXO_Ns_Init(h->ns, h->wideRate, kNsFrameMs);
  KYZ_PYXO_Ns_Set_NRpolicy(h->ns, 3);
  KYZ_PYXO_Ns_set_policy(h->ns, 0);
  KYZ_PYXO_Ns_EnablePimpleSuppression(h->ns, 1);
  // The suppressor's initialisation cleared its howling switch; the library's stays as it was.
  KYZ_PYXO_Ns_Set_Howling(h->ns, h->howling);

  TdVAD_Initial(&h->farVad, h->coreRate, kVadScale);
  TdVAD_Initial(&h->nearVad, h->coreRate, kVadScale);
  h->nearVadDecision = 0;
  // A change of rate also returns these settings to their defaults, so a caller that wants them
  // must set them again afterwards.
  h->karaoke = h->headset = h->hqNs = h->lowNsNoEcho = 0;
  h->outsideMode = 0;
  h->farIoBuf = nullptr;
  h->echoPresent = h->echoPresentCount = 0;
  h->farTalkHangover = 0;
  h->debouncedFar = h->debounceCount = 0;
  h->debounceLimit = kDebounceHold;
  h->hwFrames = h->hwActiveBlocks = h->hwHighCorr = h->hwPrevFar = h->hwScore = 0;
  h->hwWindows = h->hwCorrSum = h->hwSwitch = h->hwDecided = h->hwOnCount = h->hwOffCount = 0;
  h->hwLastResult = -1;
  h->wwise = h->rnnMode = h->savedRnnMode = 0;
  h->rnnLevel = h->savedRnnLevel = kRnnLevelStart;
  return AECMAEC_OK;
}

int Aecmaec_BufferFarend(AecmaecInst* h, const int16_t* samples, int n) {
  if (!h || !samples) return AECMAEC_ERR_NULL;
  if (n < 1) return AECMAEC_ERR_LENGTH;
  // Also catches a call before Aecmaec_Init, when the far rate is still 0 and the division below
  // would fail.
  if (h->coreRate != 8000 && h->coreRate != 16000) return AECMAEC_ERR_CORE_RATE;
  if (n > kAecmaecMaxFarIn) {
    if (aecmaec_log::Thinned(&h->logCount))
      PYXO_LOG(PYXO_LOG_INFO, "Aecmaec_BufferFarend: %d samples refused\n", n);
    return AECMAEC_ERR_LENGTH;
  }
  // The length checks come before any resampling, so a refused length does not advance a
  // resampler's history. For example, 960 samples at 48000 Hz give 320 at 16000, two blocks of
  // 160.
  const int b = h->coreRate / 100;
  const int count = static_cast<int>(static_cast<int64_t>(n) * h->coreRate / h->farRate);
  if (count % b != 0) return AECMAEC_ERR_LENGTH;
  const bool fullBand = h->hqMode == 2 && h->farTo32k;
  const int count32 = static_cast<int>(static_cast<int64_t>(n) * 32000 / h->farRate);
  if (fullBand && count32 % (2 * b) != 0) return AECMAEC_ERR_LENGTH;

  int16_t core[kAecmaecMaxFarIn];
  const int16_t* far = samples;
  if (h->farRate != h->coreRate) {
    if (!Resample(h, &h->farToCore, core, samples, n)) return AECMAEC_ERR_PART;
    far = core;
  }
  // Twice the input limit, because a 16000 Hz far end doubles in length at 32 kHz.
  int16_t wide[2 * kAecmaecMaxFarIn];
  const int16_t* far32 = nullptr;
  if (fullBand) {
    far32 = samples;
    if (h->farRate != 32000) {
      if (!Resample(h, h->farTo32k, wide, samples, n)) return AECMAEC_ERR_PART;
      far32 = wide;
    }
  }
  // Remains -1 when the input is too short to give any core-rate block, as the loop then never
  // runs.
  int r = AECMAEC_ERR_PART;
  for (int i = 0; i + b <= count; i += b) {
    // The 32 kHz offset is twice the core offset, so both rings receive the same block position
    // together.
    r = KYZ_iAecm_BufferFarend(h->aecm, far + i, far32 ? far32 + 2 * i : nullptr, b);
  }
  return r;
}

int Aecmaec_Process(AecmaecInst* h, const int16_t* near, int n, int16_t* out, int* outLen, int delayMs,
                    int* echoState, int aecOn, int nsOn) {
  if (n < 1) return AECMAEC_ERR_LENGTH;
  if (!h || !near || !out || !outLen || !h->aecm || !h->filter || !h->aecm->core || !h->ns)
    return AECMAEC_ERR_NULL;
  const char* wrong = !Supported(h->farRate)    ? "Wrong sample-rate of rnd@Aecmaec_Process\n"
                      : !Supported(h->nearRate) ? "Wrong sample-rate of cap@Aecmaec_Process\n"
                      : !Supported(h->outRate)  ? "Wrong sample-rate of out@Aecmaec_Process\n"
                                                : nullptr;
  if (wrong) {
    if (aecmaec_log::Thinned(&h->logCount)) PYXO_LOG(PYXO_LOG_INFO, "%s", wrong);
    return AECMAEC_ERR_RATE;
  }
  const bool cancel = aecOn >= 1;
  int blocks = 0;
  if (CheckNearLength(h, n, aecOn, nsOn, &blocks) != 0) {
    if (aecmaec_log::Thinned(&h->logCount)) {
      PYXO_LOG(PYXO_LOG_INFO, "Aecmaec_Process: %d samples at %d Hz refused\n", n, h->nearRate);
    }
    return AECMAEC_ERR_LENGTH;
  }
  const int b = BlockOf(h->coreRate), bw = BlockOf(h->wideRate);
  const int totalWide = blocks * bw;

  KYZ_PYXO_Ns_Set_OnlyNs(h->ns, cancel ? 0 : 1);
  KYZ_PYXO_Ns_EnableSupressStationaryNoise(h->ns, nsOn);

  int16_t wideBuf[kAecmaecMaxWide], residual[kAecmaecMaxWide], echoEst[kAecmaecMaxWide],
      result[kAecmaecMaxWide];
  // Without conversion the caller's samples are used in place.
  const int16_t* wideNear = near;
  if (h->nearRate != h->wideRate) {
    if (!Resample(h, &h->nearToWide, wideBuf, near, n)) return AECMAEC_ERR_PART;
    wideNear = wideBuf;
  }
  // This may point into the caller's buffer, so it is valid only until the call returns.
  h->nearCore = near;
  if (h->nearRate != h->coreRate) {
    if (!Resample(h, &h->nearToCore, h->nearCoreBuf, near, n)) return AECMAEC_ERR_PART;
    h->nearCore = h->nearCoreBuf;
  }

  // Takes the highest similarity of the call's blocks; it stays 0 when cancelling is off.
  float similarity = 0.0f;
  for (int k = 0; k < blocks; ++k) {
    // The near-end detector runs even with cancelling off, which keeps its state continuous when
    // cancelling is switched on later.
    h->nearVadDecision = TdVAD_ProcessShort(&h->nearVad, h->nearCore + k * b, b);
    if (!cancel) continue;
    const int r =
        KYZ_iAecm_Find(h, wideNear + k * bw, residual + k * bw, b, delayMs, echoEst + k * bw, h->alignedFar);
    // An early return leaves out and *outLen unwritten, but blocks already handled have advanced
    // the state.
    if (r != 0) return r;
    similarity = std::max(similarity, h->aecm->core->similarity);
    AnalyseFar(h, h->alignedFar, b);
  }
  // Clearing before the reload below means that in mode 2 the hangover is 19 while the far end is
  // active and 0 as soon as it is not, with no tail.
  if (h->outsideMode == 2) h->farTalkHangover = 0;

  const int16_t* suppressorInput = residual;
  if (h->outsideMode == 1 || !cancel) {
    h->farVad.blockDecision = 0;
    // With cancelling off the residual was never filled, so the near end must be the input. In
    // outside mode 1 with cancelling on, the loop above has still run and only its residual is
    // passed over.
    suppressorInput = wideNear;
    if (nsOn == 0) {
      std::memcpy(result, wideNear, sizeof(int16_t) * totalWide);
    } else {
      // No far-end evidence is used on this path, so the flag can only expire, after the same 51
      // calls as in UpdateEchoPresent.
      if (h->echoPresent && ++h->echoPresentCount >= kEchoPresentHoldCalls) {
        h->echoPresent = 0;
        h->echoPresentCount = 0;
      }
      KYZ_PYXO_Ns_Set_MoreAggFlag(h->ns, h->echoPresent, 0);
      if (KYZ_PYXO_Ns_ProcessEcho(h->ns, wideNear, nullptr, result, totalWide, echoState) != 0) {
        return AECMAEC_ERR_PART;
      }
    }
  } else {
    // This is the decision of the last block in the call; earlier blocks have been overwritten.
    const int raw = h->farVad.blockDecision;
    Debounce(h, raw);
    // The hangover counts down even while the far end stays active: 19, 18 and so on to 0, then 19
    // again on the next active call. When activity ends, whatever is left runs out.
    if (h->debouncedFar && h->farTalkHangover == 0) {
      h->farTalkHangover = kHangoverBlocks;
    } else if (h->farTalkHangover > 0) {
      --h->farTalkHangover;
    }
    h->filter->echo.hangover = h->farTalkHangover;
    KYZ_EC_FarNearCorr_Process(h, h->debouncedFar, similarity);
    // The flags must be set before KYZ_PYXO_Ns_ProcessEcho so that they apply to this frame and
    // not the next.
    KYZ_PYXO_Ns_Set_EchoFlag(h->ns, h->debouncedFar, h->farTalkHangover, h->nearVadDecision);
    UpdateEchoPresent(h, raw);
    KYZ_PYXO_Ns_Set_MoreAggFlag(h->ns, h->echoPresent, 0);
    if (KYZ_PYXO_Ns_ProcessEcho(h->ns, residual, echoEst, result, totalWide, echoState) != 0) {
      return AECMAEC_ERR_PART;
    }
    // The suppressor has already run, so its state keeps advancing while the output is silenced.
    if (h->filter->echo.convergenceMute && h->filter->echo.farTalk) {
      std::fill(result, result + totalWide, int16_t{0});
    }
  }
  if (h->howling) {
    // In howling mode the suppressor only looks for feedback peaks; its input, notched, is the result.
    std::memcpy(result, suppressorInput, sizeof(int16_t) * totalWide);
    KYZ_PYXO_NS_Afc_FrameProcess2(h->ns, result, totalWide);
  }

  // The caller's buffer must hold the converted length: 320 samples at 16000 become 882 at 44100,
  // or 3840 at 192000.
  if (h->outRate == h->wideRate) {
    std::memcpy(out, result, sizeof(int16_t) * totalWide);
  } else if (!Resample(h, &h->wideToOut, out, result, totalWide)) {
    return AECMAEC_ERR_PART;
  }
  *outLen = static_cast<int>(static_cast<int64_t>(totalWide) * h->outRate / h->wideRate);
  return AECMAEC_OK;
}

int Aecmaec_SpeedFarend(AecmaecInst* h) {
  if (!h) return AECMAEC_ERR_NULL;
  if (h->coreRate != 8000 && h->coreRate != 16000) return AECMAEC_ERR_CORE_RATE;
  const int with32 = h->hqMode == 2 ? 1 : 0;
  // The result of the first drop is discarded; the caller sees only the second.
  KYZ_iAecm_SpeedBufferFarend(h->aecm, with32, h->coreRate / 100);
  return KYZ_iAecm_SpeedBufferFarend(h->aecm, with32, h->coreRate / 100);
}

int Aecmaec_ClearBuf(AecmaecInst* h) {
  if (!h || !h->aecm) return AECMAEC_ERR_NULL;
  // Before Aecmaec_Init the core rate is 0, which the framework refuses, giving -1. The
  // resamplers, the filter and the suppressor are not touched here.
  return KYZ_iAecm_Init(h->aecm, h->coreRate) == 0 ? AECMAEC_OK : AECMAEC_ERR_PART;
}

int Aecmaec_SetSpeekerSwitch(AecmaecInst* h) {
  if (!h) return AECMAEC_ERR_NULL;
  KYZ_iAecm_Reset(h->aecm);
  Aec_Set_SpeekerSwitch(h->filter);
  KYZ_PYXO_Ns_Set_SpeekerSwitch(h->ns);
  // With these words cleared, AnalyseFar again waits for a loud block before it reports far talk.
  // The latch word is left as it is.
  h->farVad.reserved[kFarActiveBlocks] = 0;
  h->farVad.reserved[kFarSeen] = 0;
  return AECMAEC_OK;
}

// Counts how often similarity is high in windows of 20 consecutive far-active calls. Enough high
// windows give result 0, ten completed windows without that give result 1, and 11 equal results
// set the suppressor's policy. The limit is acted on at the start of the call after the eleventh
// result.
void KYZ_EC_FarNearCorr_Process(AecmaecInst* h, int farActive, float similarity) {
  constexpr int kResultsToDecide = 11;
  constexpr int kBlocksPerWindow = 20;
  constexpr float kHighSimilarity = 0.65f;
  constexpr int kWindowsForOn = 10;
  constexpr int kLogEvery = 500;
  if (!h || !h->hwSwitch || h->hwDecided) return;
  if (h->hwOffCount >= kResultsToDecide) {
    KYZ_PYXO_Ns_set_policy(h->ns, 0);
    PYXO_LOG(PYXO_LOG_INFO, "IsHW3AOn == Off! ");
    // Result 0 is final: the guard above then returns on every later call until hwDecided is
    // cleared.
    h->hwDecided = 1;
    return;
  }
  if (h->hwOnCount >= kResultsToDecide) {
    KYZ_PYXO_Ns_set_policy(h->ns, 3);
    // This outcome sets policy 3 but does not latch; the count restarts and the detector keeps
    // running.
    h->hwDecided = 0;
    h->hwOnCount = 0;
    return;
  }
  ++h->hwFrames;
  int result = -1;  // none
  // Two active calls in a row are needed, so the first call of a run is not counted and its first
  // window fills on the 21st. A break discards the partial window but keeps the score and the
  // number of completed windows.
  if (farActive && h->hwPrevFar) {
    ++h->hwActiveBlocks;
    if (similarity > kHighSimilarity) ++h->hwHighCorr;
  } else {
    h->hwActiveBlocks = 0;
    h->hwHighCorr = 0;
  }
  if (h->hwActiveBlocks >= kBlocksPerWindow) {
    // The score adds up over windows: 16 high calls give 3 and a later window with 10 gives 2,
    // together the 5 needed for result 0. Fewer than 9 add nothing.
    if (h->hwHighCorr >= 15) {
      h->hwScore += 3;
    } else if (h->hwHighCorr >= 9) {
      h->hwScore += 2;
    }
    if (h->hwScore >= 5) {
      result = 0;
      h->hwScore = 0;
    } else {
      h->hwCorrSum += h->hwHighCorr;
      ++h->hwWindows;
      h->hwActiveBlocks = 0;
      h->hwHighCorr = 0;
      if (h->hwWindows >= kWindowsForOn) {
        result = 1;
        h->hwWindows = 0;
        h->hwCorrSum = 0;
      }
    }
  }
  h->hwPrevFar = farActive;
  if (h->hwFrames >= kLogEvery) {
    PYXO_LOG(PYXO_LOG_INFO, "AEC IsHW3AOn: %d \n", h->hwLastResult);
    h->hwFrames = 0;
  }
  if (result >= 0) {
    h->hwLastResult = result;
    if (result == 0) {
      ++h->hwOffCount;
    } else {
      ++h->hwOnCount;
    }
  }
}

}  // extern "C"
