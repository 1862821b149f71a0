/*
 * Runs a ten-band equaliser: a low shelf, eight peaking bands and a high shelf, followed by an
 * optional compressor and an optional limiter. Settings travel from the caller's arrays into an
 * interface record, which is checked and turned into a configuration, either from the caller's
 * bands or from a built-in curve, and from there into the section states. A handle is created,
 * configured through libApeqXbandParser, used for processing and finally freed. Processing applies
 * the main gain first and then works in place on the output buffer.
 */
#include "dsp/eq/apeq_xband.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "dsp/drc/drc.h"

namespace {

// These centres hold at 48000 Hz; ApeqXbandIfParser scales them to the actual rate.
constexpr float kOctaves[kApeqXbandBands] = {32, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr float kReferenceRate = 48000.0f;
constexpr float kDefaultQ = 1.414f;
// Serves both as a distance from 0 dB in the curve tables and as a distance from linear gain 1
// when processing; anything closer counts as flat and is skipped.
constexpr float kNeutral = 1e-8f;
constexpr uint32_t kModeMax = 8;

constexpr float kDrcOnCT = -9.0f;
constexpr float kDrcOnLT = -3.0f;
constexpr float kDrcOffCT = 0.0f;
constexpr float kDrcOffLT = 10.0f;
constexpr float kDrcRatio = 2.0f;
constexpr float kDrcAttackMs = 0.5f;

// A NaN fails both comparisons and so counts as out of range.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

// A peaking band of the built-in curves: centre, bandwidth and gain in dB.
struct Band {
  float centre;
  float bandwidth;
  float gainDb;
};

// A row of modes 7 and 8: gain in dB, centre and q.
struct Row {
  float gainDb;
  float centre;
  float q;
};

// clang-format off
constexpr Row kMode7[kApeqXbandPeaks] = {{15, 188, 2.0f}, {-19, 700, 0.4f}, {1, 1500, 1.5f}, {16, 4000, 1.4f},
                                         {-4, 12200, 2.0f}, {3, 7000, 3.0f}, {0, 0, 0}, {0, 0, 0}};
// Only the fourth to sixth rows have a gain; the 0 dB rows are skipped and leave their peaks flat
// at the default centres.
constexpr Row kMode8[kApeqXbandPeaks] = {{0, 188, 0.1f}, {0, 700, 0.1f}, {0, 1500, 0.1f}, {12, 4000, 1.4f},
                                         {-4, 4100, 3.0f}, {-4, 12000, 2.4f}, {0, 1, 0.1f}, {0, 1, 0.1f}};
// clang-format on
constexpr float kMode6Gains[kApeqXbandPeaks] = {2, -24, -4, -3, 1, 2, 9, -24};

void SetShelf(ApeqShelfParam* s, float frequency, float gainDb) {
  s->frequency = frequency;
  s->gain = ApeqDb2Lin(gainDb);
}

// Fills the peaks from index 0 and leaves their fs alone, so the defaults must already be in
// place. Peaks beyond the list stay flat. The list may not hold more than kApeqXbandPeaks entries.
void SetBands(ApeqXband_config* c, std::initializer_list<Band> bands) {
  int i = 0;
  for (const Band& b : bands) {
    c->peak[i].centre = b.centre;
    c->peak[i].bandwidth = b.bandwidth;
    c->peak[i].gain = ApeqDb2Lin(b.gainDb);
    ++i;
  }
}

void SetRows(ApeqXband_config* c, const Row* rows, float half, bool needQ) {
  for (int i = 0; i < kApeqXbandPeaks; ++i) {
    const Row& r = rows[i];
    // A skipped row keeps its slot, so peak i stays at its flat default and later rows do not move
    // up. At 16000 Hz half is 8000, so mode 7 drops its 12200 Hz row but keeps the one at 7000 Hz.
    // needQ also refuses rows whose q would make the division below fail.
    if (std::fabs(r.gainDb) <= kNeutral || r.centre >= half || (needQ && !(r.q > 0.0f))) continue;
    c->peak[i].centre = r.centre;
    // For example 4000 Hz with q 1.4 gives a bandwidth of about 2857 Hz.
    c->peak[i].bandwidth = r.centre / r.q;
    c->peak[i].gain = ApeqDb2Lin(r.gainDb);
  }
}

// The built-in curves; what a mode does not name keeps its default.
void ApplyMode(ApeqXband_config* c, const ApeqXband_interface* in, const float* defaults) {
  const float sr = static_cast<float>(in->sampleRate);
  const float scale = sr / kReferenceRate;
  const float half = sr / 2.0f;
  switch (in->mode) {
    // The caller's own curve: band 0 drives the low shelf, band 9 the high shelf and bands 1 to 8
    // the peaks. The shelves have no use for q[0] and q[9]. ApeqXbandIfCheck has already bounded
    // q, which is a divisor here.
    case 0:
      SetShelf(&c->lowShelf, in->freq[0], in->gainDb[0]);
      SetShelf(&c->highShelf, in->freq[9], in->gainDb[9]);
      for (int i = 0; i < kApeqXbandPeaks; ++i) {
        c->peak[i].centre = in->freq[i + 1];
        c->peak[i].bandwidth = in->freq[i + 1] / in->q[i + 1];
        c->peak[i].gain = ApeqDb2Lin(in->gainDb[i + 1]);
      }
      c->mainGain = ApeqDb2Lin(in->mainGainDb);
      break;
    // Both modes share one curve and differ only in main gain, 0 dB against -6 dB. The high shelf
    // follows the rate (about 3333 Hz at 16000 Hz), while the low shelf and the peak stay at fixed
    // frequencies.
    case 1:
    case 4:
      SetShelf(&c->lowShelf, 150, 4);
      SetShelf(&c->highShelf, 10000 * scale, 7);
      SetBands(c, {{500, 333.33f, -3}});
      c->mainGain = ApeqDb2Lin(in->mode == 1 ? 0.0f : -6.0f);
      break;
    case 2:
      SetShelf(&c->lowShelf, 200, -3);
      SetShelf(&c->highShelf, 10000 * scale, -6);
      SetBands(c, {{2000, 5000, 5}});
      c->mainGain = ApeqDb2Lin(-5);
      break;
    // The low shelf is not named here, so it keeps gain 1 and processing skips it.
    case 3:
      SetShelf(&c->highShelf, 8000 * scale, -6);
      SetBands(c, {{300, 500, -8}, {600, 500, -6}, {1600, 300, 6}});
      c->mainGain = ApeqDb2Lin(2);
      break;
    case 5:
      SetShelf(&c->lowShelf, 1500, 2);
      SetShelf(&c->highShelf, 10000 * scale, 6);
      SetBands(c, {{300, 500, 8}, {600, 500, 6}, {3000, 300, -9}, {1600, 300, -6}});
      c->mainGain = ApeqDb2Lin(-2);
      break;
    // The peaks keep their default centres and bandwidths and take only new gains. The high shelf
    // at 0 dB amounts to no shelf.
    case 6:
      SetShelf(&c->lowShelf, defaults[0], 2);
      SetShelf(&c->highShelf, defaults[9], 0);
      for (int i = 0; i < kApeqXbandPeaks; ++i) c->peak[i].gain = ApeqDb2Lin(kMode6Gains[i]);
      c->mainGain = ApeqDb2Lin(-5);
      break;
    case 7:
      SetShelf(&c->lowShelf, 100, -5);
      // At 16000 Hz half is 8000, so this shelf would lie above Nyquist; the flat default stays
      // instead.
      if (half > 9000) SetShelf(&c->highShelf, 9000, -5);
      SetRows(c, kMode7, half, true);
      c->mainGain = ApeqDb2Lin(-3);
      break;
    case 8:
      SetShelf(&c->lowShelf, 600, -7);
      if (half > 8000) SetShelf(&c->highShelf, 8000, -5);
      SetRows(c, kMode8, half, false);
      c->mainGain = ApeqDb2Lin(5);
      break;
    default:
      break;
  }
}

// A rate as the compressor takes it; the configuration's rate is at least 1 here.
int RateOf(float fs) { return static_cast<int>(std::min(fs, 1e9f)); }

// A NaN fails the comparison, and infinity is caught by isfinite.
bool RateUsable(float fs) { return fs >= 1.0f && std::isfinite(fs); }

// The compressor's set-up, step by step; the first failing step prints and ends it.
int ConfigureDrc(void* drc, const ApeqXband_config* c) {
  int r = lib_drc_reset(drc);
  if (r != 0) {
    printf("ApeqXbandSet lib_drc_reset fail, error code: %d \r", r);
    return r;
  }
  // Each branch stores its result in r and tests it, so the chain goes on only while r is 0 and
  // the first error code is what the caller gets. The last step hands back its code without
  // printing.
  if ((r = lib_drc_set_drc_LT(drc, c->LT)) != 0) {
    printf("ApeqXbandSet lib_drc_set_drc_LT fail, error code: %d \r", r);
  } else if ((r = lib_drc_set_drc_CT(drc, c->CT)) != 0) {
    printf("ApeqXbandSet lib_drc_set_drc_CT fail, error code: %d \r", r);
  } else if ((r = lib_drc_set_drc_CR(drc, kDrcRatio)) != 0) {
    printf("ApeqXbandSet lib_drc_set_drc_CR fail, error code: %d \r", r);
  } else if ((r = lib_Set_DRC_Attack_time(drc, kDrcAttackMs)) != 0) {
    printf("ApeqXbandSet lib_Set_DRC_Attack_time fail, error code: %d \r", r);
  } else if ((r = lib_drc_set_sample_rate(drc, RateOf(c->peak[0].fs))) != 0) {
    printf("ApeqXbandSet lib_drc_set_sample_rate fail, error code: %d \r", r);
  } else if ((r = lib_Set_DRC_M_gain(drc, 0, 0.0f)) != 0) {
    printf("ApeqXbandSet lib_Set_DRC_M_gain fail, error code: %d \r", r);
  } else {
    r = lib_drc_set_drc_flag(drc, static_cast<int>(c->iFlagDrc));
  }
  return r;
}

}  // namespace

extern "C" {

// Stops at the first value out of range, prints why and returns a negative code. It changes
// nothing, so a refused request has no effect by itself.
int ApeqXbandIfCheck(const ApeqXband_interface* in) {
  if (in->sampleRate < 1) {
    printf("The sample rate should be in the range of (0,inf)");
    return -11;
  }
  if (in->mode > kModeMax) {
    printf("The mode should be in the range of [%d,%d]\n", 0, static_cast<int>(kModeMax));
    return -12;
  }
  const float half = static_cast<float>(in->sampleRate) / 2.0f;
  // The bands are checked in every mode, although only mode 0 uses them; a built-in curve
  // therefore also needs valid arrays.
  for (int i = 0; i < kApeqXbandBands; ++i) {
    // Written as a negated condition so that a NaN frequency is refused as well. Exactly half the
    // rate is refused too.
    if (!(in->freq[i] > 0.0f && in->freq[i] < half)) {
      printf("The eq center frequency should be in the range of (0,sr/2)");
      return -13;
    }
    if (!InRange(in->gainDb[i], kApeqXbandGainMinDb, kApeqXbandGainMaxDb)) {
      printf("The eq gain should be in the range of [%f,%f]\n", kApeqXbandGainMinDb, kApeqXbandGainMaxDb);
      return -14;
    }
  }
  // Only bands 1 to 8 become peaks, so q[0] and q[9] are not checked.
  for (int i = 1; i <= kApeqXbandPeaks; ++i) {
    if (!InRange(in->q[i], kApeqXbandQMin, kApeqXbandQMax)) {
      printf("The eq Q value should be in the range of [APEQ_XBAND_Q_MIN,APEQ_XBAND_Q_MAX]");
      return -15;
    }
  }
  if (!InRange(in->mainGainDb, kApeqXbandGainMinDb, kApeqXbandGainMaxDb)) {
    printf("The main gain should be in the range of [%f,%f]\n", kApeqXbandGainMinDb, kApeqXbandGainMaxDb);
    return -12;
  }
  if (in->iFlagDrc > 1) {
    printf("iFlagDrc should be in the range of [%d,%d]\n", 0, 1);
    return -16;
  }
  if (in->iFlagLimiter > 1) {
    printf("iFlagLimiter should be in the range of [%d,%d]\n", 0, 1);
    return -17;
  }
  return 0;
}

// Starts from a complete flat configuration and lets the mode overwrite parts of it, so each
// section has a valid frequency and rate whatever the mode names. When the check fails, only
// limiterThreshold has been written, and the detailed code is printed while the caller gets -1.
int ApeqXbandIfParser(ApeqXband_config* c, const ApeqXband_interface* in) {
  c->limiterThreshold = kApeqXbandLimiterThreshold;
  const int check = ApeqXbandIfCheck(in);
  if (check != 0) {
    printf("Apeq Interface parameter check error, error code: %d\n", check);
    return -1;
  }
  const float sr = static_cast<float>(in->sampleRate);
  float defaults[kApeqXbandBands];
  // At 16000 Hz the 1000 Hz band moves to about 333 Hz and the top band to about 5333 Hz. Scaling
  // keeps the highest centre at a third of the rate, below Nyquist.
  for (int i = 0; i < kApeqXbandBands; ++i) defaults[i] = kOctaves[i] * sr / kReferenceRate;
  c->lowShelf = ApeqShelfParam{defaults[0], 1.0f, sr, 1};
  c->highShelf = ApeqShelfParam{defaults[9], 1.0f, sr, -1};
  for (int i = 0; i < kApeqXbandPeaks; ++i) {
    c->peak[i] = ApeqPeakParam{defaults[i + 1] / kDefaultQ, defaults[i + 1], 1.0f, sr};
  }
  c->mainGain = 1.0f;
  ApplyMode(c, in, defaults);
  const bool drcOn = in->iFlagDrc == 1;
  // The thresholds are chosen even when the compressor is off, because ApeqXbandSet configures it
  // in both cases.
  c->CT = drcOn ? kDrcOnCT : kDrcOffCT;
  c->LT = drcOn ? kDrcOnLT : kDrcOffLT;
  c->iFlagLimiter = in->iFlagLimiter;
  c->iFlagDrc = in->iFlagDrc;
  return 0;
}

// Puts the sections at their start values, not at the design in use. Both shelves then have gain
// 0.5, so ApeqXbandSet has to follow before a chosen curve is heard again. A compressor that fails
// to reset is reported in print only, and the result stays 0.
int ApeqXbandInit(ApeqXband_memory* st) {
  if (st == nullptr) return -1;
  for (ApeqPeak_memory& p : st->peak) ApeqPeakInit(&p);
  ApeqShelfInit(&st->lowShelf);
  ApeqShelfInit(&st->highShelf);
  st->mainGain = 1.0f;
  st->limiter.Reset();
  const int r = lib_drc_reset(st->drc);
  if (r != 0) printf("ApeqXbandInit lib_drc_reset fail, error code: %d \n", r);
  return 0;
}

int ApeqXbandSet(ApeqXband_memory* st, const ApeqXband_config* c) {
  if (st == nullptr || c == nullptr) return -1;
  // A rate below 1 would make every coefficient non-finite.
  bool usable = RateUsable(c->lowShelf.fs) && RateUsable(c->highShelf.fs);
  // All rates are tested before the first write, so a refused configuration leaves the running
  // state untouched.
  for (const ApeqPeakParam& p : c->peak) usable = usable && RateUsable(p.fs);
  if (!usable) {
    printf("ApeqXbandSet sample rate should be in the range of (0,inf)\n");
    return -1;
  }
  // Designing a section also clears its history, so a change during playback starts the filters
  // from silence.
  ApeqShelfSet(&st->lowShelf, &c->lowShelf);
  ApeqShelfSet(&st->highShelf, &c->highShelf);
  for (int i = 0; i < kApeqXbandPeaks; ++i) ApeqPeakSet(&st->peak[i], &c->peak[i]);
  st->mainGain = c->mainGain;
  st->iFlagLimiter = c->iFlagLimiter;
  st->limiter.Reset();
  st->limiter.SetGate(c->limiterThreshold);
  st->iFlagDrc = c->iFlagDrc;
  // By now the filters and the limiter already hold the new settings; an error from the compressor
  // does not roll them back.
  return ConfigureDrc(st->drc, c);
}

// The result is 0 on every path, including null pointers and an empty block, so it says nothing
// about success.
int ApeqXbandFbProc(const float* in, float* out, int n, ApeqXband_memory* st) {
  if (st == nullptr || in == nullptr || out == nullptr || n < 1) return 0;
  // This copies the signal into out, and the later stages work on out alone; in and out may be the
  // same buffer.
  for (int i = 0; i < n; ++i) out[i] = st->mainGain * in[i];
  // Flat sections are skipped, which saves work without changing the sound, since gain 1 passes
  // the signal through.
  if (std::fabs(st->lowShelf.G - 1.0f) > kNeutral) ApeqShelfFbSioProc(out, n, &st->lowShelf);
  if (std::fabs(st->highShelf.G - 1.0f) > kNeutral) ApeqShelfFbSioProc(out, n, &st->highShelf);
  for (ApeqPeak_memory& p : st->peak) {
    if (std::fabs(p.K) > kNeutral) ApeqPeakFbSioProc(out, n, &p);
  }
  if (st->iFlagDrc != 0 || st->drc == nullptr) {
    const int r = lib_drc_proc_floatIO(st->drc, out, out, n, 1);
    if (r != 0) {
      printf("ApeqXbandFbProc lib_drc_proc fail, error code: %d \r", r);
      return 0;
    }
  }
  // The limiter runs last so that it sees the peaks raised by the gain and the filters.
  if (st->iFlagLimiter == 1) st->limiter.FbProcess(out, out, n);
  return 0;
}

// The caller owns the handle and releases it with libApeqXbandFree. The handle is written even
// when the allocation fails, and is then null. A compressor that fails to initialise is only
// printed, and the result is still 0.
int libApeqXbandCreate(ApeqXband_memory** handle) {
  if (handle == nullptr) return -1;
  // Value-initialised: zeroed, with the limiter at threshold 0.9999, gains 1 and buffers cleared.
  ApeqXband_memory* st = new (std::nothrow) ApeqXband_memory();
  *handle = st;
  if (st == nullptr) return -1;
  const int r = lib_drc_init(&st->drc);
  if (r != 0) printf("libApeqXbandCreate lib_drc_init fail, error code: %d \n", r);
  return 0;
}

int libApeqXbandFree(ApeqXband_memory* st) {
  if (st == nullptr) return -1;
  // A record without a compressor is reported but still deleted, and the result is 0.
  if (st->drc == nullptr) {
    printf("libApeqXbandFree lib_drc_free fail, error code: %d \n", -1004);
  } else {
    lib_drc_free(st->drc);
  }
  delete st;
  return 0;
}

int libApeqXbandReset(ApeqXband_memory* st) { return ApeqXbandInit(st); }

int libApeqXbandProc(ApeqXband_memory* st, const float* in, float* out, int n) {
  if (st == nullptr) return -1;
  return ApeqXbandFbProc(in, out, n, st);
}

// Takes ten frequencies, q values and gains, with the main gain as the eleventh entry of gains. It
// may rewrite freq and gains in the caller's arrays, so a second call with the same arrays can
// start from different numbers.
int libApeqXbandParser(ApeqXband_memory* st, float freq[kApeqXbandBands], float q[kApeqXbandBands],
                       float gains[kApeqXbandBands + 1], int sampleRate, uint32_t mode, int dynamicsPreset) {
  if (st == nullptr || freq == nullptr || q == nullptr || gains == nullptr) return -1;
  const float sr = static_cast<float>(sampleRate);
  ApeqXband_interface in{};
  in.mode = mode;
  in.sampleRate = sampleRate;
  for (int i = 0; i < kApeqXbandBands; ++i) {
    // A band at or above Nyquist is scaled down and silenced rather than refused. At 16000 Hz a
    // band at 16000 Hz moves to about 5333 Hz with 0 dB. The scaled value falls below half the
    // rate only for frequencies under 24000 Hz; higher ones still fail the check.
    if (freq[i] >= sr / 2.0f) {
      freq[i] = freq[i] * sr / kReferenceRate;
      gains[i] = 0.0f;
    }
    in.freq[i] = freq[i];
    in.gainDb[i] = gains[i];
    in.q[i] = q[i];
  }
  in.mainGainDb = gains[kApeqXbandBands];
  // Preset 0 uses neither stage, 2 only the limiter, and any other value only the compressor.
  in.iFlagDrc = dynamicsPreset == 0 || dynamicsPreset == 2 ? 0 : 1;
  in.iFlagLimiter = dynamicsPreset == 2 ? 1 : 0;
  ApeqXband_config config{};
  if (ApeqXbandIfParser(&config, &in) != 0) {
    printf("Apeq XbandParser Interface Parser Failed");
    return -1;
  }
  // Init runs only after the settings were accepted, so a refused request leaves the sections
  // running as before. It must come before Set, because it would overwrite the new design.
  ApeqXbandInit(st);
  return ApeqXbandSet(st, &config);
}

}  // extern "C"
