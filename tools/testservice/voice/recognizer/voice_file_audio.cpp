/*
 * Converts between mono 16-bit PCM and voice files, with JVSilkFile handling the records and
 * JVSilkCodec the packets inside them. The in-memory variants pass through a temporary file,
 * because the file class works on a path, and then reuse the path-based functions. ResamplePcm and
 * ReadWavMono bring in audio from other sources. The decoding functions and the WAVE reader fill
 * their outputs only on success, and each output pointer there may be null.
 */
#include "tools/testservice/voice/recognizer/voice_file_audio.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "foundation/wave/wav_reader.h"
#include "voicemsgaudio/jv_silk_codec.h"
#include "voicemsgaudio/jv_silk_file.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr unsigned kFrameSamples = av::kSilkFileSamplesPerFrame;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// A private temporary file beside nothing else; removed by the caller.
std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/kyz-voice-XXXXXX";
  // mkstemp creates the file as well as naming it, which reserves the name; the descriptor is
  // closed because later steps reopen the file by path. An empty string reports failure.
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return std::string();
  close(fd);
  return tmpl;
}

bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Writes are buffered, so a full disk may show only at the flush; testing the stream before it
  // could miss that.
  return static_cast<bool>(out.flush());
}

}  // namespace

bool DecodeVoiceFile(const std::string& path, std::vector<int16_t>* pcm, int* rateHz, std::string* error) {
  av::JVSilkFile file(path, av::kSilkUsageRead);
  if (!file.openFile()) {
    SetError(error, "voice file cannot be opened: " + path);
    return false;
  }
  if (!file.readHeader()) {
    SetError(error, "not a voice file (no \"#!SILK_V3\")");
    return false;
  }
  av::JVSilkCodec codec;
  // Rate and frame size come from the file object, so this follows readHeader and precedes
  // setDecodeParam.
  codec.silkSampleRate = file.silkSampleRate();
  codec.silkSamplesPerFrame = file.silkSamplesPerFrame();
  if (!codec.setDecodeParam()) {
    SetError(error, "SILK decoder cannot start");
    return false;
  }
  std::vector<int16_t> out;
  size_t records = 0;
  for (;;) {
    std::optional<std::vector<uint8_t>> record = file.readFrame(1);
    // The end of the file, an empty record and a refused packet all leave the loop the same way;
    // the record count then decides between success and failure.
    if (!record || record->empty()) break;
    std::optional<av::JVSilkCodec::Packet> frame = codec.decode(record->data(), record->size(), false);
    if (!frame) break;
    const auto* samples = reinterpret_cast<const int16_t*>(frame->data());
    // The packet's size is in bytes, two per sample: 640 bytes append 320 samples.
    out.insert(out.end(), samples, samples + frame->size() / 2);
    ++records;
  }
  if (records == 0) {
    SetError(error, "voice file holds no record that decodes");
    return false;
  }
  if (pcm) *pcm = std::move(out);
  if (rateHz) *rateHz = static_cast<int>(file.silkSampleRate());
  return true;
}

bool DecodeVoiceData(const std::string& bytes, std::vector<int16_t>* pcm, int* rateHz, std::string* error) {
  const std::string path = TempPath();
  if (path.empty() || !WriteWhole(path, bytes)) {
    // Covers a file that was created but could not be filled.
    if (!path.empty()) std::remove(path.c_str());
    SetError(error, "temporary file cannot be written");
    return false;
  }
  const bool ok = DecodeVoiceFile(path, pcm, rateHz, error);
  std::remove(path.c_str());
  return ok;
}

