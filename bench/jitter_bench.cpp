// The jitter node on one seeded network trace beside speexdsp's JitterBuffer, and its playout time
// scaling beside SoundTouch.
//
// The trace: 3000 packets of 20 ms of speech (espeak-ng, 48 kHz mono, libopus at 32 kbit/s); 3 %
// lost at random; one-way delay 40 ms plus an exponential jitter of mean 15 ms; 150 ms more for one
// second in every ten. Time runs in 1 ms steps on a clock the program moves: packets enter when they
// arrive, and every 20 ms the player takes one frame. Ours is the jitter node decoding with Opus;
// the anchor is speexdsp's JitterBuffer (step 20 ms, one get and one tick per 20 ms) whose played
// packets libopus decodes (and conceals the missing ones), so both do a receiver's work per pull.
// Printed per trace: late loss (packets that arrived but were never played, per packet sent), the
// mean buffering delay (play time minus arrival), and the CPU per 20 ms pull.
//
// Time scaling: 20 ms frames of the same speech compressed to tempo 1.33 (our scale 75), by the
// adaptive buffer's settings for 48 kHz, and by SoundTouch at tempo 1.333 (16-bit frames converted
// to its float samples and back, as a caller of it must).
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <soundtouch/SoundTouch.h>
#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <vector>

#include "codecs/auto_codecs.h"
#include "codecs/opus_dec.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/jitter/jitter.h"
#include "nodes/jitter/pyxo_apa.h"
#include "support/codec_speech.h"
#include "support/fake_engine_clock.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;
constexpr int kPackets = 3000;
constexpr int kPacketMs = 20;
constexpr double kLossRate = 0.03;
constexpr double kBaseDelayMs = 40.0;
constexpr double kJitterMeanMs = 15.0;
constexpr double kSpikeMs = 150.0;
constexpr int kSpikeEveryMs = 10000;
constexpr int kSpikeLengthMs = 1000;
constexpr uint32_t kSeed = 20240601;

const kyz_test::Pcm& Speech() {
  static const kyz_test::Pcm speech = kyz_test::Speech(kRate, 1);
  return speech;
}

// 3000 packets of the speech, looped.
const std::vector<std::vector<uint8_t>>& Packets() {
  static const std::vector<std::vector<uint8_t>> packets = [] {
    int err = 0;
    OpusEncoder* e = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
    opus_encoder_ctl(e, OPUS_SET_BITRATE(32000));
    const kyz_test::Pcm& s = Speech();
    const size_t frames = s.size() / kFrame;
    std::vector<std::vector<uint8_t>> out;
    for (int k = 0; k < kPackets; ++k) {
      std::vector<uint8_t> p(400);
      const int n = opus_encode(e, &s[(k % frames) * kFrame], kFrame, p.data(), 400);
      p.resize(static_cast<size_t>(n > 0 ? n : 0));
      out.push_back(p);
    }
    opus_encoder_destroy(e);
    return out;
  }();
  return packets;
}

struct Arrival {
  int packet;
  int ms;
};

struct Trace {
  std::vector<Arrival> arrivals;  // in arrival order, lost packets left out
  std::vector<int> arrivalMs;     // per packet, -1 when lost
  int endMs = 0;
};

const Trace& TheTrace() {
  static const Trace trace = [] {
    Trace t;
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> loss(0.0, 1.0);
    std::exponential_distribution<double> jitter(1.0 / kJitterMeanMs);
    t.arrivalMs.assign(kPackets, -1);
    for (int k = 0; k < kPackets; ++k) {
      const int sent = k * kPacketMs;
      double delay = kBaseDelayMs + jitter(rng);
      if (sent % kSpikeEveryMs < kSpikeLengthMs) delay += kSpikeMs;
      const bool lost = loss(rng) < kLossRate;
      if (lost) continue;
      const int at = sent + static_cast<int>(delay);
      t.arrivalMs[k] = at;
      t.arrivals.push_back({k, at});
      t.endMs = std::max(t.endMs, at);
    }
    std::stable_sort(t.arrivals.begin(), t.arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.ms < b.ms; });
    t.endMs += 1000;
    return t;
  }();
  return trace;
}

