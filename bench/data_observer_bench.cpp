// The data observer's frame paths beside JACK's lock-free ring buffer written and read with the
// same bytes: 20 ms frames of 48 kHz stereo (3840 bytes) with one callback on the source, going
// from the capture side to the callback, and from the callback to the send side.
#include <benchmark/benchmark.h>
#include <jack/ringbuffer.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"

namespace {

constexpr int kFrameBytes = 3840;

// The tick thread runs but serves nothing: the benchmark runs the tick's steps itself.
class BenchObserver : public PX::CPYXODataObserver {
 public:
  ~BenchObserver() override { Stop(); }
  int TickProc() override { return 0; }
};

// The frame reaches the callback in the observer's buffer, as the anchor's read reaches its
// reader's: the callback only looks at it.
int g_heard = 0;

int OnMic(int, char* buf, int* len, CPYXODataInterface::audio_param*, CPYXODataInterface::usr_data*) {
  g_heard += buf[0] + buf[*len - 1];
  return 0;
}

int OnSend(int, char* buf, int* len, CPYXODataInterface::audio_param*, CPYXODataInterface::usr_data*) {
  memset(buf, 3, kFrameBytes);
  *len = kFrameBytes;
  return 0;
}

// One JACK ring written and read with one frame, per direction the observer moves.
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

// The capture side writes a frame into "eMic" and one tick hands it to the source's callback.
void Ours_ObserverCaptureFrame(benchmark::State& state) {
  BenchObserver obs;
  obs.Start();
  obs.reg(PX::eMic, &OnMic, nullptr, 0);
  const CPYXODataInterface::audio_param fmt{48000, 2, 16};
  std::vector<unsigned char> in(kFrameBytes, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(obs.WriteData(PX::eMic, in.data(), kFrameBytes, &fmt));
    obs.PushData(PX::eMic);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(Ours_ObserverCaptureFrame);

void Anchor_ObserverCaptureFrame(benchmark::State& state) { JackRounds(state, 1); }
BENCHMARK(Anchor_ObserverCaptureFrame);

// One tick pulls two frames from the callback of "eMixToSend" (each through the two-input mixer of
// the DSP library) and the send side reads them.
void Ours_ObserverSendFrames(benchmark::State& state) {
  BenchObserver obs;
  obs.Start();
  obs.reg(PX::eMixToSend, &OnSend, nullptr, 0);
  const CPYXODataInterface::audio_param fmt{48000, 2, 16};
  std::vector<unsigned char> out(kFrameBytes);
  for (auto _ : state) {
    obs.PullData(PX::eMixToSend);
    benchmark::DoNotOptimize(obs.ReadData(PX::eMixToSend, out.data(), kFrameBytes, &fmt));
    benchmark::DoNotOptimize(obs.ReadData(PX::eMixToSend, out.data(), kFrameBytes, &fmt));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes * 2);
}
BENCHMARK(Ours_ObserverSendFrames);

void Anchor_ObserverSendFrames(benchmark::State& state) { JackRounds(state, 2); }
BENCHMARK(Anchor_ObserverSendFrames);

}  // namespace

BENCHMARK_MAIN();