bool EncodeVoiceFile(const std::vector<int16_t>& pcm16k, const std::string& path, std::string* error) {
  av::JVSilkCodec codec;
  codec.silkSampleRate = av::kSilkFileSampleRateHz;
  codec.silkBitRate = kVoiceFileBitRate;
  codec.silkSamplesPerFrame = kFrameSamples;
  codec.silkDurationPreFrame = av::kSilkFrameDurationMs;
  // Synthetic speech is clean: no suppressor in the way.
  codec.encodeEnableNsx = false;
  if (!codec.setEncodeParam()) {
    SetError(error, "SILK encoder cannot start");
    return false;
  }
  av::JVSilkFile file(path, av::kSilkUsageWrite);
  if (!file.openFile() || !file.writeSilkHeader()) {
    SetError(error, "voice file cannot be written: " + path);
    return false;
  }
  std::vector<int16_t> frame(kFrameSamples);
  bool ok = true;
  // Cuts the input into whole frames. With 320-sample frames, 700 samples give pieces of 320, 320
  // and 60, the last followed by 260 zeros. Empty input skips the loop and leaves a file with just
  // its header.
  for (size_t at = 0; at < pcm16k.size() && ok; at += kFrameSamples) {
    const size_t n = std::min<size_t>(kFrameSamples, pcm16k.size() - at);
    // The buffer is reused, so without this a short last piece would carry the tail of the
    // previous frame.
    std::fill(frame.begin(), frame.end(), 0);
    std::copy_n(pcm16k.begin() + static_cast<std::ptrdiff_t>(at), n, frame.begin());
    std::optional<av::JVSilkCodec::Packet> packet = codec.encode(frame.data(), kFrameSamples);
    if (!packet) {
      SetError(error, "SILK encoder failed");
      // An empty packet is not an error; it simply adds no record.
      ok = false;
    } else if (!packet->empty() && !file.writeFrame(packet->data(), packet->size())) {
      SetError(error, "voice file cannot be written: " + path);
      ok = false;
    }
  }
  file.closeFile();
  // A failure midway leaves no half-written voice file; closing comes first.
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool EncodeVoiceData(const std::vector<int16_t>& pcm16k, std::string* bytes, std::string* error) {
  const std::string path = TempPath();
  if (path.empty()) {
    SetError(error, "temporary file cannot be made");
    return false;
  }
  bool ok = EncodeVoiceFile(pcm16k, path, error);
  if (ok && !ReadWhole(path, bytes)) {
    SetError(error, "temporary file cannot be read");
    ok = false;
  }
  // Runs whether or not encoding succeeded; remove on a file already gone merely fails.
  std::remove(path.c_str());
  return ok;
}

// Each output sample is a weighted sum of the input samples around its position in the input. From
// 24000 to 16000 Hz the ratio is 2/3, the cut-off about 0.633 and the span about 25.3, so output 3
// is centred at 4.5 and draws on inputs 0 to 29.
std::vector<int16_t> ResamplePcm(const std::vector<int16_t>& in, int fromHz, int toHz) {
  if (fromHz <= 0 || toHz <= 0 || fromHz == toHz || in.empty()) return in;
  const double ratio = static_cast<double>(toHz) / fromHz;
  // The cut-off sits below the lower Nyquist frequency; 16 zero crossings each side.
  const double cutoff = 0.95 * std::min(1.0, ratio);
  constexpr int kHalf = 16;
  const double span = kHalf / cutoff;
  const size_t outCount = static_cast<size_t>(std::floor(in.size() * ratio));
  std::vector<int16_t> out(outCount);
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < outCount; ++i) {
    const double centre = i / ratio;
    const long first = static_cast<long>(std::ceil(centre - span));
    const long last = static_cast<long>(std::floor(centre + span));
    double acc = 0.0;
    // Positions outside the input are left out, which amounts to silence beyond both ends.
    for (long k = std::max(0L, first); k <= last && k < static_cast<long>(in.size()); ++k) {
      const double x = (k - centre) * cutoff;
      // At the centre the formula would be 0/0; its limit is 1.
      const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
      const double w = 0.5 + 0.5 * std::cos(pi * (k - centre) / span);  // Hann window
      // Lowering the cut-off widens the sinc and raises its sum by 1/cutoff; this factor brings
      // the gain back to about 1.
      acc += in[static_cast<size_t>(k)] * sinc * w * cutoff;
    }
    // The filter can overshoot near full scale; clamping before the cast stops loud peaks wrapping
    // to the opposite sign.
    out[i] = static_cast<int16_t>(std::clamp(std::lround(acc), -32768L, 32767L));
  }
  return out;
}

bool ReadWavMono(const std::string& path, std::vector<int16_t>* pcm, int* rateHz, std::string* error) {
  WavReader reader;
  // Zero channels is refused here because the count is a divisor and the loop step below.
  if (!reader.Open(path.c_str()) || reader.GetBitsPerSample() != 16 || reader.GetChannels() == 0) {
    SetError(error, "not a 16-bit PCM WAVE file: " + path);
    return false;
  }
  const unsigned channels = reader.GetChannels();
  std::vector<short> all(reader.GetSampleCount());
  const int got = all.empty() ? 0 : reader.Read(all.data(), static_cast<int>(all.size()));
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(got) / channels);
  // Samples are interleaved, so stepping by the channel count keeps the first channel: L0 R0 L1 R1
  // gives L0 L1. An incomplete group at the end is dropped.
  for (int i = 0; i + static_cast<int>(channels) <= got; i += static_cast<int>(channels))
    out.push_back(all[i]);
  if (pcm) *pcm = std::move(out);
  if (rateHz) *rateHz = static_cast<int>(reader.GetSampleRate());
  return true;
}

}  // namespace testservice
}  // namespace nskyz
