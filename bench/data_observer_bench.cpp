// The data observer's frame paths beside JACK's lock-free ring buffer written and read with the
// same bytes: 20 ms frames of 48 kHz stereo (3840 bytes).
//
// The pair: one frame goes in by `WriteData` on "eMic", one tick push hands it to the one callback
// registered there, and the send side takes it out by `ReadData` on "eMixToSend". The callback is a
// host that sends what it hears: it feeds the frame into "eMixToSend", which is in push mode, so the
// bytes read are the bytes written, as in the anchor's write and read of one frame.
//
// Beside the pair, unpaired: the capture half alone, the tick's pull of the send side (one frame, and
// two as a tick that has fallen behind pulls them, each through the two-input mixer) with its reads,
// and the anchor's ring moving two frames.
#include <benchmark/benchmark.h>
#include <jack/ringbuffer.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"

namespace {

constexpr int kFrameBytes = 3840;
const CPYXODataInterface::audio_param kFormat{48000, 2, 16};

// The tick thread runs but serves nothing: the benchmark runs the tick's steps itself.
class BenchObserver : public PX::CPYXODataObserver {
 public:
  ~BenchObserver() override { Stop(); }
  int TickProc() override { return 0; }
};

BenchObserver* g_observer = nullptr;
int g_heard = 0;

// Looks at the frame, as the anchor's reader gets it.
int OnMic(int, char* buf, int* len, CPYXODataInterface::audio_param*, CPYXODataInterface::usr_data*) {
  g_heard += buf[0] + buf[*len - 1];
  return 0;
}

// Sends what it hears.
int OnMicToSend(int, char* buf, int* len, CPYXODataInterface::audio_param* fmt,
                CPYXODataInterface::usr_data*) {
  return g_observer->externPushData(PX::eMixToSend, reinterpret_cast<unsigned char*>(buf), *len, fmt);
}

int OnSend(int, char* buf, int* len, CPYXODataInterface::audio_param*, CPYXODataInterface::usr_data*) {
  memset(buf, 3, kFrameBytes);
  *len = kFrameBytes;
  return 0;
}

// One JACK ring written and read with one frame, rounds times.
void JackRounds(benchmark::State& state, int rounds) {
  jack_ringbuffer_t* ring = jack_ringbuffer_create(46080);
  std::vector<char> in(kFrameBytes, 7);
  std::vector<char> out(kFrameBytes);
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      jack_ringbuffer_write(ring, in.data(), kFrameBytes);
      benchmark::DoNotOptimize(jack_ringbuffer_read(ring, out.data(), kFrameBytes));
    }
    benchmark::ClobberMemory();
  }
  jack_ringbuffer_free(ring);
  state.SetBytesProcessed(state.iterations() * kFrameBytes * rounds);
}

void Ours_ObserverFrame(benchmark::State& state) {
  BenchObserver obs;
  g_observer = &obs;
  obs.Start();
  obs.reg(PX::eMic, &OnMicToSend, nullptr, 0);
  if (obs.enableExternPush(PX::eMixToSend, true) != 0) state.SkipWithError("push mode refused");
  std::vector<unsigned char> in(kFrameBytes, 7);
  std::vector<unsigned char> out(kFrameBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(obs.WriteData(PX::eMic, in.data(), kFrameBytes, &kFormat));
    obs.PushData(PX::eMic);
    if (obs.ReadData(PX::eMixToSend, out.data(), kFrameBytes, &kFormat) != 0) {
      state.SkipWithError("no frame to read");
      break;
    }
    benchmark::ClobberMemory();
  }
  if (out != in) state.SkipWithError("the frame read is not the frame written");
  g_observer = nullptr;
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(Ours_ObserverFrame);

void Anchor_ObserverFrame(benchmark::State& state) { JackRounds(state, 1); }
BENCHMARK(Anchor_ObserverFrame);

// The capture half: a frame written into "eMic" and one tick push handing it to the callback.
void ObserverCaptureHalf(benchmark::State& state) {
  BenchObserver obs;
  obs.Start();
  obs.reg(PX::eMic, &OnMic, nullptr, 0);
  std::vector<unsigned char> in(kFrameBytes, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(obs.WriteData(PX::eMic, in.data(), kFrameBytes, &kFormat));
    obs.PushData(PX::eMic);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(ObserverCaptureHalf);

// The send half: the tick pulls frames from the callback of "eMixToSend" (each through the two-input
// mixer of the DSP library) and the send side reads them. With one frame a pull, the ring is kept one
// frame below full, so that each pull takes exactly one, as when the reader keeps pace.
void SendHalf(benchmark::State& state, int frames) {
  BenchObserver obs;
  obs.Start();
  obs.reg(PX::eMixToSend, &OnSend, nullptr, 0);
  std::vector<unsigned char> out(kFrameBytes);
  if (frames == 1) {
    const int room = obs.GetRingbufSize(PX::eMixToSend) / kFrameBytes;
    while (obs.GetRingbufBuffedSize(PX::eMixToSend) < (room - 1) * kFrameBytes) obs.PullData(PX::eMixToSend);
    while (obs.GetRingbufBuffedSize(PX::eMixToSend) > (room - 1) * kFrameBytes) {
      obs.ReadData(PX::eMixToSend, out.data(), kFrameBytes, &kFormat);
    }
  }
  for (auto _ : state) {
    obs.PullData(PX::eMixToSend);
    for (int f = 0; f < frames; ++f) {
      if (obs.ReadData(PX::eMixToSend, out.data(), kFrameBytes, &kFormat) != 0) {
        state.SkipWithError("no frame to read");
        break;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes * frames);
}

void ObserverSendHalfOneFrame(benchmark::State& state) { SendHalf(state, 1); }
BENCHMARK(ObserverSendHalfOneFrame);

void ObserverSendHalfTwoFrames(benchmark::State& state) { SendHalf(state, 2); }
BENCHMARK(ObserverSendHalfTwoFrames);

void JackTwoFrames(benchmark::State& state) { JackRounds(state, 2); }
BENCHMARK(JackTwoFrames);

}  // namespace

BENCHMARK_MAIN();
