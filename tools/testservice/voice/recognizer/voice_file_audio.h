// voice_file_audio.h: voice files ("#!SILK_V3" and records of a 2-byte length and one 20 ms SILK
// packet) to and from 16-bit mono PCM with the library's own SILK codec, and a small resampler for
// PCM of other rates.
// Threads: no shared state; call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

// The bit rate the voice-message recorder codes at.
constexpr unsigned kVoiceFileBitRate = 15000;

// Decodes every record of the voice file into `pcm` at `*rateHz` (the file's rate: 16000).
// False with `error` set for a file that cannot be opened, lacks the magic or holds no record that
// decodes. A record the decoder refuses ends the decoding (what came before is kept).
bool DecodeVoiceFile(const std::string& path, std::vector<int16_t>* pcm, int* rateHz,
                     std::string* error = nullptr);
// The same for the bytes of a voice file held in memory.
bool DecodeVoiceData(const std::string& bytes, std::vector<int16_t>* pcm, int* rateHz,
                     std::string* error = nullptr);

// Encodes 16 kHz mono PCM into a voice file at `path` (magic, then one record per 20 ms; a last
// partial frame is padded with silence). False with `error` set when the file cannot be written or
// the encoder fails.
bool EncodeVoiceFile(const std::vector<int16_t>& pcm16k, const std::string& path,
                     std::string* error = nullptr);
// The voice file's bytes in memory.
bool EncodeVoiceData(const std::vector<int16_t>& pcm16k, std::string* bytes, std::string* error = nullptr);

// Linear-phase windowed-sinc resampling of mono PCM; the input itself when the rates are equal or
// either is not positive.
std::vector<int16_t> ResamplePcm(const std::vector<int16_t>& in, int fromHz, int toHz);

// A RIFF WAVE file of 16-bit PCM: its first channel and its rate. False with `error` set otherwise.
bool ReadWavMono(const std::string& path, std::vector<int16_t>* pcm, int* rateHz,
                 std::string* error = nullptr);

}  // namespace testservice
}  // namespace nskyz
