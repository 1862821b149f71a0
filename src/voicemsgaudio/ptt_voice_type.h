// ptt_voice_type.h: the voice-type stage of voice-message playback: the process-wide voice type,
// the voice kind and environment it stands for, and the run of decoded PCM through the voice
// changer plug-in (voice_changer_plugin.h) in 20 ms blocks. Voice type 0 leaves the voice as it is.
// Threads: the state is process-wide and unlocked: it is written and used on the voice thread only
// (set at the start of every playback). AVStatusCodeAsString may run anywhere.
#pragma once

#include <cstdint>
#include <string>

constexpr int kPttVoiceTypeNone = 0;
constexpr int kPttVoiceTypeMax = 12;

struct PttVoiceTypeState {
  int32_t _voiceType = 0;
  int32_t _voicekind = -1;
  int32_t _environment = -1;
  int32_t _channle = 1;
  int32_t _samplerate = 16000;
};
const PttVoiceTypeState& KYZ_PTT_voiceTypeState();

// Sets the voice kind and environment of a voice type (-1 and -1 outside 0 to 12).
void CaluVoiceType(int voiceType);
// Stores rate and channels, creates the voice changer on first use, stores the voice type with its
// kind and environment, resets and configures the changer. 0; for a voice type other than 0 without
// a voice-changer plug-in AV_ERR_PLUGIN_NOT_AVAILABLE (logged), and the voice stays unchanged (type 0).
int setVoiceType(int voiceType, int sampleRate, int channels);
// Voice type 0: copies the n samples when output is another buffer and sets *outCount to n (the
// same buffer is left alone). Any other type: runs each whole 20 ms block (channels x 0.02 x rate
// samples) through the changer into the same place of output and adds the count it reports
// (at most the block) to *outCount; samples after the last whole block are copied unchanged and
// counted. The caller sets *outCount to 0 first.
void KYZ_PTT_VoiceChangerRun(const int16_t* input, int n, int16_t* output, int* outCount);

// "unknown error code %d" with the code, for every code.
std::string AVStatusCodeAsString(int code);
