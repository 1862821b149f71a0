// SILK round trip beside libopus: held-out speech and recognition sentences (festival's HTS voice)
// coded through the codec's public interface and through libopus (VOIP, same rate, bit rate,
// bandwidth and top complexity), then measured by tests/codecs/data/silk_round_trip.py: average bit
// rate and largest packet, mel-cepstral distortion against the input, a speech recogniser's word
// error rate (beside the clean input's). Held at the voice-message settings (16 kHz in, 24 kHz
// internal maximum, 20 ms packets, 15000 bit/s, complexity 2); reported at 8, 12 and 24 kHz and at
// 8 and 30 kbit/s. A second test loses 10 % of the packets (fixed seed): concealment leaves no gap
// in the output, and in-band FEC copies lower the distortion of the frames the losses hit.
// Decoded streams stay in <build>/silk_round_trip/run for listening.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "support/command_output.h"

namespace {

using Pcm = std::vector<int16_t>;
using Packet = std::vector<uint8_t>;

constexpr int kComplexity = 2;
// libopus grades complexity 0-10; ours 0 (low), 1 (medium), 2 (high) map onto its ends and middle,
// so our high setting meets libopus's highest.
constexpr int kOpusComplexity = 5 * kComplexity;
constexpr int kMaxInternalRate = 24000;
constexpr int kHeldRate = 16000;
constexpr int kHeldBitRate = 15000;
constexpr int kHeldOutSeconds = 60;
// The recogniser is the slow part: the held setting scores every sentence, the others the first few.
constexpr int kReportedSentences = 10;
constexpr double kLossRate = 0.10;

const std::string kWorkDir = KYZ_BINARY_DIR "/silk_round_trip";
const std::string kScript =
    "OMP_NUM_THREADS=2 OPENBLAS_NUM_THREADS=2 /usr/bin/python3 " KYZ_TEST_DATA_DIR "/silk_round_trip.py";

struct Coded {
  std::vector<Packet> packets;
  std::string error;  // empty when every frame coded
};

double Kbps(const Coded& c) {
  long bytes = 0;
  for (const Packet& p : c.packets) bytes += static_cast<long>(p.size());
  return c.packets.empty() ? 0.0 : bytes * 8.0 / (c.packets.size() * 0.020) / 1000.0;
}

int MaxPacket(const Coded& c) {
  size_t m = 0;
  for (const Packet& p : c.packets) m = std::max(m, p.size());
  return static_cast<int>(m);
}

// --- our codec, through its public interface --------------------------------------------------

Coded SilkEncode(const Pcm& in, int rate, int bitRate, bool fec, int lossPercent) {
  Coded out;
  SKP_int32 size = 0;
  PYXO_SKP_Silk_SDK_Get_Encoder_Size(&size);
  std::unique_ptr<uint8_t[]> state(new uint8_t[size]);
  PYXO_SKP_SILK_SDK_EncControlStruct control{};
  PYXO_SKP_Silk_SDK_InitEncoder(state.get(), &control);
  control.API_sampleRate = rate;
  control.maxInternalSampleRate = kMaxInternalRate;
  control.packetSize = rate / 50;
  control.bitRate = bitRate;
  control.packetLossPercentage = lossPercent;
  control.complexity = kComplexity;
  control.useInBandFEC = fec ? 1 : 0;
  control.useDTX = 0;
  const size_t frame = rate / 50;
  for (size_t s = 0; s + frame <= in.size(); s += frame) {
    // More room than a payload may take, so that an oversized one shows instead of being dropped.
    uint8_t payload[1250];
    SKP_int16 n = sizeof payload;
    const SKP_int ret =
        PYXO_SKP_Silk_SDK_Encode(state.get(), &control, &in[s], static_cast<SKP_int32>(frame), payload, &n);
    if (ret != 0 || n <= 0) {
      char msg[96];
      snprintf(msg, sizeof msg, "frame %zu: Encode returned 0x%08x with %d bytes", s / frame,
               static_cast<unsigned>(ret), n);
      out.error = msg;
      return out;
    }
    out.packets.emplace_back(payload, payload + n);
  }
  return out;
}

struct Decoded {
  Pcm pcm;
  int copiesUsed = 0;  // lost packets rebuilt from an in-band copy
  std::string error;   // the first failed call
};

// Decodes one packet per 20 ms; a lost packet (lost[i]) is concealed, or, with `useLbrr`, rebuilt
// from the in-band copy the next packet (or the one after it) carries when that one arrived.
Decoded SilkDecode(const Coded& c, int rate, const std::vector<bool>* lost = nullptr, bool useLbrr = false) {
  SKP_int32 size = 0;
  PYXO_SKP_Silk_SDK_Get_Decoder_Size(&size);
  std::unique_ptr<uint8_t[]> state(new uint8_t[size]);
  PYXO_SKP_Silk_SDK_InitDecoder(state.get());
  PYXO_SKP_SILK_SDK_DecControlStruct control{};
  control.API_sampleRate = rate;
  Decoded out;
  const auto isLost = [&](size_t i) { return lost != nullptr && i < lost->size() && (*lost)[i]; };
  for (size_t i = 0; i < c.packets.size(); ++i) {
    Packet data;
    if (!isLost(i)) {
      data = c.packets[i];
    } else if (useLbrr) {
      for (SKP_int32 offset = 1; offset <= 2 && data.empty(); ++offset) {
        if (i + offset >= c.packets.size() || isLost(i + offset)) continue;
        const Packet& next = c.packets[i + offset];
        uint8_t copy[PYXO_SKP_SILK_MAX_PAYLOAD_BYTES];
        SKP_int16 n = 0;
        PYXO_SKP_Silk_SDK_search_for_LBRR(next.data(), static_cast<SKP_int32>(next.size()), offset, copy, &n);
        if (n > 0) data.assign(copy, copy + n);
      }
      out.copiesUsed += !data.empty();
    }
    // A packet may hold several frames; the voice-message packets hold one.
    do {
      SKP_int16 pcm[PYXO_SKP_SILK_MAX_DECODED_SAMPLES];
      SKP_int16 n = PYXO_SKP_SILK_MAX_DECODED_SAMPLES;
      const SKP_int ret = PYXO_SKP_Silk_SDK_Decode(state.get(), &control, data.empty() ? 1 : 0, data.data(),
                                                   static_cast<SKP_int32>(data.size()), pcm, &n);
      if (ret != 0 && out.error.empty()) {
        char msg[96];
        snprintf(msg, sizeof msg, "packet %zu: Decode returned 0x%08x", i, static_cast<unsigned>(ret));
        out.error = msg;
      }
      out.pcm.insert(out.pcm.end(), pcm, pcm + std::max<int>(n, 0));
    } while (!data.empty() && control.moreInternalDecoderFrames);
  }
  return out;
}

// The internal rate most packets were coded at (kHz), from their table of contents.
int SilkInternalKhz(const Coded& c) {
  std::map<int, int> count;
  for (const Packet& p : c.packets) {
    PYXO_SKP_Silk_TOC_struct toc{};
    PYXO_SKP_Silk_SDK_get_TOC(p.data(), static_cast<SKP_int32>(p.size()), &toc);
    if (!toc.corrupt) count[toc.fs_kHz]++;
  }
  int best = 0, most = -1;
  for (const auto& [khz, n] : count) {
    if (n > most) best = khz, most = n;
  }
  return best;
}

// The part of the bit rate the in-band copies take.
double CopyKbps(const Coded& c) {
  long bytes = 0;
  for (const Packet& p : c.packets) {
    for (SKP_int32 offset = 1; offset <= 2; ++offset) {
      uint8_t copy[PYXO_SKP_SILK_MAX_PAYLOAD_BYTES];
      SKP_int16 n = 0;
      PYXO_SKP_Silk_SDK_search_for_LBRR(p.data(), static_cast<SKP_int32>(p.size()), offset, copy, &n);
      bytes += n;
    }
  }
  return c.packets.empty() ? 0.0 : bytes * 8.0 / (c.packets.size() * 0.020) / 1000.0;
}

// --- libopus, the anchor -----------------------------------------------------------------------

int OpusBandwidth(int khz) {
  switch (khz) {
    case 8:
      return OPUS_BANDWIDTH_NARROWBAND;
    case 12:
      return OPUS_BANDWIDTH_MEDIUMBAND;
    case 16:
      return OPUS_BANDWIDTH_WIDEBAND;
    default:
      return OPUS_BANDWIDTH_SUPERWIDEBAND;
  }
}

Coded OpusEncode(const Pcm& in, int rate, int bitRate, int bandwidth) {
  Coded out;
  int err = 0;
  std::unique_ptr<OpusEncoder, void (*)(OpusEncoder*)> enc(
      opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &err), opus_encoder_destroy);
  if (err != OPUS_OK) {
    out.error = "opus_encoder_create failed";
    return out;
  }
  opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(bitRate));
  opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(kOpusComplexity));
  opus_encoder_ctl(enc.get(), OPUS_SET_BANDWIDTH(bandwidth));
  const size_t frame = rate / 50;
  for (size_t s = 0; s + frame <= in.size(); s += frame) {
    uint8_t payload[1275];
    const int n = opus_encode(enc.get(), &in[s], static_cast<int>(frame), payload, sizeof payload);
    if (n <= 0) {
      out.error = "opus_encode failed";
      return out;
    }
    out.packets.emplace_back(payload, payload + n);
  }
  return out;
}

