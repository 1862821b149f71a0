// ptt_audio_gain.h: the level meter and the gain stage applied to every voice-message PCM buffer.
// Gains run from 0 to 200 (100 leaves the samples unchanged, 0 silences them); levels are peak
// sample values from 0 to 32768.
// Threads: no state besides a table built before main; any thread, no allocation, no lock.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPttGainMin = 0;
constexpr int kPttGainUnchanged = 100;
constexpr int kPttGainMax = 200;

// The gain table's factor for a gain of 0 to 200, rounded to six decimal places: 0 at 0,
// 0.3 dB per step up to 1 at 100, 0.12 dB per step above (+12 dB at 200). 0 outside the table.
double KYZ_PTT_gainTableFactor(int gain);
// The factor applied for a gain (clamped to 0 to 200): the table's, except that above 150 the
// table entry / 2 + 1 is used.
double KYZ_PTT_gainFactor(int gain);

// The largest absolute sample value of the length / 2 samples (-32768 gives 32768); 0 for no
// buffer or a length below 2 bytes.
int KYZ_PTT_calcLevel(const uint8_t* pcm, size_t lengthBytes);
// Multiplies each 16-bit sample in place by the gain's factor, truncated toward zero and clipped
// to -32768 ... 32767. Nothing changes for a gain of 100, no buffer or a length below 2 bytes. The
// rate and channel count do not change the result.
void KYZ_PTT_applyGain(uint8_t* pcm, size_t lengthBytes, int gain, int sampleRate, int channels);