struct Result {
  int played = 0;
  int arrivedNotPlayed = 0;
  double meanBufferMs = 0;
  int pulls = 0;
};

Result Summarise(const Trace& trace, const std::vector<double>& playMs, int pulls) {
  Result r;
  double sum = 0;
  for (int k = 0; k < kPackets; ++k) {
    if (trace.arrivalMs[k] < 0) continue;
    if (playMs[k] < 0) {
      ++r.arrivedNotPlayed;
      continue;
    }
    ++r.played;
    sum += playMs[k] - trace.arrivalMs[k];
  }
  r.meanBufferMs = r.played ? sum / r.played : 0;
  r.pulls = pulls;
  return r;
}

void Report(benchmark::State& state, const Result& r) {
  state.counters["late_loss_pct"] = 100.0 * r.arrivedNotPlayed / kPackets;
  state.counters["buffer_ms"] = r.meanBufferMs;
  state.counters["pulls"] = r.pulls;
  state.counters["played"] = r.played;
}

double CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// ---- Ours: the jitter node, decoding with Opus ----

// Notes, for each packet the node decodes, when it will play: after the audio queued before it.
struct Tracker {
  PX::CJitter* jitter = nullptr;
  std::map<const uint8_t*, int> packetOf;  // payload in the node's list -> packet
  std::vector<double> playMs;
  int nowMs = 0;
};
Tracker* g_tracker = nullptr;

class TrackingDecoder : public PX::CDecBase {
 public:
  explicit TrackingDecoder(PX::CDecBase* inner) : m_pInner(inner) {}
  ~TrackingDecoder() override { delete m_pInner; }
  int DecodeFrame(uint8_t* data, int len) override {
    if (g_tracker && data) {
      auto it = g_tracker->packetOf.find(data);
      if (it != g_tracker->packetOf.end()) {
        PX::CJbmPcmAdaptiveBuffer* pcm = g_tracker->jitter->AdaptiveBuffer();
        const double queuedMs = pcm->GetFullFrames() * 20.0 + pcm->GetPendingSamples() * 1000.0 / kRate;
        g_tracker->playMs[it->second] = g_tracker->nowMs + queuedMs;
        g_tracker->packetOf.erase(it);
      }
    }
    return m_pInner->DecodeFrame(data, len);
  }
  int GetDecoded(uint8_t* out, int len, int* remaining, char* lost) override {
    return m_pInner->GetDecoded(out, len, remaining, lost);
  }
  int GetDecodeDelay() override { return m_pInner->GetDecodeDelay(); }
  int ResetDecoder() override { return m_pInner->ResetDecoder(); }
  int Geterror() override { return m_pInner->Geterror(); }

 private:
  PX::CDecBase* m_pInner;
};

PX::CDecBase* MakeTrackingDecoder(int row) {
  const PX::sAutoDecCodec& c = PX::AUTODEC_CODECS[row];
  return new TrackingDecoder(c.CreateDec(c.nSampleRate, c.nChannels, c.nDuration, c.nCodecId));
}

class VolumeDelegate : public PX::IJitterNackDelegate {
 public:
  int JitterUpdateVolume(uint64_t) override { return 100; }
  int JitterBufferEmptyCallBack(uint32_t, uint32_t) override { return 0; }
  int UpdateLastDecodedPacketCallBack(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
};

PX::CRefPtr<PX::CDatBuf> CodedFrame(int k) {
  const std::vector<uint8_t>& p = Packets()[static_cast<size_t>(k)];
  PX::CDatBuf* raw = nullptr;
  PX::CDatBuf::Create(&raw);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(raw);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, static_cast<int>(p.size()));
  memcpy(blk->GetData(), p.data(), p.size());
  buf->SetBlk(blk, 0, static_cast<int>(p.size()));
  blk->Release();
  PX::CParStrmType* type = nullptr;
  PX::CParStrmType::CreateAudio(&type, PX::kCodecOpus, kRate, 1, 16, 200000, 0);
  buf->SetStrmType(type);
  type->Release();
  buf->SetFlags(0x238C);
  buf->SetUID(0, 42);
  buf->SetFramenum(1, static_cast<uint16_t>(k + 1));
  const uint32_t ts = static_cast<uint32_t>((k + 1) * kFrame);
  buf->SetEncTS(ts);
  buf->SetTS0(static_cast<int64_t>(ts) * 625 / 3);
  buf->SetTS2(static_cast<uint32_t>(k * kPacketMs));
  return buf;
}