// A lost packet (lost[i]) is concealed.
Pcm OpusDecode(const Coded& c, int rate, const std::vector<bool>* lost = nullptr) {
  int err = 0;
  std::unique_ptr<OpusDecoder, void (*)(OpusDecoder*)> dec(opus_decoder_create(rate, 1, &err),
                                                           opus_decoder_destroy);
  Pcm out;
  if (err != OPUS_OK) return out;
  const int frame = rate / 50;
  std::vector<opus_int16> pcm(frame);
  for (size_t i = 0; i < c.packets.size(); ++i) {
    const Packet& p = c.packets[i];
    const bool gone = lost != nullptr && i < lost->size() && (*lost)[i];
    const int n = opus_decode(dec.get(), gone ? nullptr : p.data(),
                              gone ? 0 : static_cast<opus_int32>(p.size()), pcm.data(), frame, 0);
    out.insert(out.end(), pcm.begin(), pcm.begin() + std::max(n, 0));
  }
  return out;
}

// --- streams, files and the measuring script ---------------------------------------------------

bool WriteRaw(const std::string& path, const Pcm& pcm) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  for (int16_t v : pcm) {
    const uint16_t u = static_cast<uint16_t>(v);
    const char b[2] = {static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
    f.write(b, 2);
  }
  return static_cast<bool>(f);
}

