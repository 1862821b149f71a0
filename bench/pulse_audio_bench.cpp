// The platform audio's sound-server back end on a private PulseAudio server: the round trip of a
// click rendered by a unit to a null sink, looped back by module-loopback to a second null sink
// whose monitor the same unit captures (render callback to capture callback), beside the same loop
// run by pacat and parec (pipe write to pipe read); and the CPU a second of duplex audio costs the
// process (target: at most 1 % of one core), beside what pacat and parec together cost for it and
// what the bare client library costs for the same two streams in this process (the floor: its
// loop's wake-ups alone, with callbacks that only take and give silence).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_platform.h"
#include "support/sound_server.h"

namespace {

constexpr uint32_t kRate = 48000;
// 480 frames at 48000 Hz are 10 ms, or 1920 bytes of mono float.
constexpr uint32_t kPeriod = 480;
// Both loops take a sample above half of this, 0.4, as the click coming back.
constexpr float kClick = 0.8f;
// module-loopback's own latency, the same for both loops; below about 30 ms the module drops what
// low-latency streams hand it.
constexpr double kLoopLatencyMs = 50;
// The limit for each wait: the devices' appearance, a click's return, and the bare streams'
// readiness.
constexpr auto kBound = std::chrono::seconds(5);

// Clicks are stamped on one thread and heard on another; the monotonic clock lets the two times be
// subtracted even if the wall clock is set meanwhile.
int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double CpuSeconds(const rusage& r) {
  // User and system time together: 1 s 200000 us of user and 0 s 50000 us of system time give
  // 1.25.
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Rig {
  kyz_test::SoundServer server;
  AudioObjectID out = 0;  // the loop's start
  AudioObjectID in = 0;   // the loop's end: the second sink's monitor
  // Empty while the rig is usable; otherwise the reason, which the benchmarks test before they
  // open anything.
  std::string why;
};

// Looks a device up by its display name. 0 stands for both a failed query and no match, so a
// caller can simply ask again.
AudioObjectID DeviceNamed(const std::string& name) {
  const AudioObjectPropertyAddress devices = {kAudioSelectorDevices, kAudioScopeGlobal, kAudioElementMain};
  AudioObjectID ids[64];
  uint32_t size = sizeof ids;
  if (AudioObjectGetPropertyData(kAudioObjectSystem, &devices, 0, nullptr, &size, ids) != 0) return 0;
  // The call has replaced size with the bytes it wrote, so the division gives the number of
  // devices listed, at most 64.
  for (uint32_t i = 0; i < size / sizeof(AudioObjectID); ++i) {
    const AudioObjectPropertyAddress a = {kAudioSelectorName, kAudioScopeGlobal, kAudioElementMain};
    char text[256] = {0};
    uint32_t n = sizeof text;
    if (AudioObjectGetPropertyData(ids[i], &a, 0, nullptr, &n, text) == 0 && name == text) return ids[i];
  }
  return 0;
}

Rig& TheRig() {
  // The server and its modules are set up once, by the first benchmark that asks, and shared by
  // the later ones. A failed set-up is kept too, and is not tried again.
  static Rig* rig = [] {
    auto* r = new Rig();
    signal(SIGPIPE, SIG_IGN);  // a tool that ended makes a write fail, not the benchmark
    if (!r->server.Start(&r->why)) return r;
    r->server.RemoveFolderAtExit();
    int code = -1;
    // The second sink is loaded first because the loopback module names it as its target.
    r->server.Run(
        "pactl load-module module-null-sink sink_name=kyz_loop_in rate=48000 channels=1 "
        "sink_properties=device.description=KyzLoopIn",
        &code);
    // What is played to kyz_speaker leaves by its monitor, enters kyz_loop_in, and is captured
    // from that sink's monitor.
    r->server.Run(
        "pactl load-module module-loopback source=kyz_speaker.monitor sink=kyz_loop_in latency_msec=" +
            std::to_string(static_cast<int>(kLoopLatencyMs)),
        &code);
    if (code != 0) r->why = "module-loopback did not load";
    // Both variables are set before the first device query below, so that the query already meets
    // the private server and the pulse back end.
    setenv("PULSE_SERVER", r->server.Address().c_str(), 1);
    setenv(vad::kAudioBackendVariable, "pulse", 1);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // A loaded module's devices need not be listed at once, so both names are looked up every 20
    // ms until found or the time is up.
    while ((r->out == 0 || r->in == 0) && std::chrono::steady_clock::now() < deadline) {
      r->out = DeviceNamed("KyzSpeaker");
      r->in = DeviceNamed("Monitor of KyzLoopIn");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (r->in == 0) r->why = "the loop's devices are not listed";
    return r;
  }();
  return *rig;
}

// ---- Ours: a voice-processing unit on the loop ----

struct Loop {
  AudioUnit unit = nullptr;
  // The benchmark thread raises this flag; OnRender takes it and stamps renderedNs; OnInput then
  // stamps heardNs. In both stamps 0 means not yet, and the benchmark thread waits on heardNs.
  std::atomic<bool> clickPending{false};
  std::atomic<int64_t> renderedNs{0};
  std::atomic<int64_t> heardNs{0};
  // Room for eight periods, 3840 samples or 80 ms, allocated up front so that the callback need
  // not allocate.
  std::vector<float> capture = std::vector<float>(kPeriod * 8);
  std::atomic<int> inputs{0};
  std::atomic<int> renders{0};
  std::atomic<float> peak{0};
};

OSStatus OnInput(void* ctx, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, uint32_t bus,
                 uint32_t frames, AudioBufferList*) {
  auto* loop = static_cast<Loop*>(ctx);
  AudioBufferList list;
  list.bufferCount = 1;
  // One mono buffer over the loop's own storage. The input callback brings no samples; they have
  // to be pulled with AudioUnitRender on the capture bus.
  list.buffers[0] = {1, static_cast<uint32_t>(loop->capture.size() * sizeof(float)), loop->capture.data()};
  ++loop->inputs;
  // A failed pull drops this period but still reports success. It has been counted above, so the
  // failure message can show callbacks arriving with a silent peak.
  if (AudioUnitRender(loop->unit, flags, ts, bus, frames, &list) != 0) return 0;
  // One store a period: the callback's own cost is not the back end's.
  float peak = loop->peak.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(loop->capture[i]));
  loop->peak.store(peak, std::memory_order_relaxed);
  // The search runs only between a click's rendering and its first return, so later samples of the
  // same click cannot move the stamp.
  if (loop->renderedNs.load() == 0 || loop->heardNs.load() != 0) return 0;
  for (uint32_t i = 0; i < frames; ++i) {
    if (std::fabs(loop->capture[i]) > kClick / 2) {
      // The click's sample, not the period's start.
      loop->heardNs = NowNs() - static_cast<int64_t>(frames - i) * 1000000000 / kRate;
      break;
    }
  }
  return 0;
}

OSStatus OnRender(void* ctx, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                  AudioBufferList* data) {
  auto* loop = static_cast<Loop*>(ctx);
  float* out = static_cast<float*>(data->buffers[0].data);
  ++loop->renders;
  // The exchange takes the request and clears it in one step, so one request gives one click.
  if (loop->clickPending.exchange(false)) {
    // 48 samples are 1 ms at this rate, and the bound keeps a shorter buffer from being overrun.
    for (uint32_t i = 0; i < 48 && i < frames; ++i) out[i] = kClick;
    loop->renderedNs = NowNs();
  }
  return 0;
}

bool OpenLoop(Loop* loop, const Rig& rig) {
  const AudioComponentDescription desc = {kAudioUnitTypeOutput, kAudioUnitSubTypeVoiceProcessingIO, 0, 0, 0};
  // A later step can fail with the unit already created, so callers pass the loop to CloseLoop on
  // failure as well as at the end.
  if (AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &desc), &loop->unit) != 0) return false;
  const AURenderCallbackStruct input = {&OnInput, loop};
  const AURenderCallbackStruct render = {&OnRender, loop};
  // Bus 0 is the playback side and bus 1 the capture side. Devices and callbacks are set before
  // the unit is initialised and started; the first failing call ends the chain.
  return AudioUnitSetProperty(loop->unit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal, 0, &rig.out,
                              sizeof rig.out) == 0 &&
         AudioUnitSetProperty(loop->unit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal, 1, &rig.in,
                              sizeof rig.in) == 0 &&
         AudioUnitSetProperty(loop->unit, kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal, 1,
                              &input, sizeof input) == 0 &&
         AudioUnitSetProperty(loop->unit, kAudioUnitPropertySetRenderCallback, kAudioUnitScopeInput, 0,
                              &render, sizeof render) == 0 &&
         AudioUnitInitialize(loop->unit) == 0 && AudioOutputUnitStart(loop->unit) == 0;
}