Result RunOurs() {
  const Trace& trace = TheTrace();
  kyz_test::FakeEngineClock clock;
  PX::CJitter jitter;
  VolumeDelegate delegate;
  Tracker tracker;
  tracker.jitter = &jitter;
  tracker.playMs.assign(kPackets, -1.0);
  g_tracker = &tracker;
  jitter.SetDecoderFactory(&MakeTrackingDecoder);
  jitter.SetNackSink(&delegate);
  jitter.StartParser();
  PX::CDatBuf* rawOut = nullptr;
  PX::CDatBuf::Create(&rawOut);
  PX::CRefPtr<PX::CDatBuf> out;
  out.Attach(rawOut);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, 3840);
  int pulls = 0;
  size_t next = 0;
  for (int ms = 0; ms <= trace.endMs; ++ms) {
    tracker.nowMs = ms;
    while (next < trace.arrivals.size() && trace.arrivals[next].ms <= ms) {
      PX::CRefPtr<PX::CDatBuf> frame = CodedFrame(trace.arrivals[next].packet);
      uint8_t* data = nullptr;
      int len = 0;
      frame->GetBuf(&data, &len);
      tracker.packetOf[data] = trace.arrivals[next].packet;
      jitter.ProcessInput(0, frame.get());
      ++next;
    }
    if (ms % kPacketMs == 0) {
      out->SetBlk(blk, 0, 3840);
      jitter.ProcessOutput(0, out.get());
      ++pulls;
    }
    clock.AdvanceMs(1);
  }
  blk->Release();
  jitter.StopParser();
  g_tracker = nullptr;
  return Summarise(trace, tracker.playMs, pulls);
}

void Ours_JitterTrace(benchmark::State& state) {
  PyxoLogSetLevel(0);
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  Packets();
  Result r;
  const double before = CpuMicros();
  for (auto _ : state) r = RunOurs();
  Report(state, r);
  state.counters["us_per_pull"] =
      (CpuMicros() - before) / (static_cast<double>(state.iterations()) * r.pulls);
}
BENCHMARK(Ours_JitterTrace)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Anchor: speexdsp's JitterBuffer, libopus decoding what it plays ----

Result RunAnchor() {
  const Trace& trace = TheTrace();
  JitterBuffer* jb = jitter_buffer_init(kPacketMs);
  int err = 0;
  OpusDecoder* dec = opus_decoder_create(kRate, 1, &err);
  std::vector<double> playMs(kPackets, -1.0);
  std::vector<int16_t> pcm(kFrame);
  std::vector<char> data(1500);
  int pulls = 0;
  size_t next = 0;
  for (int ms = 0; ms <= trace.endMs; ++ms) {
    while (next < trace.arrivals.size() && trace.arrivals[next].ms <= ms) {
      const int k = trace.arrivals[next].packet;
      const std::vector<uint8_t>& p = Packets()[static_cast<size_t>(k)];
      JitterBufferPacket in{};
      in.data = reinterpret_cast<char*>(const_cast<uint8_t*>(p.data()));
      in.len = static_cast<spx_uint32_t>(p.size());
      in.timestamp = static_cast<spx_uint32_t>(k * kPacketMs);
      in.span = kPacketMs;
      in.sequence = static_cast<spx_uint16_t>(k);
      in.user_data = static_cast<spx_uint32_t>(k);
      jitter_buffer_put(jb, &in);
      ++next;
    }
    if (ms % kPacketMs == 0) {
      JitterBufferPacket got{};
      got.data = data.data();
      got.len = static_cast<spx_uint32_t>(data.size());
      spx_int32_t offset = 0;
      if (jitter_buffer_get(jb, &got, kPacketMs, &offset) == JITTER_BUFFER_OK) {
        playMs[got.user_data] = ms;
        benchmark::DoNotOptimize(opus_decode(dec, reinterpret_cast<const unsigned char*>(got.data),
                                             static_cast<opus_int32>(got.len), pcm.data(), kFrame, 0));
      } else {
        benchmark::DoNotOptimize(opus_decode(dec, nullptr, 0, pcm.data(), kFrame, 0));
      }
      jitter_buffer_tick(jb);
      ++pulls;
    }
  }
  opus_decoder_destroy(dec);
  jitter_buffer_destroy(jb);
  return Summarise(trace, playMs, pulls);
}

