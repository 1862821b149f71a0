/*
 * Normalises volume in a feedback loop between a mixer and a gain control, with the mixer's first
 * weight as the shared gain. The mixer step leaves processed samples and a level in the record;
 * the gain-control step reads that level, converts the weight to an integer volume and back, and
 * stores the new weight for the next frame. The set-up variants all funnel into one routine that
 * validates before it writes.
 */
#include "dsp/voln/voln.h"

#include <cstdlib>
#include <cstring>

#include "dsp/agc/agc.h"

namespace {

constexpr float kNotMeasuredDb = -90.0f;
constexpr float kGainRangeMaxDb = 40.0f;
constexpr int32_t kDigitalKind = -5;
constexpr float kNoExternalNoise = 12345.0f;
constexpr double kFullVolume = 65535.0;
constexpr int kVersion = 30000;

// The set-up functions fill this by position, so a change in field order has to be repeated in
// each of their lists.
struct Settings {
  int sampleRate, channels, flags, removeDc;
  int32_t simpleMode, sumOnly;
  float maxGainDb, initGainDb, minGainDb, levelOffsetDb;
};

// NaN fails both comparisons and is therefore rejected as out of range.
bool InGainRange(float db) { return db >= 0.0f && db <= kGainRangeMaxDb; }

int Configure(KYZ_VOLN_memory* v, const Settings& s) {
  if (s.channels != 1 && s.channels != 2) return kVolnBadChannels;
  if (s.flags < 0) return kVolnBadFlags;
  if (!InGainRange(s.maxGainDb)) return kVolnBadMaxGain;
  if (!InGainRange(s.initGainDb)) return kVolnBadInitGain;
  if (s.removeDc != 0 && s.removeDc != 1) return kVolnBadRemoveDc;
  // The first write to the record; the checks above come before it so that a rejected set-up
  // leaves the old one intact.
  v->removeDc = s.removeDc;

  KYZ_AGC_memory& agc = v->agc;
  agc.channels = s.channels;
  agc.sampleRate = s.sampleRate;
  agc.flags = static_cast<uint32_t>(s.flags);
  agc.micKind = kDigitalKind;
  agc.feedbackMode = 0;
  for (float& p : agc.micProps) p = -1.0f;
  agc.maxGainDb = s.maxGainDb;
  agc.initGainDb = s.initGainDb;
  agc.simpleMode = s.simpleMode;
  agc.minGainDb = s.minGainDb;
  agc.levelOffsetDb = s.levelOffsetDb;
  KYZ_AGCCalcu_API(&agc);

  KYZ_NatureMix_memory& mix = v->mix;
  mix.channels = s.channels;
  mix.sampleRate = s.sampleRate;
  mix.inputCount = 1;
  mix.sumOnly = s.sumOnly;
  mix.lookaheadMode = -1;
  mix.preset = 0;
  mix.dynamics.bufferMode = 0;  // the limiter hands back meter readings, not gains
  KYZ_NatureMixCalcu_API_ForVMic(&mix);

  v->dcc.channels = s.channels;
  v->dcc.sampleRate = s.sampleRate;
  KYZ_DCCCalcu_API(&v->dcc);
  return 0;
}

// Sample frames of a call, or 0 for a call the runs refuse (empty, negative or beyond the limit).
int AcceptedFrames(const KYZ_VOLN_memory* v, int n) {
  // n counts samples of all channels: 1920 stereo samples are 960 frames. The upper limit also
  // bounds the readings array of the mixer step.
  const int frames = v->agc.channels == 2 ? n / 2 : n;
  return frames >= 1 && frames <= kAgcMaxFrames ? frames : 0;
}

}  // namespace