Pcm ReadRaw(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Pcm pcm(bytes.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                  (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return pcm;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The recognition sentences: their folder (made once into the build folder) and the start of each.
struct Sentences {
  std::string folder;
  std::vector<int> startMs;
  int totalMs = 0;
  // Milliseconds of the stream that hold the first `count` sentences and their pause.
  int LengthFor(int count) const {
    return count < static_cast<int>(startMs.size()) ? startMs[count] : totalMs;
  }
};

Sentences MakeSentences() {
  Sentences s;
  const kyz_test::CommandResult r = kyz_test::RunCommand(kScript + " speech --cache " + kWorkDir);
  if (r.exitCode != 0) return s;
  s.folder = Trimmed(r.out);
  std::ifstream list(s.folder + "/sentences.txt");
  for (std::string line; std::getline(list, line);) {
    std::istringstream in(line);
    int start = 0, duration = 0;
    if (in >> start >> duration) s.startMs.push_back(start);
  }
  std::ifstream done(s.folder + "/done");
  done >> s.totalMs;
  return s;
}

// Result lines "NAME key value key value ..." of the script's evaluate command.
using Figures = std::map<std::string, std::map<std::string, double>>;

Figures Evaluate(const std::string& jobFile, const std::vector<std::string>& jobs, std::string* error) {
  {
    std::ofstream f(jobFile, std::ios::trunc);
    f << kyz_test::JoinLines(jobs);
  }
  const kyz_test::CommandResult r =
      kyz_test::RunCommand(kScript + " evaluate --cache " + kWorkDir + " " + jobFile);
  Figures figures;
  if (r.exitCode != 0) *error = "silk_round_trip.py evaluate exited with " + std::to_string(r.exitCode);
  for (const std::string& line : kyz_test::OutputLines(r.out)) {
    std::istringstream in(line);
    std::string name, key, value;
    in >> name;
    while (in >> key >> value) figures[name][key] = std::stod(value);
  }
  return figures;
}

// --- one setting: both codecs over both streams ------------------------------------------------

struct Setting {
  int rate;
  int bitRate;
  bool held;
};

struct SettingRun {
  Setting setting;
  int sentences = 0;
  int internalKhz = 0;
  Coded silk[2], opus[2];  // [0] held-out speech, [1] recognition sentences
  std::string error;
};

std::string Tag(const Setting& s) { return "r" + std::to_string(s.rate) + "_b" + std::to_string(s.bitRate); }

std::string DecodedPath(const Setting& s, const char* codec, const char* stream) {
  return kWorkDir + "/run/" + Tag(s) + "_" + codec + "_" + stream + ".raw";
}

void RunSetting(SettingRun* run, const Pcm& heldOut, const Pcm& sentences) {
  const Setting& s = run->setting;
  const Pcm* inputs[2] = {&heldOut, &sentences};
  const char* streams[2] = {"heldout", "sentences"};
  for (int k = 0; k < 2; ++k) {
    run->silk[k] = SilkEncode(*inputs[k], s.rate, s.bitRate, false, 0);
    if (!run->silk[k].error.empty()) {
      run->error = "ours, " + std::string(streams[k]) + ": " + run->silk[k].error;
      return;
    }
    if (k == 0) run->internalKhz = SilkInternalKhz(run->silk[0]);
    run->opus[k] = OpusEncode(*inputs[k], s.rate, s.bitRate, OpusBandwidth(run->internalKhz));
    if (!run->opus[k].error.empty()) {
      run->error = "libopus, " + std::string(streams[k]) + ": " + run->opus[k].error;
      return;
    }
    const Decoded ours = SilkDecode(run->silk[k], s.rate);
    if (!ours.error.empty()) run->error = "ours, " + std::string(streams[k]) + ": " + ours.error;
    if (!WriteRaw(DecodedPath(s, "silk", streams[k]), ours.pcm) ||
        !WriteRaw(DecodedPath(s, "opus", streams[k]), OpusDecode(run->opus[k], s.rate))) {
      run->error = "cannot write " + kWorkDir + "/run";
    }
  }
}

// Runs `jobs` on a few threads (the codec states are independent; the machine is shared).
void RunAll(std::vector<std::function<void()>> jobs, unsigned threads) {
  std::mutex m;
  size_t next = 0;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (;;) {
        size_t i;
        {
          std::lock_guard<std::mutex> lock(m);
          if (next >= jobs.size()) return;
          i = next++;
        }
        jobs[i]();
      }
    });
  }
  for (std::thread& t : pool) t.join();
}

