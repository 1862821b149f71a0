/*
 * Maps a voice type to the two numbers the voice changer takes and passes PCM through the changer
 * block by block. setVoiceType has to run before the PCM does: it fetches the plug-in's entries,
 * makes or drops the changer and configures it. KYZ_PTT_VoiceChangerRun then works only from what
 * that call left in the shared state.
 */
#include "voicemsgaudio/ptt_voice_type.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/log/log_writer.h"
#include "kyz/kyz_types.h"
#include "voicemsgaudio/voice_changer_plugin.h"

namespace {

struct VoiceKindRow {
  int32_t kind;
  int32_t environment;
};

// Indexed by voice type, so the order of the rows matters: type 9 gives kind 10 and environment
// 20.
constexpr VoiceKindRow kVoiceTypeTable[kPttVoiceTypeMax + 1] = {
    {-1, -1},         {4, -1}, {5, -1},  {-1, 2}, {13, -1}, {-1, 9},  {-1, 5},
    {0x2000FFF1, 50}, {13, 1}, {10, 20}, {10, 4}, {6, -1},  {15, -1},
};

constexpr double kBlockSeconds = 0.02;

// Voice-thread state. The changer is made once per plug-in and never freed; `owner` is the
// plug-in that made it and `run` its entry point, fetched when the type is set so that the
// per-block path does not look the plug-in up.
struct VoiceChangerState {
  PttVoiceTypeState type;
  void* pVoiceChange = nullptr;
  const void* owner = nullptr;
  PfnVoiceChangerRun run = nullptr;
};

VoiceChangerState& State() {
  // Allocated once and never destroyed, so the state stays usable even while static objects are
  // torn down at exit.
  static VoiceChangerState* state = new VoiceChangerState();
  return *state;
}

}  // namespace

const PttVoiceTypeState& KYZ_PTT_voiceTypeState() { return State().type; }

void CaluVoiceType(int voiceType) {
  VoiceKindRow row = {-1, -1};
  if (voiceType >= 0 && voiceType <= kPttVoiceTypeMax) row = kVoiceTypeTable[voiceType];
  State().type._voicekind = row.kind;
  State().type._environment = row.environment;
}

int setVoiceType(int voiceType, int sampleRate, int channels) {
  VoiceChangerState& s = State();
  s.type._channle = channels;
  s.type._samplerate = sampleRate;
  const VoiceChangerEntries entries = KYZ_libVoiceChangerFind();
  // A new changer is made only when the plug-in differs from the one that made the current one. A
  // failed create leaves owner null, so the next call tries again.
  if (entries.owner != nullptr && entries.owner != s.owner) {
    s.pVoiceChange = nullptr;
    if (entries.create(&s.pVoiceChange) != 0) s.pVoiceChange = nullptr;
    s.owner = s.pVoiceChange ? entries.owner : nullptr;
  } else if (entries.owner == nullptr) {
    s.owner = nullptr;
    s.pVoiceChange = nullptr;
  }
  s.run = s.pVoiceChange ? entries.run : nullptr;
  if (voiceType != kPttVoiceTypeNone && s.pVoiceChange == nullptr) {
    KYZ_LOGE("setVoiceType: no voice changer for voice type %d", voiceType);
    s.type._voiceType = kPttVoiceTypeNone;
    CaluVoiceType(kPttVoiceTypeNone);
    return IZKW_ERR_PLUGIN_NOT_AVAILABLE;
  }
  s.type._voiceType = voiceType;
  CaluVoiceType(voiceType);
  if (s.pVoiceChange != nullptr) {
    entries.reset(s.pVoiceChange);
    entries.calcu(s.pVoiceChange, sampleRate, channels, s.type._voicekind, s.type._environment);
  }
  return 0;
}

void KYZ_PTT_VoiceChangerRun(const int16_t* input, int n, int16_t* output, int* outCount) {
  if (input == nullptr || output == nullptr || outCount == nullptr || n <= 0) return;
  VoiceChangerState& s = State();
  if (s.type._voiceType == kPttVoiceTypeNone || s.run == nullptr) {
    if (input != output) {
      std::memmove(output, input, static_cast<size_t>(n) * sizeof(int16_t));
      *outCount = n;
    }
    return;
  }
  const double blockSamples = s.type._channle * kBlockSeconds * s.type._samplerate;
  // 16000 Hz mono gives 320 samples. A block longer than the input, or shorter than one sample,
  // gives 0, and the whole input then takes the copy path below.
  const int block = blockSamples >= 1 && blockSamples <= n ? static_cast<int>(blockSamples) : 0;
  int at = 0;
  if (block > 0) {
    for (; at + block <= n; at += block) {
      int32_t produced = 0;
      // Output goes to the block's own offset however many samples the changer reports. With n =
      // 800 and a block of 320, the blocks start at 0 and 320 and the last 160 samples are copied
      // from 640.
      s.run(s.pVoiceChange, input + at, block, output + at, &produced);
      *outCount += std::clamp(produced, 0, block);
    }
  }
  // A part block has no 20 ms of its own for the changer: it plays unchanged.
  if (at < n) {
    if (input != output) std::memmove(output + at, input + at, static_cast<size_t>(n - at) * sizeof(int16_t));
    *outCount += n - at;
  }
}

std::string AVStatusCodeAsString(int code) {
  char text[48];
  std::snprintf(text, sizeof text, "unknown error code %d", code);
  return text;
}
