// The engine ring beside JACK's ring buffer: one 20 ms frame of 48 kHz stereo (3840 bytes) pushed
// and popped per iteration through a ring the size of the capture node's (96,000 bytes). Ours
// takes the process-wide ring lock on each call; JACK's is lock-free.
#include <benchmark/benchmark.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engineos/tick_ring_buffer.h"

namespace {

constexpr int kFrameBytes = 3840;
constexpr int kRingBytes = 96000;

void Ours_PushPop3840(benchmark::State& state) {
  PX::RingBuffer ring(kRingBytes, kFrameBytes);
  std::vector<unsigned char> in(kFrameBytes, 7);
  std::vector<unsigned char> out(kFrameBytes);
  uint32_t tick = 0;
  for (auto _ : state) {
    ring.Push(in.data(), kFrameBytes, ++tick);
    benchmark::DoNotOptimize(ring.Pop(out.data(), kFrameBytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(Ours_PushPop3840);

void Anchor_PushPop3840(benchmark::State& state) {
  jack_ringbuffer_t* ring = jack_ringbuffer_create(kRingBytes);
  std::vector<char> in(kFrameBytes, 7);
  std::vector<char> out(kFrameBytes);
  for (auto _ : state) {
    jack_ringbuffer_write(ring, in.data(), kFrameBytes);
    benchmark::DoNotOptimize(jack_ringbuffer_read(ring, out.data(), kFrameBytes));
    benchmark::ClobberMemory();
  }
  jack_ringbuffer_free(ring);
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(Anchor_PushPop3840);

// A producer thread and the measuring consumer, as between a device callback and a node thread;
// both sides yield while the ring is full or empty.
void Ours_ThreadedPushPop3840(benchmark::State& state) {
  PX::RingBuffer ring(kRingBytes, kFrameBytes);
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    std::vector<unsigned char> in(kFrameBytes, 1);
    while (!stop.load(std::memory_order_relaxed)) {
      if (ring.RemainWrite() >= kFrameBytes) {
        ring.Push(in.data(), kFrameBytes, 0);
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::vector<unsigned char> out(kFrameBytes);
  for (auto _ : state) {
    while (!ring.Pop(out.data(), kFrameBytes)) std::this_thread::yield();
  }
  stop = true;
  producer.join();
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(Ours_ThreadedPushPop3840)->UseRealTime();

void Anchor_ThreadedPushPop3840(benchmark::State& state) {
  jack_ringbuffer_t* ring = jack_ringbuffer_create(kRingBytes);
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    std::vector<char> in(kFrameBytes, 1);
    while (!stop.load(std::memory_order_relaxed)) {
      if (jack_ringbuffer_write_space(ring) >= static_cast<size_t>(kFrameBytes)) {
        jack_ringbuffer_write(ring, in.data(), kFrameBytes);
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::vector<char> out(kFrameBytes);
  for (auto _ : state) {
    while (jack_ringbuffer_read_space(ring) < static_cast<size_t>(kFrameBytes)) std::this_thread::yield();
    jack_ringbuffer_read(ring, out.data(), kFrameBytes);
  }
  stop = true;
  producer.join();
  jack_ringbuffer_free(ring);
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(Anchor_ThreadedPushPop3840)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