// --- loss ----------------------------------------------------------------------------------------

// 20 ms frames of `lossy` whose energy leaves the clean decode's by more than 20 dB (mean squares
// floored at 1, so digital silence on both sides agrees). A lost frame that swallows an onset or an
// offset can only carry the level on, which no concealment can avoid: a frame counts as outside when
// it is more than 20 dB from the clean level both in it and in the frame before. From the second
// frame of a run of losses the concealment fades out by its design (its attenuation grows with the
// losses), so such a frame is outside only when it also falls more than 20 dB below the output frame
// before it: a gap, not the fade. `strict` counts every frame more than 20 dB from the clean level
// in it.
struct GapCheck {
  int frames = 0;
  int outside = 0;
  int strict = 0;
  double worstDb = 0;
  std::string list;  // each frame outside: its number, lost or not, clean level before and in it
};

double FrameDb(const Pcm& x, size_t f, size_t frame) {
  double e = 0;
  for (size_t i = f * frame; i < (f + 1) * frame; ++i) e += double(x[i]) * x[i];
  return 10 * std::log10(e / frame + 1.0);
}

GapCheck CheckGaps(const Pcm& clean, const Pcm& lossy, int rate, const std::vector<bool>& lost) {
  GapCheck g;
  const size_t frame = rate / 50;
  for (size_t f = 1; (f + 1) * frame <= std::min(clean.size(), lossy.size()); ++f) {
    const double c = FrameDb(clean, f, frame), l = FrameDb(lossy, f, frame);
    const double before = FrameDb(clean, f - 1, frame);
    g.frames++;
    if (std::fabs(l - c) <= 20.0) continue;
    g.strict++;
    const double off = std::fabs(l - before) < std::fabs(l - c) ? l - before : l - c;
    if (std::fabs(off) > std::fabs(g.worstDb)) g.worstDb = off;
    if (std::fabs(off) <= 20.0) continue;
    const bool fading = f < lost.size() && lost[f] && lost[f - 1];
    if (fading && FrameDb(lossy, f - 1, frame) - l <= 20.0) continue;
    g.outside++;
    char item[128];
    snprintf(item, sizeof item, " [frame %zu%s: clean %.1f -> %.1f dB, lossy %.1f dB]", f,
             f < lost.size() && lost[f] ? " lost" : "", before, c, l);
    g.list += item;
  }
  return g;
}

