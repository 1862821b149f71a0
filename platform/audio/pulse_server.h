// pulse_server.h: the sound-server back end's state: one connection to the server on libpulse's
// threaded main loop, the table of its sinks (output devices) and sources (input devices) kept up
// to date from the server's subscription events, the defaults and the units.
//
// Property reads answer from the table and never wait for the server; a write the server must carry
// out (default output, mute) waits for its answer at most kServerBoundMs. A lost connection empties
// the table (every id answers '!dev', the listeners hear the device list and defaults change) and is
// tried again every second in the background; a server that comes back brings its devices back
// under new ids, and the units still started get their streams again, on the devices of the same
// server names (the defaults where those are gone), their device properties following.
//
// Threads:
// - host threads: the property reads and writes, the units' starts and stops; a host call that
//   needs a pass asks the main loop for one (a deferred event) under the main-loop lock;
// - the main loop's thread: the server callbacks and the units' periods (a pass runs right where
//   the server's data or request arrives, so a period costs no thread of its own and no wake-up
//   between threads). On that thread the main-loop lock is already held: a unit stopped from its
//   own callback has its streams closed once the pass is over, and none starts there (a start
//   waits for the server, which this thread serves).
// Locks: main-loop lock before `lock`; a host call never holds `lock` while it takes the main-loop
// lock or waits for the server.
// - the main-loop lock: the context and the stream lists marked so;
// - `lock`: the table, the units and the period state;
// - m_connectLock: the first connection, held through it.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "platform/audio/audio_platform.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/property_notifier.h"
#include "platform/audio/spsc_byte_ring.h"
#include "platform/audio/virtual_audio_device.h"

namespace vad {
namespace detail {

// No host call waits for the server longer than this.
constexpr int kServerBoundMs = 1000;
// The engine's period; stream fragments are one period long.
constexpr uint32_t kPulsePeriodMs = 10;
// What the render side keeps queued in the server at most.
constexpr uint32_t kPulseRenderQueueMs = 40;

struct PulseDevice {
  DeviceConfig config;  // name (the server's description), channels, rate, data source, mute, id
  bool sink = false;    // a sink is an output device, a source an input device
  uint32_t index = 0;   // the server's index
  std::string serverName;
  // False once a stream of ours on it failed while the server stayed: 'livn' answers 0 and the
  // device layer sees its device go; a stream that starts on it again makes it alive.
  bool alive = true;
};

class PulseServer;

// The success callback of the operations RunOperation starts, with the userdata it hands them.
void PulseOperationDone(pa_context* c, int success, void* userdata);

// One direction of a started unit on the server.
struct PulseStream {
  PulseServer* server = nullptr;
  pa_stream* stream = nullptr;
  bool capture = false;
  std::string device;  // the sink or source, for log lines
  uint32_t bytesPerFrame = 0;
  uint32_t periodFrames = 0;
  uint32_t periodBytes = 0;
  SpscByteRing ring;  // capture: server -> the unit's period; render: the unit's period -> server
  // Render: bytes the server asked for that the ring could not give yet (set by the main loop).
  std::atomic<size_t> wanted{0};
  std::atomic<int> state{0};  // kStreamConnecting, kStreamReady, kStreamFailed
  uint64_t frames = 0;        // frames handed to or taken from the unit
  uint64_t overruns = 0;      // main-loop side: capture bytes the full ring dropped
  uint64_t underruns = 0;     // main-loop side: times the server found the playback queue empty
};

constexpr int kStreamConnecting = 0;
constexpr int kStreamReady = 1;
constexpr int kStreamFailed = 2;

// A unit of this back end: the fields every unit has, and its streams while it is started.
struct PulseUnit {
  OpaqueAudioUnit base;
  std::unique_ptr<PulseStream> capture;
  std::unique_ptr<PulseStream> render;
};

class PulseServer {
 public:
  static PulseServer& Get();

  // Starts the main loop and connects (once); waits at most kServerBoundMs for the device table.
  bool Connect(bool keepTrying);
  bool Ready() {
    std::lock_guard<std::mutex> hold(lock);
    return m_synced;
  }

  // ---- under `lock` ----
  PulseDevice* FindDevice(AudioObjectID id);
  PulseUnit* FindUnit(AudioUnit handle);
  PulseDevice* UnitInputDevice(PulseUnit* u);
  PulseDevice* UnitOutputDevice(PulseUnit* u);
  bool AnyUnitStarted() const;
  void WaitOutOfCallback(std::unique_lock<std::mutex>& hold, PulseUnit* u);
  void DeleteDisposedUnits();
  // The main loop's thread, where the units' callbacks run.
  bool OnLoopThread() const { return m_loop != nullptr && pa_threaded_mainloop_in_thread(m_loop) != 0; }