extern "C" {

int KYZ_VOLNCreate_API(KYZ_VOLN_memory** out) {
  if (!out) return -1;
  *out = static_cast<KYZ_VOLN_memory*>(std::calloc(1, sizeof(KYZ_VOLN_memory)));
  return *out ? 0 : -1;
}

int KYZ_VOLNFree_API(KYZ_VOLN_memory* v) {
  if (!v) return -1;
  std::free(v);
  return 0;
}

void KYZ_VOLNReset_API(KYZ_VOLN_memory* v) {
  v->dcc.dc[0] = v->dcc.dc[1] = 0.0f;
  KYZ_AGCReset_API(&v->agc);
  KYZ_NatureMixReset_API(&v->mix);
  v->vmicLevelDb = kNotMeasuredDb;
  // Written after the mixer's reset, so the unit gain stands whatever that reset leaves in the
  // weight.
  v->mix.weights[0] = 1.0f;
}

int KYZ_VOLNCalcu_API(KYZ_VOLN_memory* v, int sampleRate, int channels, int flags, int removeDc,
                      float maxGainDb, float initGainDb) {
  return Configure(v, {sampleRate, channels, flags, removeDc, 1, 0, maxGainDb, initGainDb, 0.0f, 0.0f});
}

int KYZ_VOLNCalcu_API2(KYZ_VOLN_memory* v, int sampleRate, int channels, int flags, int removeDc, int simple,
                       int sumOnly, float maxGainDb, float initGainDb, float minGainDb, float levelOffsetDb) {
  // The flag is inverted: simple = 0 stores simpleMode 1, and any other value stores 0.
  return Configure(v, {sampleRate, channels, flags, removeDc, simple == 0 ? 1 : 0, sumOnly, maxGainDb,
                       initGainDb, minGainDb, levelOffsetDb});
}

// Takes whole dB, and removeDc comes last here, unlike in the other two set-ups.
int KYZ_VOLNCalcu_API_int(KYZ_VOLN_memory* v, int sampleRate, int channels, int flags, int maxGainDb,
                          int initGainDb, int removeDc) {
  return Configure(v, {sampleRate, channels, flags, removeDc, 1, 0, static_cast<float>(maxGainDb),
                       static_cast<float>(initGainDb), 0.0f, 0.0f});
}

void KYZ_VOLN_VMICRun_API(KYZ_VOLN_memory* v, const int16_t* in, int n, int16_t* out) {
  const int frames = AcceptedFrames(v, n);
  if (frames == 0) return;
  if (v->removeDc == 1) {
    KYZ_DCCRun_API(&v->dcc, in, n, out);
  } else if (in != out) {
    // Either branch leaves the frame in out, which the mixer then processes in place; memmove
    // allows the two buffers to overlap.
    std::memmove(out, in, static_cast<size_t>(n) * sizeof(int16_t));
  }
  float readings[kAgcMaxFrames];
  const int16_t* inputs[1] = {out};
  KYZ_NatureMixRun_API(&v->mix, inputs, n, out, readings);
  // Only the limited path (a gain above 1) measures; the one-input shortcut passes the samples.
  if (v->mix.sumOnly == 0 && v->mix.weights[0] > 1.0f && v->mix.lookaheadMode == -1) {
    float sum = 0.0f;
    // The average runs only under the condition above, because the array is not initialised here
    // and other paths may leave it unfilled.
    for (int i = 0; i < frames; ++i) sum += readings[i];
    v->vmicLevelDb = sum / static_cast<float>(frames);
  } else {
    v->vmicLevelDb = kNotMeasuredDb;
  }
}

int KYZ_VOLN_AGCRun_API(KYZ_VOLN_memory* v, const int16_t* in, int n, int16_t* out) {
  if (AcceptedFrames(v, n) == 0) return 0;
  KYZ_AGCStep step{};
  // The level measured by the latest mixer step, or -90 if that step did not measure, so the mixer
  // has to run first for the same frame.
  step.refLevelDb = v->vmicLevelDb;
  step.noiseLevelDb = kNoExternalNoise;
  KYZ_AGCReport report{};
  // A frame the gain control refuses keeps the current gain.
  report.volume = static_cast<int32_t>(v->mix.weights[0] * kFullVolume);
  report.esMode = 0;
  KYZ_AGCRun_API(&v->agc, in, n, out, &step, &report);
  // Takes effect at the next mixer step; the samples of this frame were scaled with the earlier
  // weight.
  v->mix.weights[0] = static_cast<float>(report.volume / kFullVolume);
  return report.vad;
}

int KYZ_VOLNRun_API(KYZ_VOLN_memory* v, const int16_t* in, int n, int16_t* out) {
  if (AcceptedFrames(v, n) == 0) return 0;
  KYZ_VOLN_VMICRun_API(v, in, n, out);
  // Analyses out rather than in, so the gain control sees the samples already scaled and limited,
  // matching the level measured with them.
  return KYZ_VOLN_AGCRun_API(v, out, n, out);
}

int KYZ_getversionvoln(void) { return kVersion; }

}  // extern "C"