std::vector<bool> LossPattern(size_t packets) {
  std::mt19937 rng(20260101);
  std::vector<bool> lost(packets);
  // The first packet always arrives: every later frame has a decoded frame before it.
  for (size_t i = 1; i < packets; ++i) lost[i] = rng() % 1000 < static_cast<unsigned>(kLossRate * 1000);
  return lost;
}

// Each test leaves its input under a name of its own (`stem`), so that the two may run side by side.
std::string InputPath(int rate, const std::string& stem = "input") {
  return kWorkDir + "/run/" + stem + "_" + std::to_string(rate) + ".raw";
}

// The first kHeldOutSeconds of the held-out speech at `rate`, also left in InputPath(rate, stem) for
// the script; empty when it cannot be had.
Pcm HeldOutInput(int rate, const std::string& stem = "input") {
  if (system(("mkdir -p " + kWorkDir + "/run").c_str()) != 0) return {};
  const silk_test::Corpus& corpus = silk_test::HeldOut(rate);
  if (corpus.samples.size() < static_cast<size_t>(kHeldOutSeconds * rate)) return {};
  Pcm in(corpus.samples.begin(), corpus.samples.begin() + kHeldOutSeconds * rate);
  return WriteRaw(InputPath(rate, stem), in) ? in : Pcm();
}