  // ---- server operations, no lock held ----
  // Runs `start` under the main-loop lock; it returns the operation whose success callback is
  // PulseOperationDone with the given userdata. Waits at most kServerBoundMs; false on a refusal, a
  // timeout or no connection.
  bool RunOperation(const char* what, const std::function<pa_operation*(pa_context*, void*)>& start);
  // Creates and connects a stream for a unit direction (main-loop lock taken here) and waits for
  // it to run, at most kServerBoundMs; null with a log line otherwise.
  std::unique_ptr<PulseStream> OpenStream(bool capture, const std::string& device,
                                          const AudioStreamBasicDescription& format);
  // On the main loop's thread the stream is closed once the running pass is over.
  void CloseStream(std::unique_ptr<PulseStream> s);
  // Has the main loop run the units' periods soon (any thread; takes the main-loop lock).
  void WakeLoop();

  std::mutex lock;
  std::condition_variable changed;  // stream states, callbacks ending, units starting and stopping

  std::vector<PulseDevice> devices;  // present devices in the order they appeared
  AudioObjectID defaultOutput = kAudioObjectUnknown;
  AudioObjectID defaultInput = kAudioObjectUnknown;
  std::vector<std::unique_ptr<PulseUnit>> units;
  PropertyNotifier notifier;

 private:
  PulseServer() = default;

  // Main-loop thread.
  static void OnContextState(pa_context* c, void* self);
  static void OnSubscription(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* self);
  static void OnSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void OnSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* self);
  static void OnServerInfo(pa_context* c, const pa_server_info* info, void* self);
  static void OnFirstSinks(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void OnFirstSources(pa_context* c, const pa_source_info* info, int eol, void* self);
  static void OnFirstServer(pa_context* c, const pa_server_info* info, void* self);
  static void OnRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
  static void OnPass(pa_mainloop_api* api, pa_defer_event* e, void* self);
  static void OnCloseLater(pa_mainloop_api* api, pa_defer_event* e, void* self);
  static void OnStreamState(pa_stream* s, void* stream);
  static void OnStreamRead(pa_stream* s, size_t bytes, void* stream);
  static void OnStreamWrite(pa_stream* s, size_t bytes, void* stream);
  static void OnStreamUnderflow(pa_stream* s, void* stream);
  bool NewContext();  // main-loop lock held
  void FirstListDone();
  bool FirstListDoneLocked();  // true once the lists of a connection after the first are complete
  // Main-loop lock held: a stream for a unit direction, connecting (its state callback tells the
  // rest); null with *why otherwise.
  std::unique_ptr<PulseStream> NewStream(bool capture, const std::string& device,
                                         const AudioStreamBasicDescription& format, const char** why);
  // Main loop's thread: the started units' streams that the lost connection ended, opened again.
  void ReopenStreams();
  void ConnectionLost(const char* why);
  void ScheduleRetry();
  void UpsertDevice(bool sink, uint32_t index, const char* name, const char* description, uint32_t channels,
                    uint32_t rate, int mute, const char* activePort);
  void RemoveDevice(bool sink, uint32_t index);
  void ResolveDefaultsLocked();
  void FlushRender(PulseStream* s, size_t writable);
  void CloseStreamNow(PulseStream* s);
  void StreamFailed(PulseStream* s);
  void SetAliveLocked(bool sink, const std::string& serverName, bool alive);

  // The units' periods, on the main loop's thread.
  void RunUnits();
  void RunCapture(PulseUnit* u, std::unique_lock<std::mutex>& hold);
  void RunRender(PulseUnit* u, std::unique_lock<std::mutex>& hold);

  // Main loop and connection; m_context changes only on the main loop's thread or under its lock.
  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  pa_defer_event* m_passEvent = nullptr;  // a pass asked for by a host call
  pa_defer_event* m_closeEvent = nullptr;
  bool m_retrying = false;  // a retry timer is armed
  bool m_keepTrying = false;
  nskyz::av::CXPLock m_connectLock;  // held through the first connection
  bool m_connectTried KYZ_GUARDED_BY(m_connectLock) = false;
  bool m_connectResult KYZ_GUARDED_BY(m_connectLock) = false;
  std::vector<PulseStream*> m_renderStreams;            // main-loop lock: the streams a pass flushes
  std::vector<std::unique_ptr<PulseStream>> m_closing;  // main-loop lock: stopped from a callback

  // ---- under `lock` ----
  bool m_synced = false;  // the first lists arrived on the current connection
  bool m_failed = false;  // the current connection failed or was lost
  bool m_everConnected = false;
  int m_firstPending = 0;     // first lists still coming
  uint32_t m_generation = 0;  // connections so far
  std::string m_defaultSinkName;
  std::string m_defaultSourceName;
  AudioObjectID m_nextId = 2;
  struct IdEntry {
    uint32_t generation;
    bool sink;
    uint32_t index;
    AudioObjectID id;
  };
  std::vector<IdEntry> m_ids;  // the ids given to the server's objects on each connection
  bool m_inPeriod = false;
  std::vector<PulseUnit*> m_active;  // reused so a pass allocates nothing
};

}  // namespace detail
}  // namespace vad