void Anchor_JitterTrace(benchmark::State& state) {
  Packets();
  Result r;
  const double before = CpuMicros();
  for (auto _ : state) r = RunAnchor();
  Report(state, r);
  state.counters["us_per_pull"] =
      (CpuMicros() - before) / (static_cast<double>(state.iterations()) * r.pulls);
}
BENCHMARK(Anchor_JitterTrace)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Time scaling, per 20 ms frame, tempo 1.33 ----

void Ours_TimeScale48kTempo133(benchmark::State& state) {
  const kyz_test::Pcm& s = Speech();
  const size_t frames = s.size() / kFrame;
  PYXO_APA_HANDLE apa = nullptr;
  pyxo_apa_init(&apa);
  pyxo_apa_set_rate(apa, kRate, 1);
  pyxo_apa_set_complexity_options(apa, 6, 3);
  pyxo_apa_set_scale(apa, 75);
  std::vector<int16_t> out(2 * kFrame);
  size_t i = 0;
  int64_t produced = 0;
  for (auto _ : state) {
    int n = 0;
    pyxo_apa_exec(apa, &s[i * kFrame], kFrame, kFrame, out.data(), &n);
    benchmark::DoNotOptimize(out.data());
    produced += n;
    i = (i + 1) % frames;
  }
  pyxo_apa_exit(&apa);
  state.counters["out_per_in"] =
      static_cast<double>(produced) / (static_cast<double>(state.iterations()) * kFrame);
}
BENCHMARK(Ours_TimeScale48kTempo133);

void Anchor_TimeScale48kTempo133(benchmark::State& state) {
  const kyz_test::Pcm& s = Speech();
  const size_t frames = s.size() / kFrame;
  soundtouch::SoundTouch st;
  st.setSampleRate(kRate);
  st.setChannels(1);
  st.setTempo(1.0 / 0.75);
  std::vector<float> in(kFrame);
  std::vector<float> got(4 * kFrame);
  std::vector<int16_t> out(4 * kFrame);
  size_t i = 0;
  int64_t produced = 0;
  for (auto _ : state) {
    for (int k = 0; k < kFrame; ++k)
      in[static_cast<size_t>(k)] = s[i * kFrame + static_cast<size_t>(k)] / 32768.0f;
    st.putSamples(in.data(), kFrame);
    const unsigned n = st.receiveSamples(got.data(), static_cast<unsigned>(got.size()));
    for (unsigned k = 0; k < n; ++k) {
      const float v = got[k] * 32768.0f;
      out[k] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    }
    benchmark::DoNotOptimize(out.data());
    produced += n;
    i = (i + 1) % frames;
  }
  state.counters["out_per_in"] =
      static_cast<double>(produced) / (static_cast<double>(state.iterations()) * kFrame);
}
BENCHMARK(Anchor_TimeScale48kTempo133);

}  // namespace

BENCHMARK_MAIN();