TEST(SilkRoundTrip, HeldOutSpeechBesideLibopus) {
  const Sentences sentences = MakeSentences();
  ASSERT_FALSE(sentences.folder.empty()) << "could not make the recognition sentences (scripts/install-deps)";
  ASSERT_GT(sentences.startMs.size(), static_cast<size_t>(kReportedSentences));

  const Setting settings[] = {{kHeldRate, kHeldBitRate, true}, {8000, 15000, false}, {12000, 15000, false},
                              {24000, 15000, false},           {16000, 8000, false}, {16000, 30000, false}};
  std::map<int, Pcm> heldOut, speech;
  for (const Setting& s : settings) {
    if (heldOut.count(s.rate)) continue;
    heldOut[s.rate] = HeldOutInput(s.rate);
    ASSERT_FALSE(heldOut[s.rate].empty()) << "held-out speech at " << s.rate << " Hz";
    speech[s.rate] = ReadRaw(sentences.folder + "/" + std::to_string(s.rate) + ".raw");
    ASSERT_FALSE(speech[s.rate].empty());
  }

  std::vector<SettingRun> runs;
  for (const Setting& s : settings) {
    SettingRun r;
    r.setting = s;
    r.sentences = s.held ? static_cast<int>(sentences.startMs.size()) : kReportedSentences;
    runs.push_back(r);
  }
  std::vector<std::function<void()>> jobs;
  for (SettingRun& r : runs) {
    jobs.push_back([&r, &heldOut, &speech, &sentences] {
      const Pcm& all = speech.at(r.setting.rate);
      const size_t n =
          std::min(all.size(), static_cast<size_t>(sentences.LengthFor(r.sentences)) * r.setting.rate / 1000);
      RunSetting(&r, heldOut.at(r.setting.rate), Pcm(all.begin(), all.begin() + n));
    });
  }
  RunAll(jobs, 3);
  for (const SettingRun& r : runs) ASSERT_TRUE(r.error.empty()) << Tag(r.setting) << ": " << r.error;

  // Everything the script measures, in one call (its recogniser runs on a few processes).
  std::vector<std::string> evalJobs;
  for (const SettingRun& r : runs) {
    const Setting& s = r.setting;
    const std::string rate = std::to_string(s.rate);
    const std::string count = std::to_string(r.sentences);
    for (const char* codec : {"silk", "opus"}) {
      const std::string name = Tag(s) + "_" + codec;
      evalJobs.push_back("mcd " + name + "_heldout " + rate + " " + InputPath(s.rate) + " " +
                         DecodedPath(s, codec, "heldout"));
      evalJobs.push_back("wer " + name + "_sentences " + rate + " " + sentences.folder + " " +
                         DecodedPath(s, codec, "sentences") + " " + count);
    }
    evalJobs.push_back("wer " + Tag(s) + "_clean " + rate + " " + sentences.folder + " " + sentences.folder +
                       "/" + rate + ".raw " + count);
  }
  std::string evalError;
  Figures fig = Evaluate(kWorkDir + "/run/quality_jobs.txt", evalJobs, &evalError);
  ASSERT_TRUE(evalError.empty()) << evalError;

  printf(
      "SILK round trip beside %s (VOIP, complexity %d beside our %d, bandwidth of our internal rate), 20 ms "
      "packets; bit rate and MCD over %d s of held-out speech, WER over the first N recognition sentences "
      "(festival's slt voice)\n",
      opus_get_version_string(), kOpusComplexity, kComplexity, kHeldOutSeconds);
  printf("%6s %6s %4s | %-13s | %-9s | %-20s | %-13s | %s\n", "rate", "target", "kHz", "kbit/s ours opus",
         "max bytes", "MCD dB ours opus ratio", "WER % ours opus", "clean WER % (N, words)");
  for (const SettingRun& r : runs) {
    const Setting& s = r.setting;
    auto& oursMcd = fig[Tag(s) + "_silk_heldout"];
    auto& opusMcd = fig[Tag(s) + "_opus_heldout"];
    auto& cleanWer = fig[Tag(s) + "_clean"];
    printf("%6d %6d %4d | %6.2f %6.2f | %4d %4d | %6.3f %6.3f %6.3f | %6.2f %6.2f | %6.2f (%d, %d)%s\n",
           s.rate, s.bitRate, r.internalKhz, Kbps(r.silk[0]), Kbps(r.opus[0]), MaxPacket(r.silk[0]),
           MaxPacket(r.opus[0]), oursMcd["mcd"], opusMcd["mcd"], oursMcd["mcd"] / opusMcd["mcd"],
           fig[Tag(s) + "_silk_sentences"]["wer"], fig[Tag(s) + "_opus_sentences"]["wer"], cleanWer["wer"],
           r.sentences, static_cast<int>(cleanWer["words"]), s.held ? "  <- held" : "");
  }

  const Setting& held = settings[0];
  EXPECT_NEAR(Kbps(runs[0].silk[0]) * 1000, held.bitRate, 0.10 * held.bitRate)
      << "average bit rate over the held-out speech";
  for (const SettingRun& r : runs) {
    for (const Coded& c : r.silk) EXPECT_LE(MaxPacket(c), PYXO_SKP_SILK_MAX_PAYLOAD_BYTES) << Tag(r.setting);
    // Every setting still round-trips: its speech found and aligned, its sentences recognised.
    EXPECT_GT(fig[Tag(r.setting) + "_silk_heldout"]["frames"], 1000) << Tag(r.setting);
    EXPECT_GT(fig[Tag(r.setting) + "_silk_sentences"]["words"], 0) << Tag(r.setting);
  }
  EXPECT_LE(fig[Tag(held) + "_silk_heldout"]["mcd"], 1.25 * fig[Tag(held) + "_opus_heldout"]["mcd"])
      << "mel-cepstral distortion beside libopus's";
  EXPECT_LE(fig[Tag(held) + "_silk_sentences"]["wer"], fig[Tag(held) + "_opus_sentences"]["wer"] + 5.0)
      << "word error rate beside libopus's";
}