void CloseLoop(Loop* loop) {
  if (loop->unit) AudioComponentInstanceDispose(loop->unit);
  // Cleared so that a second close does nothing.
  loop->unit = nullptr;
}

void Ours_RoundTrip(benchmark::State& state) {
  Rig& rig = TheRig();
  Loop loop;
  if (!rig.why.empty() || !OpenLoop(&loop, rig)) {
    state.SkipWithError(rig.why.empty() ? "the unit did not start" : rig.why.c_str());
    CloseLoop(&loop);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the streams and the loop settle
  for (auto _ : state) {
    // Both stamps are cleared before the click is asked for. In the other order a quick render
    // callback could have its stamp wiped, and OnInput would never start to look.
    loop.heardNs = 0;
    loop.renderedNs = 0;
    loop.clickPending = true;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // The 1 ms polling does not coarsen the result, which is computed from the two callbacks'
    // stamps.
    while (loop.heardNs.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (loop.heardNs.load() == 0) {
      // The counts tell a stalled stream from a running one that carried no click.
      std::fprintf(stderr, "%d input and %d render callbacks; the loudest input %.3f\n", loop.inputs.load(),
                   loop.renders.load(), loop.peak.load());
      state.SkipWithError("the click did not come back");
      break;
    }
    // Manual time is in seconds: stamps 85000000 ns apart are reported as 85 ms. The loopback
    // module's own latency is part of it.
    state.SetIterationTime((loop.heardNs.load() - loop.renderedNs.load()) / 1e9);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the loop falls quiet again
  }
  CloseLoop(&loop);
}
BENCHMARK(Ours_RoundTrip)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- The anchor: pacat into the loop, parec out of it ----

struct Child {
  pid_t pid = -1;
  int fd = -1;  // its standard input (pacat) or output (parec)
};

// Starts a tool with one end of a pipe as its standard input or output and returns the other end.
// If the pipe cannot be made, pid and fd stay -1.
Child Spawn(const Rig& rig, const std::vector<std::string>& args, bool writeTo) {
  int p[2];
  Child c;
  if (pipe(p) != 0) return c;
  // A small pipe: what waits in it would count as the tool's latency.
  fcntl(p[0], F_SETPIPE_SZ, 4096);
  c.pid = fork();
  if (c.pid == 0) {
    // The tool knows nothing of the pipe: pacat finds its read end at descriptor 0, parec its
    // write end at descriptor 1.
    dup2(writeTo ? p[0] : p[1], writeTo ? 0 : 1);
    close(p[0]);
    close(p[1]);
    setenv("PULSE_SERVER", rig.server.Address().c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp failed. _exit leaves out the exit handlers and buffered output that
    // the child inherited from the benchmark.
    _exit(127);
  }
  // The parent gives up the child's end. If it kept parec's write end, a read would never see the
  // end of the stream after parec had gone.
  close(writeTo ? p[0] : p[1]);
  c.fd = writeTo ? p[1] : p[0];
  return c;
}

// Ends the child (stopped already or now); its CPU seconds.
double End(Child& c) {
  // Besides having no child to wait for, a pid of -1 would make kill signal every process this
  // user may signal.
  if (c.pid <= 0) return 0;
  kill(c.pid, SIGTERM);
  if (c.fd >= 0) close(c.fd);
  int status;
  rusage usage{};
  // Waiting also reaps the child, and the usage it returns covers the tool's whole life, start-up
  // included.
  wait4(c.pid, &status, 0, &usage);
  c.pid = -1;
  return CpuSeconds(usage);
}

// The latencies match the streams of the floor measurement below: 40 ms queued for playback, and
// 10 ms, one period, for capture.
const std::vector<std::string> kPacat = {"pacat",
                                         "--raw",
                                         "--format=float32le",
                                         "--rate=48000",
                                         "--channels=1",
                                         "--device=kyz_speaker",
                                         "--latency-msec=40"};
const std::vector<std::string> kParec = {"parec",
                                         "--raw",
                                         "--format=float32le",
                                         "--rate=48000",
                                         "--channels=1",
                                         "--device=kyz_loop_in.monitor",
                                         "--latency-msec=10"};

void Anchor_RoundTrip(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  Child play = Spawn(rig, kPacat, true);
  Child record = Spawn(rig, kParec, false);
  std::atomic<bool> stop{false};
  std::atomic<bool> clickPending{false};
  std::atomic<int64_t> writtenNs{0};
  std::atomic<int64_t> heardNs{0};
  std::thread writer([&] {
    std::vector<float> period(kPeriod, 0.0f);
    while (!stop) {
      const bool click = clickPending.exchange(false);
      // The start of the period is rewritten on each pass, so the click is gone again from the
      // next one.
      for (uint32_t i = 0; i < 48; ++i) period[i] = click ? kClick : 0.0f;
      // pacat takes as fast as the server asks: the write paces this loop.
      if (write(play.fd, period.data(), period.size() * sizeof(float)) <= 0) return;
      // Stamped once the pipe has taken the whole period, the tool's counterpart of the render
      // callback's stamp.
      if (click) writtenNs = NowNs();
    }
  });
  std::thread reader([&] {
    std::vector<float> period(kPeriod);
    while (!stop) {
      // A pipe read may return less than a period, so the samples are counted from what came.
      const ssize_t n = read(record.fd, period.data(), period.size() * sizeof(float));
      if (n <= 0) return;
      const size_t samples = static_cast<size_t>(n) / sizeof(float);
      // The same condition as in OnInput, but reading goes on meanwhile: unread audio would wait
      // in the pipe and add to the next click's latency.
      if (writtenNs.load() == 0 || heardNs.load() != 0) continue;
      for (size_t i = 0; i < samples; ++i) {
        if (std::fabs(period[i]) > kClick / 2) {
          heardNs = NowNs() - static_cast<int64_t>(samples - i) * 1000000000 / kRate;
          break;
        }
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (auto _ : state) {
    // Cleared before the request, as in the unit's loop, so that the writer's new stamp is not
    // lost.
    heardNs = 0;
    writtenNs = 0;
    clickPending = true;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (heardNs.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (heardNs.load() == 0 || writtenNs.load() == 0) {
      state.SkipWithError("the click did not come back");
      break;
    }
    state.SetIterationTime((heardNs.load() - writtenNs.load()) / 1e9);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Set before the tools are stopped, so a thread whose blocked call returns does not begin
  // another pass.
  stop = true;
  // The tools go first: their pipes end, and the threads blocked on them return.
  kill(play.pid, SIGTERM);
  kill(record.pid, SIGTERM);
  writer.join();
  reader.join();
  // End closes the pipes, so it comes after the joins: no thread can still be using the
  // descriptors.
  End(play);
  End(record);
}
BENCHMARK(Anchor_RoundTrip)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- CPU per second of duplex audio ----

constexpr double kCpuWindowSeconds = 3.0;

// This process's CPU seconds per second of wall time, once the streams have settled; the counter
// says it in percent of one core.
void MeasureOwnCpu(benchmark::State& state) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double share = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    // RUSAGE_SELF sums all threads of the process, so the audio threads are counted while this one
    // sleeps.
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kCpuWindowSeconds));
    getrusage(RUSAGE_SELF, &after);
    // Dividing by the measured time rather than the nominal window allows for a sleep that
    // overruns.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share = (CpuSeconds(after) - CpuSeconds(before)) / wall;
    // The share is handed over as if it were seconds: 0.024 s of CPU over 3 s is 0.008, shown as 8
    // ms here and as 0.8 in the counter. The counter keeps the last iteration's share.
    state.SetIterationTime(share);
  }
  state.counters["percent_of_one_core"] = share * 100;
}

void Ours_DuplexCpuPerSecond(benchmark::State& state) {
  Rig& rig = TheRig();
  Loop loop;
  if (!rig.why.empty() || !OpenLoop(&loop, rig)) {
    state.SkipWithError("the unit did not start");
    CloseLoop(&loop);
    return;
  }
  // No click is requested here, so renderedNs stays 0 and OnInput stops after its peak scan.
  MeasureOwnCpu(state);
  CloseLoop(&loop);
}
BENCHMARK(Ours_DuplexCpuPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void Anchor_DuplexCpuPerSecond(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  double share = 0;
  for (auto _ : state) {
    // The tools are started anew in each iteration because their CPU time is known only when they
    // end. Their start-up is therefore part of the share.
    Child play = Spawn(rig, kPacat, true);
    Child record = Spawn(rig, kParec, false);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      std::vector<float> period(kPeriod, 0.0f);
      // The blocking write sets the pace, as in the round trip, so this loop does not spin.
      while (!stop && write(play.fd, period.data(), period.size() * sizeof(float)) > 0) {
      }
    });
    std::thread reader([&] {
      std::vector<float> period(kPeriod);
      while (!stop && read(record.fd, period.data(), period.size() * sizeof(float)) > 0) {
      }
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(kCpuWindowSeconds));
    stop = true;
    kill(play.pid, SIGTERM);
    kill(record.pid, SIGTERM);
    writer.join();
    reader.join();
    // This counts the two tools alone; what this process spends on feeding and emptying the pipes
    // is left out.
    const double cpu = End(play) + End(record);
    share = cpu / kCpuWindowSeconds;
    state.SetIterationTime(share);
  }
  state.counters["percent_of_one_core"] = share * 100;
}
BENCHMARK(Anchor_DuplexCpuPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- The floor: the client library's own loop with the same two streams ----

struct BareDuplex {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* capture = nullptr;
  pa_stream* playback = nullptr;
  // A tenth of a second, 4800 samples: the most that one write callback hands over.
  std::vector<float> silence = std::vector<float>(kRate / 10, 0.0f);
};

void OnBareRead(pa_stream* s, size_t, void*) {
  const void* data = nullptr;
  // The length decides when to stop: an empty queue gives 0 and must not be dropped, while a hole
  // gives null data with a length and has to be dropped like any fragment.
  size_t n = 0;
  while (pa_stream_peek(s, &data, &n) == 0 && n > 0) pa_stream_drop(s);
}

void OnBareWrite(pa_stream* s, size_t bytes, void* user) {
  auto* d = static_cast<BareDuplex*>(user);
  // A request may exceed the silence held, so it is cut to 19200 bytes; the write below then
  // rounds down to whole samples. With no free callback given, the library copies the data, and
  // the same buffer serves again.
  bytes = std::min(bytes, d->silence.size() * sizeof(float));
  pa_stream_write(s, d->silence.data(), bytes - bytes % sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

// Called with the loop's lock held, and returns with it held either way. The lock is let go during
// each sleep, since the loop's thread could not otherwise advance the state being waited for.
bool WaitReady(BareDuplex* d, const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pa_threaded_mainloop_unlock(d->loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pa_threaded_mainloop_lock(d->loop);
  }
  return true;
}

// The back end's stream settings: one-period fragments, 40 ms queued for playback.
bool OpenBare(BareDuplex* d, const Rig& rig) {
  d->loop = pa_threaded_mainloop_new();
  if (d->loop == nullptr || pa_threaded_mainloop_start(d->loop) < 0) return false;
  // Held until the end of this function apart from the waits: the loop's thread is already
  // running, and the context and streams may be touched only under its lock.
  pa_threaded_mainloop_lock(d->loop);
  d->context = pa_context_new(pa_threaded_mainloop_get_api(d->loop), "kyz floor");
  bool ok = d->context &&
            pa_context_connect(d->context, rig.server.Address().c_str(), PA_CONTEXT_NOFLAGS, nullptr) == 0 &&
            WaitReady(d, [d] { return pa_context_get_state(d->context) == PA_CONTEXT_READY; });
  const pa_sample_spec format = {PA_SAMPLE_FLOAT32LE, kRate, 1};
  const uint32_t period = kPeriod * sizeof(float);
  // Asks the server to fit the device's own latency to the buffer sizes below, not just the
  // stream's queue.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
  if (ok) {
    d->capture = pa_stream_new(d->context, "floor capture", &format, nullptr);
    d->playback = pa_stream_new(d->context, "floor playback", &format, nullptr);
    ok = d->capture && d->playback;
  }
  if (ok) {
    // The fields are maxlength, tlength, prebuf, minreq and fragsize, and -1 leaves one to the
    // server. Capture sets just the fragment, 1920 bytes; playback queues 7680 bytes and starts
    // after one period.
    pa_buffer_attr in = {static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                         static_cast<uint32_t>(-1), period};
    pa_buffer_attr out = {static_cast<uint32_t>(-1), period * 4, period, period, static_cast<uint32_t>(-1)};
    // The callbacks are in place before the streams connect, so the first request for data finds
    // them.
    pa_stream_set_read_callback(d->capture, &OnBareRead, d);
    pa_stream_set_write_callback(d->playback, &OnBareWrite, d);
    ok = pa_stream_connect_record(d->capture, "kyz_loop_in.monitor", &in, flags) == 0 &&
         pa_stream_connect_playback(d->playback, "kyz_speaker", &out, flags, nullptr, nullptr) == 0 &&
         WaitReady(d, [d] {
           return pa_stream_get_state(d->capture) == PA_STREAM_READY &&
                  pa_stream_get_state(d->playback) == PA_STREAM_READY;
         });
  }
  // Reached on success and failure alike. Whatever was created stays in d for CloseBare to
  // release.
  pa_threaded_mainloop_unlock(d->loop);
  return ok;
}

void CloseBare(BareDuplex* d) {
  if (d->loop == nullptr) return;
  pa_threaded_mainloop_lock(d->loop);
  for (pa_stream* s : {d->capture, d->playback}) {
    if (s == nullptr) continue;
    // Taken away first, so that no callback runs on a stream while it is being closed.
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_disconnect(s);
    pa_stream_unref(s);
  }
  if (d->context) {
    // The context goes after its streams, and both go while the loop still exists.
    pa_context_disconnect(d->context);
    pa_context_unref(d->context);
  }
  // The lock must be released before the stop, which waits for the loop's thread; that thread may
  // need the lock to finish.
  pa_threaded_mainloop_unlock(d->loop);
  pa_threaded_mainloop_stop(d->loop);
  pa_threaded_mainloop_free(d->loop);
  d->loop = nullptr;
}

void Floor_DuplexCpuPerSecond(benchmark::State& state) {
  Rig& rig = TheRig();
  BareDuplex bare;
  if (!rig.why.empty() || !OpenBare(&bare, rig)) {
    state.SkipWithError("the bare streams did not start");
    CloseBare(&bare);
    return;
  }
  // Measured by the same function as our unit, so the difference between the two figures is what
  // the unit adds to the bare library.
  MeasureOwnCpu(state);
  CloseBare(&bare);
}
BENCHMARK(Floor_DuplexCpuPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