TEST(SilkRoundTrip, PacketLossConcealedAndRecoveredInBand) {
  const Setting held{kHeldRate, kHeldBitRate, true};
  const Pcm in = HeldOutInput(held.rate, "loss_input");
  ASSERT_FALSE(in.empty()) << "held-out speech at " << held.rate << " Hz";
  Coded plain, fec, opus;
  RunAll({[&] { plain = SilkEncode(in, held.rate, held.bitRate, false, 0); },
          [&] {
            fec = SilkEncode(in, held.rate, held.bitRate, true, static_cast<int>(kLossRate * 100));
            opus = OpusEncode(in, held.rate, held.bitRate, OPUS_BANDWIDTH_WIDEBAND);
          }},
         2);
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  ASSERT_TRUE(fec.error.empty()) << "in-band FEC on: " << fec.error;
  ASSERT_TRUE(opus.error.empty()) << opus.error;

  const std::vector<bool> lost = LossPattern(plain.packets.size());
  size_t lostCount = 0;
  for (bool l : lost) lostCount += l;
  const Decoded clean = SilkDecode(plain, held.rate);
  const Decoded concealed = SilkDecode(plain, held.rate, &lost);
  const Decoded fecClean = SilkDecode(fec, held.rate);
  const Decoded fecConcealed = SilkDecode(fec, held.rate, &lost);
  const Decoded recovered = SilkDecode(fec, held.rate, &lost, true);
  const std::pair<const char*, const Decoded*> decodes[] = {{"clean", &clean},
                                                            {"concealed", &concealed},
                                                            {"fec_clean", &fecClean},
                                                            {"fec_concealed", &fecConcealed},
                                                            {"recovered", &recovered}};
  const std::string lossPath = kWorkDir + "/run/" + Tag(held) + "_loss";
  {
    // The frames a loss hits: the lost 20 ms and the one after it, where the decoder recovers.
    std::ofstream mask(lossPath + "_mask.txt", std::ios::trunc);
    for (size_t i = 0; i < lost.size(); ++i) {
      if (lost[i]) mask << i * 20 << " " << i * 20 + 40 << "\n";
    }
  }
  std::vector<std::string> evalJobs;
  for (const auto& [name, d] : decodes) {
    EXPECT_TRUE(d->error.empty()) << name << ": " << d->error;
    ASSERT_TRUE(WriteRaw(lossPath + "_" + name + ".raw", d->pcm));
    evalJobs.push_back(std::string("mcd ") + name + " " + std::to_string(held.rate) + " " +
                       InputPath(held.rate, "loss_input") + " " + lossPath + "_" + name + ".raw " + lossPath +
                       "_mask.txt");
  }
  std::string evalError;
  Figures fig = Evaluate(kWorkDir + "/run/loss_jobs.txt", evalJobs, &evalError);
  ASSERT_TRUE(evalError.empty()) << evalError;

  const GapCheck gaps = CheckGaps(clean.pcm, concealed.pcm, held.rate, lost);
  const GapCheck fecGaps = CheckGaps(clean.pcm, recovered.pcm, held.rate, lost);
  // libopus concealing the same losses of its own packets, for comparison.
  const GapCheck opusGaps =
      CheckGaps(OpusDecode(opus, held.rate), OpusDecode(opus, held.rate, &lost), held.rate, lost);
  printf("%zu of %zu packets lost (%.1f %%, fixed seed) at %d Hz, %d bit/s\n", lostCount, lost.size(),
         100.0 * lostCount / lost.size(), held.rate, held.bitRate);
  printf(
      "frames after the first more than 20 dB off the clean decode in them and in the frame before"
      " (in them only):\n");
  printf("  concealed: %d (%d) of %d (worst %+.1f dB)%s\n", gaps.outside, gaps.strict, gaps.frames,
         gaps.worstDb, gaps.list.c_str());
  printf("  in-band copies used: %d (%d) (worst %+.1f dB)%s\n", fecGaps.outside, fecGaps.strict,
         fecGaps.worstDb, fecGaps.list.c_str());
  printf("  libopus concealing its own packets: %d (%d) (worst %+.1f dB)%s\n", opusGaps.outside,
         opusGaps.strict, opusGaps.worstDb, opusGaps.list.c_str());
  printf("MCD dB over all speech frames / the %d frames the losses hit:\n",
         static_cast<int>(fig["concealed"]["maskedframes"]));
  printf("  in-band FEC off (%.2f kbit/s): no loss %.3f / %.3f, concealed %.3f / %.3f\n", Kbps(plain),
         fig["clean"]["mcd"], fig["clean"]["masked"], fig["concealed"]["mcd"], fig["concealed"]["masked"]);
  printf(
      "  in-band FEC on (%.2f kbit/s, of which the copies %.2f): no loss %.3f / %.3f, concealed %.3f / %.3f, "
      "%d of %zu lost packets rebuilt from copies %.3f / %.3f\n",
      Kbps(fec), CopyKbps(fec), fig["fec_clean"]["mcd"], fig["fec_clean"]["masked"],
      fig["fec_concealed"]["mcd"], fig["fec_concealed"]["masked"], recovered.copiesUsed, lostCount,
      fig["recovered"]["mcd"], fig["recovered"]["masked"]);

  EXPECT_EQ(gaps.outside, 0) << "concealment left frames more than 20 dB off the clean decode";
  EXPECT_EQ(fecGaps.outside, 0) << "in-band copies left frames more than 20 dB off the clean decode";
  EXPECT_GT(fig["concealed"]["maskedframes"], 100);
  // Most lost packets are followed by one that arrived and carries their copy.
  EXPECT_GT(recovered.copiesUsed, static_cast<int>(lostCount / 2))
      << "lost packets rebuilt from in-band copies";
  EXPECT_LT(fig["recovered"]["masked"], fig["concealed"]["masked"])
      << "in-band FEC copies against concealment alone";
}

}  // namespace
