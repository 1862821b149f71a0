// The sound-server back end's connection, device table, server operations, streams and the units'
// periods.
#include "platform/audio/pulse_server.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/log/log_writer.h"

namespace vad {
namespace detail {

namespace {

constexpr const char* kClientName = "kyz voice";
// Units that fell behind keep the newest input: more than this many periods waiting are cut.
constexpr size_t kMaxCaptureBacklogPeriods = 10;
// What a cut leaves. It is well below the limit, so that a unit that is slightly late is not cut
// again at once.
constexpr size_t kKeptCapturePeriods = 2;
// Twice the backlog limit, so that the limit can be passed and the cut made before the ring is
// full and refuses new input.
constexpr size_t kCaptureRingPeriods = 20;
constexpr size_t kRenderQueuePeriods = kPulseRenderQueueMs / kPulsePeriodMs;
// Periods one pass runs per direction and unit, so one unit cannot starve the rest.
constexpr int kMaxPeriodsPerPass = 8;
// In microseconds, as pa_timeval_add takes it: one second.
constexpr uint32_t kRetryUs = 1000000;

// A monotonic clock, so that a change of the system time does not make the callbacks' time stamps
// jump.
uint64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Looks for the word anywhere in the port's name, in either case: "analog-output-headphones"
// matches, "analog-output-speaker" does not. A null port is no headphone.
bool IsHeadphonePort(const char* port) {
  if (port == nullptr) return false;
  std::string p(port);
  std::transform(p.begin(), p.end(), p.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return p.find("headphone") != std::string::npos;
}

// The wait of one server operation; the success callback fills it.
struct PendingOperation {
  // Lives on the stack of RunOperation, so no callback may reach it after that call has returned.
  nskyz::av::CXPLock lock;
  nskyz::av::CXPCondition changed;
  bool done KYZ_GUARDED_BY(lock) = false;
  bool ok KYZ_GUARDED_BY(lock) = false;
};

}  // namespace

// Runs on the loop thread. It expects the PendingOperation that RunOperation handed to the start
// function, so an operation started another way must not use it.
void PulseOperationDone(pa_context*, int success, void* userdata) {
  auto* p = static_cast<PendingOperation*>(userdata);
  nskyz::av::CXPLockGuard hold(p->lock);
  p->done = true;
  p->ok = success != 0;
  p->changed.NotifyAll();
}

PulseServer& PulseServer::Get() {
  static PulseServer* server = new PulseServer();  // lives as long as the process
  return *server;
}

// ---- Connection ----

bool PulseServer::Connect(bool keepTrying) {
  // Callers that come during the first attempt wait here. Later ones get the first attempt's
  // answer, even when a retry has connected since.
  nskyz::av::CXPLockGuard once(m_connectLock);
  if (m_connectTried) return m_connectResult;
  m_connectTried = true;
  m_keepTrying = keepTrying;
  m_loop = pa_threaded_mainloop_new();
  if (m_loop == nullptr) {
    KYZ_LOGE("pulse audio: no main loop for the sound server");
    return false;
  }
  m_active.reserve(16);
  // Held until the loop has started, so that no callback runs before the events and the context
  // are in place.
  pa_threaded_mainloop_lock(m_loop);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  m_passEvent = api->defer_new(api, &PulseServer::OnPass, this);
  // An enabled defer event fires on each turn of the loop, so both are made switched off and
  // enabled when there is work.
  api->defer_enable(m_passEvent, 0);
  m_closeEvent = api->defer_new(api, &PulseServer::OnCloseLater, this);
  api->defer_enable(m_closeEvent, 0);
  NewContext();
  const bool started = pa_threaded_mainloop_start(m_loop) >= 0;
  pa_threaded_mainloop_unlock(m_loop);
  if (started) {
    std::unique_lock<std::mutex> hold(lock);
    // The main-loop lock must be free by now, or the callbacks that set m_synced and m_failed
    // could not run. A server that stays silent ends the wait at the bound.
    changed.wait_for(hold, std::chrono::milliseconds(kServerBoundMs), [&] { return m_synced || m_failed; });
    m_connectResult = m_synced;
  }
  if (m_connectResult) return true;
  if (started && keepTrying) {
    KYZ_LOGI("pulse audio: no sound server yet; trying again every second");
    pa_threaded_mainloop_lock(m_loop);
    // A failed attempt may have set the timer already; m_retrying keeps it to one.
    ScheduleRetry();
    pa_threaded_mainloop_unlock(m_loop);
    return false;
  }
  // Nobody will use this back end: the main loop ends with the attempt.
  if (started) pa_threaded_mainloop_stop(m_loop);
  // The loop thread has ended or never ran, so the rest is taken down without the main-loop lock.
  // The state callback goes first, or the disconnect would be reported as a lost connection.
  if (m_context) {
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
  }
  if (m_passEvent) api->defer_free(m_passEvent);
  m_passEvent = nullptr;
  if (m_closeEvent) api->defer_free(m_closeEvent);
  m_closeEvent = nullptr;
  pa_threaded_mainloop_free(m_loop);
  m_loop = nullptr;
  return false;
}

// Replaces the connection. Runs with the main-loop lock held or on the loop thread. The old
// context loses its callbacks before it is disconnected, so that its end is not taken for a
// failure of the new one.
bool PulseServer::NewContext() {
  if (m_context) {
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
  }
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kClientName);
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
  m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), kClientName, props);
  pa_proplist_free(props);
  {
    std::lock_guard<std::mutex> hold(lock);
    // Reset before the connect, because ConnectionLost ignores a loss while m_failed is set.
    m_failed = false;
    m_synced = false;
    // Counts the attempts; ConnectionLost uses it to log no more than the first failure of a
    // server that was never reached.
    ++m_generation;
  }
  if (m_context == nullptr) {
    ConnectionLost("no context");
    return false;
  }
  pa_context_set_state_callback(m_context, &PulseServer::OnContextState, this);
  // Never starts a server of its own: an absent one means the virtual device or no devices.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    ConnectionLost(pa_strerror(pa_context_errno(m_context)));
    return false;
  }
  return true;
}

void PulseServer::OnContextState(pa_context* c, void* self) {
  auto* s = static_cast<PulseServer*>(self);
  // A context that has been replaced has no say any more.
  if (c != s->m_context) return;
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
      pa_context_set_subscribe_callback(c, &PulseServer::OnSubscription, s);
      const auto mask = static_cast<pa_subscription_mask_t>(
          PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
      // Subscribed before the lists are asked for, so that a change in between is not missed. A
      // device that is told twice is merged by UpsertDevice.
      if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
      {
        std::lock_guard<std::mutex> hold(s->lock);
        // One for each of the three answers below. It is set before they are requested, and the
        // table counts as whole when it reaches 0.
        s->m_firstPending = 3;
      }
      pa_operation* ops[3] = {pa_context_get_server_info(c, &PulseServer::OnFirstServer, s),
                              pa_context_get_sink_info_list(c, &PulseServer::OnFirstSinks, s),
                              pa_context_get_source_info_list(c, &PulseServer::OnFirstSources, s)};
      for (pa_operation* op : ops) {
        if (op) {
          pa_operation_unref(op);
        } else {
          // A request that could not be sent brings no answer, so it is counted off here;
          // otherwise the connection would never count as synced.
          s->FirstListDone();
        }
      }
      return;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      s->ConnectionLost(pa_strerror(pa_context_errno(c)));
      return;
    default:
      return;
  }
}

// Split in two because ReopenStreams takes the lock itself, so the locked half must be over first.
void PulseServer::FirstListDone() {
  if (!FirstListDoneLocked()) return;
  // The streams the engine had running come back on their devices, or the defaults.
  ReopenStreams();
}

bool PulseServer::FirstListDoneLocked() {
  std::lock_guard<std::mutex> hold(lock);
  // The count goes 3, 2, 1, 0 and only the last step goes on. Finding 0 already means the
  // connection was lost meanwhile, and the late answer is dropped.
  if (m_firstPending == 0 || --m_firstPending > 0) return false;
  m_synced = true;
  // True only when a connection existed before; a first one has no streams to reopen.
  const bool again = m_everConnected;
  m_everConnected = true;
  m_keepTrying = true;  // a server once used is waited for when it goes
  ResolveDefaultsLocked();
  // The whole list at once, and the defaults with it.
  if (!devices.empty()) notifier.Post(kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal);
  notifier.Post(kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal);
  notifier.Post(kAudioObjectSystem, kAudioSelectorDefaultInput, kAudioScopeGlobal);
  changed.notify_all();
  KYZ_LOGI("pulse audio: %s the sound server, %zu devices", again ? "connected again to" : "connected to",
           devices.size());
  return again;
}

// Empties the table, tells the listeners and plans the next attempt. The running streams stay with
// their units, whose started state is kept so that ReopenStreams can find them.
void PulseServer::ConnectionLost(const char* why) {
  bool log = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    // One loss can be reported more than once; until NewContext resets the flag the first report
    // is the one that counts.
    if (m_failed) return;
    m_failed = true;
    // A live connection that breaks is logged once: during the retries after it m_synced is
    // already false and m_everConnected true.
    log = m_synced || !m_everConnected;
    m_synced = false;
    m_firstPending = 0;
    if (!devices.empty()) {
      // The ids do not come back, since later devices take new ones from m_nextId, so their
      // listeners could not be called again.
      for (const PulseDevice& d : devices) notifier.DropObject(d.config.id);
      devices.clear();
      notifier.Post(kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal);
    }
    m_defaultSinkName.clear();
    m_defaultSourceName.clear();
    // With the table empty both defaults become kAudioObjectUnknown, and that is posted although
    // m_synced is false.
    ResolveDefaultsLocked();
    changed.notify_all();
    // Only the first failure of a run of retries is worth a line.
    if (!m_everConnected && m_generation > 1) log = false;
  }
  if (log)
    KYZ_LOGE("pulse audio: the sound server connection %s (%s)", m_everConnected ? "was lost" : "failed",
             why);
  if (m_keepTrying) ScheduleRetry();
}

// Keeps at most one timer. Needs the main-loop lock or the loop thread.
void PulseServer::ScheduleRetry() {
  if (m_retrying || m_loop == nullptr) return;
  m_retrying = true;
  struct timeval tv;
  pa_gettimeofday(&tv);
  pa_timeval_add(&tv, kRetryUs);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  api->time_new(api, &tv, &PulseServer::OnRetry, this);
}

void PulseServer::OnRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto* s = static_cast<PulseServer*>(self);
  // Each timer serves one attempt; ScheduleRetry makes a new one for the next.
  api->time_free(e);
  s->m_retrying = false;
  // Connected: the chain of retries ends here, until ConnectionLost starts it again.
  if (s->m_context && pa_context_get_state(s->m_context) == PA_CONTEXT_READY) return;
  // A server that took the connection and never answered is left for a new attempt as well.
  s->NewContext();
  // Set without waiting for the outcome. If the connection is ready by then, the next retry stops
  // at the check above; if NewContext failed at once and set a timer itself, this does nothing.
  s->ScheduleRetry();
}

// ---- The device table ----

void PulseServer::OnSubscription(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* self) {
  auto* s = static_cast<PulseServer*>(self);
  // News of an earlier connection would carry indexes that mean something else now.
  if (c != s->m_context) return;
  const unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const unsigned type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  pa_operation* op = nullptr;
  if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
    const bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
    if (type == PA_SUBSCRIPTION_EVENT_REMOVE) {
      // A removed device can no longer be asked about, so the index alone has to do. Sinks and
      // sources are numbered separately, which is why the direction goes with it.
      s->RemoveDevice(sink, index);
      return;
    }
    // New and changed devices are treated alike: the event has only an index, so the details are
    // requested and reach UpsertDevice later.
    op = sink ? pa_context_get_sink_info_by_index(c, index, &PulseServer::OnSinkInfo, s)
              : pa_context_get_source_info_by_index(c, index, &PulseServer::OnSourceInfo, s);
  } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    op = pa_context_get_server_info(c, &PulseServer::OnServerInfo, s);
  }
  if (op) pa_operation_unref(op);
}

void PulseServer::OnSinkInfo(pa_context* c, const pa_sink_info* i, int eol, void* self) {
  auto* s = static_cast<PulseServer*>(self);
  // A list ends with a call that has eol set and no entry; an error ends it the same way.
  if (eol != 0 || i == nullptr || c != s->m_context) return;
  s->UpsertDevice(true, i->index, i->name, i->description, i->sample_spec.channels, i->sample_spec.rate,
                  i->mute, i->active_port ? i->active_port->name : nullptr);
}

void PulseServer::OnSourceInfo(pa_context* c, const pa_source_info* i, int eol, void* self) {
  auto* s = static_cast<PulseServer*>(self);
  if (eol != 0 || i == nullptr || c != s->m_context) return;
  // No port is passed for a source, which leaves its data source at 0.
  s->UpsertDevice(false, i->index, i->name, i->description, i->sample_spec.channels, i->sample_spec.rate,
                  i->mute, nullptr);
}

void PulseServer::OnServerInfo(pa_context* c, const pa_server_info* i, void* self) {
  auto* s = static_cast<PulseServer*>(self);
  if (i == nullptr || c != s->m_context) return;
  std::lock_guard<std::mutex> hold(s->lock);
  // The server may name no default, and a std::string cannot be made from null.
  s->m_defaultSinkName = i->default_sink_name ? i->default_sink_name : "";
  s->m_defaultSourceName = i->default_source_name ? i->default_source_name : "";
  s->ResolveDefaultsLocked();
}

void PulseServer::OnFirstSinks(pa_context* c, const pa_sink_info* i, int eol, void* self) {
  // A negative eol, a failed list, counts as done too, so that one refused list does not hold the
  // connection back until the bound.
  if (eol != 0) {
    static_cast<PulseServer*>(self)->FirstListDone();
    return;
  }
  OnSinkInfo(c, i, eol, self);
}

void PulseServer::OnFirstSources(pa_context* c, const pa_source_info* i, int eol, void* self) {
  if (eol != 0) {
    static_cast<PulseServer*>(self)->FirstListDone();
    return;
  }
  OnSourceInfo(c, i, eol, self);
}

void PulseServer::OnFirstServer(pa_context* c, const pa_server_info* i, void* self) {
  OnServerInfo(c, i, self);
  static_cast<PulseServer*>(self)->FirstListDone();
}

// Adds a device or brings a known one up to date, found by direction and index. For a known device
// a change of rate, mute or data source is posted only when the value differs, so repeated news
// stays silent.
void PulseServer::UpsertDevice(bool sink, uint32_t index, const char* name, const char* description,
                               uint32_t channels, uint32_t rate, int mute, const char* activePort) {
  std::lock_guard<std::mutex> hold(lock);
  channels = std::min(channels, kMaxDeviceChannels);
  const uint32_t dataSource =
      sink && activePort
          ? (IsHeadphonePort(activePort) ? kAudioDataSourceHeadphones : kAudioDataSourceInternalSpeaker)
          : 0;
  // The server's description when there is one, else its name for the device.
  const std::string shown = description && *description ? description : (name ? name : "");
  for (PulseDevice& d : devices) {
    if (d.sink != sink || d.index != index) continue;
    DeviceConfig& c = d.config;
    c.name = shown;
    (sink ? c.outputChannels : c.inputChannels) = channels;
    if (c.nominalRate != rate) {
      c.nominalRate = rate;
      notifier.Post(c.id, kAudioSelectorNominalRate, kAudioScopeGlobal);
    }
    // Only a sink's mute is kept. The comparison turns the server's value into 0 or 1, the form
    // the table holds.
    if (sink && c.mute != static_cast<uint32_t>(mute != 0)) {
      c.mute = mute != 0;
      notifier.Post(c.id, kAudioSelectorMute, kAudioScopeOutput);
    }
    if (c.dataSource != dataSource) {
      c.dataSource = dataSource;
      notifier.Post(c.id, kAudioSelectorDataSource, kAudioScopeOutput);
    }
    ResolveDefaultsLocked();
    return;
  }
  PulseDevice d;
  d.sink = sink;
  d.index = index;
  // The key by which streams are opened and the defaults are found; an update of a known device
  // leaves it alone.
  d.serverName = name ? name : "";
  d.config.name = shown;
  (sink ? d.config.outputChannels : d.config.inputChannels) = channels;
  d.config.nominalRate = rate;
  d.config.dataSource = dataSource;
  d.config.mute = sink && mute != 0;
  // From a counter and not from the server's index: a sink and a source may both have index 3, and
  // a new connection may hand out old indexes again.
  d.config.id = m_nextId++;
  m_ids.push_back({m_generation, sink, index, d.config.id});
  devices.push_back(std::move(d));
  // A connection's first lists are told once they are whole (FirstListDone): a listener that looks
  // at the devices in between would see a server with half of them.
  if (m_synced) notifier.Post(kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal);
  ResolveDefaultsLocked();
}

// An index that is not in the table changes nothing.
void PulseServer::RemoveDevice(bool sink, uint32_t index) {
  std::lock_guard<std::mutex> hold(lock);
  for (auto it = devices.begin(); it != devices.end(); ++it) {
    if (it->sink != sink || it->index != index) continue;
    // The dropped listeners are not called for this device any more; what is posted next goes to
    // listeners of the system object.
    notifier.DropObject(it->config.id);
    devices.erase(it);
    notifier.Post(kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal);
    ResolveDefaultsLocked();
    return;
  }
}

// Works out both default ids afresh; it is called under the lock after changes of the table or of
// the default names. With sinks 7 and 9 and the name of 9 as default it picks 9; if the name
// matches neither, 7; with no sink, kAudioObjectUnknown.
void PulseServer::ResolveDefaultsLocked() {
  // The server's named default, or (while its news is on the way) the first of that direction.
  auto pick = [&](bool sink, const std::string& name) {
    AudioObjectID first = kAudioObjectUnknown;
    for (const PulseDevice& d : devices) {
      if (d.sink != sink) continue;
      if (d.serverName == name) return d.config.id;
      if (first == kAudioObjectUnknown) first = d.config.id;
    }
    return first;
  };
  const AudioObjectID output = pick(true, m_defaultSinkName);
  if (output != defaultOutput) {
    defaultOutput = output;
    // While the first lists come in, the default may move with each device; those steps stay
    // silent and FirstListDoneLocked posts the outcome. An empty table is let through, because
    // after a lost connection nobody else would tell.
    if (m_synced || devices.empty())
      notifier.Post(kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal);
  }
  const AudioObjectID input = pick(false, m_defaultSourceName);
  if (input != defaultInput) {
    defaultInput = input;
    if (m_synced || devices.empty())
      notifier.Post(kAudioObjectSystem, kAudioSelectorDefaultInput, kAudioScopeGlobal);
  }
}

// The pointer is good only while the lock is held and the table is not changed, since adding or
// erasing a device can move the others.
PulseDevice* PulseServer::FindDevice(AudioObjectID id) {
  for (PulseDevice& d : devices) {
    if (d.config.id == id) return &d;
  }
  return nullptr;
}

// ---- Server operations ----

bool PulseServer::RunOperation(const char* what,
                               const std::function<pa_operation*(pa_context*, void*)>& start) {
  // Sends one request and waits for its answer. The caller must not hold the server's lock:
  // callbacks on the loop thread may want it before the answer can come through.
  if (m_loop == nullptr) {
    KYZ_LOGE("pulse audio: %s: no sound server", what);
    return false;
  }
  if (OnLoopThread()) {
    // A unit's callback: the answer would come through this very thread.
    KYZ_LOGE("pulse audio: %s: not from a unit's callback", what);
    return false;
  }
  PendingOperation pending;
  pa_threaded_mainloop_lock(m_loop);
  // The context may only be used under the main-loop lock. A request that libpulse refuses to send
  // gives null too and is treated like a missing connection.
  pa_operation* op =
      m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY ? start(m_context, &pending) : nullptr;
  pa_threaded_mainloop_unlock(m_loop);
  if (op == nullptr) {
    KYZ_LOGE("pulse audio: %s: the sound server is not connected", what);
    return false;
  }
  {
    // One bound for the whole wait, however often it wakes.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerBoundMs);
    nskyz::av::CXPLockGuard hold(pending.lock);
    while (!pending.done) {
      // Rounded up, so that a remaining 0.4 ms is waited for as 1 ms and does not end the wait
      // early as 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !pending.changed.WaitFor(pending.lock, left)) break;
    }
  }
  // Taking this lock also waits for a callback that is running now, so pending is not left while
  // PulseOperationDone still uses it.
  pa_threaded_mainloop_lock(m_loop);
  // Cancelled under the main-loop lock: the callback cannot run after this.
  if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
  pa_operation_unref(op);
  pa_threaded_mainloop_unlock(m_loop);
  // Read again after the cancel: an answer that came between the end of the wait and the cancel
  // still counts.
  nskyz::av::CXPLockGuard hold(pending.lock);
  if (!pending.done) {
    KYZ_LOGE("pulse audio: %s: no answer from the sound server within %d ms", what, kServerBoundMs);
  } else if (!pending.ok) {
    KYZ_LOGE("pulse audio: %s: refused by the sound server", what);
  }
  return pending.done && pending.ok;
}

// ---- Streams ----

std::unique_ptr<PulseStream> PulseServer::NewStream(bool capture, const std::string& device,
                                                    const AudioStreamBasicDescription& format,
                                                    const char** why) {
  // Builds a stream and starts connecting it without waiting. Needs the main-loop lock or the loop
  // thread, and must not take the server's lock, because ReopenStreams calls it with that lock
  // held.
  const char* direction = capture ? "capture" : "playback";
  std::unique_ptr<PulseStream> s(new PulseStream());
  s->server = this;
  s->capture = capture;
  s->device = device;
  *why = "no connection";
  pa_sample_spec sampleFormat;
  sampleFormat.format = IsFloatFormat(format) ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
  sampleFormat.rate = static_cast<uint32_t>(std::lround(format.sampleRate));
  sampleFormat.channels = static_cast<uint8_t>(format.channelsPerFrame);
  if (!pa_sample_spec_valid(&sampleFormat)) {
    KYZ_LOGE("pulse audio: the %s format (%.0f Hz, %u channels) is not served", direction, format.sampleRate,
             format.channelsPerFrame);
    *why = "format not served";
    return nullptr;
  }
  s->bytesPerFrame = static_cast<uint32_t>(pa_frame_size(&sampleFormat));
  // If the period were 10 ms, 44100 Hz would give 441 frames, and 16-bit stereo at 4 bytes a frame
  // 1764 bytes.
  s->periodFrames = std::max<uint32_t>(1, sampleFormat.rate * kPulsePeriodMs / 1000);
  s->periodBytes = s->periodFrames * s->bytesPerFrame;
  // RunRender adds whole periods while the ring is below its limit, so the last one can reach past
  // kRenderQueuePeriods; the extra periods give it room.
  s->ring.Reset(static_cast<size_t>(s->periodBytes) *
                (capture ? kCaptureRingPeriods : kRenderQueuePeriods + 2));
  pa_buffer_attr attr;
  // The value -1 leaves a field to the server. Playback asks for a queue of kRenderQueuePeriods,
  // starts after one period and is asked for data a period at a time; capture is delivered in
  // blocks of a period.
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = capture ? static_cast<uint32_t>(-1) : s->periodBytes * kRenderQueuePeriods;
  attr.prebuf = capture ? static_cast<uint32_t>(-1) : s->periodBytes;
  attr.minreq = capture ? static_cast<uint32_t>(-1) : s->periodBytes;
  attr.fragsize = capture ? s->periodBytes : static_cast<uint32_t>(-1);
  pa_channel_map map;
  pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
  // Stays negative when there is no ready context or no stream, so both end in the same cleanup.
  int r = -1;
  if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
    s->stream = pa_stream_new(m_context, capture ? "voice capture" : "voice playback", &sampleFormat, &map);
  }
  if (s->stream) {
    pa_stream_set_state_callback(s->stream, &PulseServer::OnStreamState, s.get());
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (capture) {
      pa_stream_set_read_callback(s->stream, &PulseServer::OnStreamRead, s.get());
      r = pa_stream_connect_record(s->stream, device.c_str(), &attr, flags);
    } else {
      pa_stream_set_write_callback(s->stream, &PulseServer::OnStreamWrite, s.get());
      pa_stream_set_underflow_callback(s->stream, &PulseServer::OnStreamUnderflow, s.get());
      r = pa_stream_connect_playback(s->stream, device.c_str(), &attr, flags, nullptr, nullptr);
      // Listed even if the connect failed; CloseStreamNow takes it off the list again.
      m_renderStreams.push_back(s.get());
    }
  }
  if (m_context) *why = pa_strerror(pa_context_errno(m_context));
  if (r < 0) {
    CloseStreamNow(s.get());
    return nullptr;
  }
  // Usually still connecting: OnStreamState reports when it is ready.
  return s;
}

// NewStream plus the wait for the server's answer. It must not run on the loop thread, which
// delivers that answer, nor with the server's lock held.
std::unique_ptr<PulseStream> PulseServer::OpenStream(bool capture, const std::string& device,
                                                     const AudioStreamBasicDescription& format) {
  const char* direction = capture ? "capture" : "playback";
  if (m_loop == nullptr) {
    KYZ_LOGE("pulse audio: no %s stream on '%s': no sound server", direction, device.c_str());
    return nullptr;
  }
  pa_threaded_mainloop_lock(m_loop);
  const char* why = nullptr;
  std::unique_ptr<PulseStream> s = NewStream(capture, device, format, &why);
  const std::string reason = why ? why : "";
  pa_threaded_mainloop_unlock(m_loop);
  if (!s) {
    KYZ_LOGE("pulse audio: no %s stream on '%s' (%s)", direction, device.c_str(), reason.c_str());
    return nullptr;
  }
  {
    // Let go of during the wait, so that OnStreamState can take it and report the new state.
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::milliseconds(kServerBoundMs),
                     [&] { return s->state.load() != kStreamConnecting; });
  }
  // Catches both a stream that failed and one that is still connecting when the time is up.
  if (s->state.load() != kStreamReady) {
    KYZ_LOGE("pulse audio: the %s stream on '%s' did not start within %d ms", direction, device.c_str(),
             kServerBoundMs);
    CloseStream(std::move(s));
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(lock);
  // A working stream proves the device usable again after an earlier failure had marked it dead.
  SetAliveLocked(!capture, device, true);
  return s;
}

// ---- Streams again after a lost connection ----

namespace {

// The device of that direction with the server name, or null.
PulseDevice* Named(std::vector<PulseDevice>& devices, bool sink, const std::string& name) {
  // Compared by name because ids and indexes do not carry over to a new connection.
  for (PulseDevice& d : devices) {
    if (d.sink == sink && d.serverName == name) return &d;
  }
  return nullptr;
}

}  // namespace

// Gives started units new streams after a reconnect. It runs on the loop thread, so it uses
// NewStream and does not wait: each stream becomes ready later through OnStreamState, which also
// runs the first pass for it.
void PulseServer::ReopenStreams() {
  std::vector<std::unique_ptr<PulseStream>> old;
  int reopened = 0, failed = 0, units = 0;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& owned : this->units) {
      PulseUnit* u = owned.get();
      OpaqueAudioUnit& b = u->base;
      // A unit that was stopped, uninitialized or disposed while the server was away gets no
      // stream.
      if (!b.started || !b.initialized || b.disposed) continue;
      bool counted = false;
      for (const bool capture : {true, false}) {
        std::unique_ptr<PulseStream>& slot = capture ? u->capture : u->render;
        const bool wanted =
            capture ? b.enableInput && b.inputCallback.proc : b.enableOutput && b.renderCallback.proc;
        // A direction is skipped when it is off, has no callback, or has a stream that did not
        // fail.
        if (!wanted || (slot && slot->state.load() != kStreamFailed)) continue;
        // A unit with both directions counts once in the log, while its streams count separately.
        if (!counted) ++units, counted = true;
        // The device it ran on, under the server's name; gone, the default of its direction.
        PulseDevice* d = slot ? Named(devices, !capture, slot->device) : nullptr;
        if (d == nullptr) d = FindDevice(capture ? defaultInput : defaultOutput);
        if (d == nullptr) {
          ++failed;
          continue;
        }
        // The unit's device follows, so that its property and a later start name the same.
        if (b.subtype == kAudioUnitSubTypeHALOutput) {
          b.inputDevice = b.outputDevice = d->config.id;
        } else {
          (capture ? b.inputDevice : b.outputDevice) = d->config.id;
        }
        const char* why = nullptr;
        std::unique_ptr<PulseStream> s =
            NewStream(capture, d->serverName, capture ? b.captureFormat : b.playFormat, &why);
        if (!s) {
          ++failed;
          continue;
        }
        old.push_back(std::move(slot));
        // Replaced only once the new stream exists. If that fails, the dead stream stays in its
        // slot, where the passes ignore it and its device name serves the next reconnect.
        slot = std::move(s);
        ++reopened;
      }
    }
  }
  for (auto& s : old) {
    // The entry is null where a unit had no stream before.
    if (s) CloseStreamNow(s.get());
  }
  if (units > 0) {
    KYZ_LOGI("pulse audio: the sound server is back: %d streams of %d started units opened again%s", reopened,
             units, failed > 0 ? ", some found no device" : "");
  }
}

// Takes ownership and closes now or, on the loop thread, after the running callback. The caller
// must not hold the server's lock, as this may wait for the main-loop lock.
void PulseServer::CloseStream(std::unique_ptr<PulseStream> s) {
  if (!s || m_loop == nullptr) return;
  if (OnLoopThread()) {
    // A unit stopped from its own callback: the stream whose callback runs stays whole until the
    // pass is over; it hears nothing more from now on.
    m_renderStreams.erase(std::remove(m_renderStreams.begin(), m_renderStreams.end(), s.get()),
                          m_renderStreams.end());
    if (s->stream) {
      pa_stream_set_state_callback(s->stream, nullptr, nullptr);
      pa_stream_set_read_callback(s->stream, nullptr, nullptr);
      pa_stream_set_write_callback(s->stream, nullptr, nullptr);
      pa_stream_set_underflow_callback(s->stream, nullptr, nullptr);
    }
    m_closing.push_back(std::move(s));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    // OnCloseLater runs on a later turn of the loop, when the callback that led here has returned.
    api->defer_enable(m_closeEvent, 1);
    return;
  }
  // Also waits until no libpulse callback is running, so the stream can be freed when this
  // returns.
  pa_threaded_mainloop_lock(m_loop);
  CloseStreamNow(s.get());
  pa_threaded_mainloop_unlock(m_loop);
}

// Needs the main-loop lock or the loop thread. The stream leaves m_renderStreams first, because
// RunUnits goes through that list. A second call finds stream null and does nothing more.
void PulseServer::CloseStreamNow(PulseStream* s) {
  m_renderStreams.erase(std::remove(m_renderStreams.begin(), m_renderStreams.end(), s),
                        m_renderStreams.end());
  if (s->stream) {
    // Without callbacks first: once the lock is let go nothing of the stream refers to s.
    pa_stream_set_state_callback(s->stream, nullptr, nullptr);
    pa_stream_set_read_callback(s->stream, nullptr, nullptr);
    pa_stream_set_write_callback(s->stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(s->stream, nullptr, nullptr);
    // What a loaded machine costs the playback: each underrun is a gap the listener hears.
    if (s->underruns > 0)
      KYZ_LOGI("pulse audio: the playback stream on '%s' ran empty %llu times", s->device.c_str(),
               static_cast<unsigned long long>(s->underruns));
    // A stream that never connected or has already failed has nothing to disconnect and is only
    // released.
    if (pa_stream_get_state(s->stream) == PA_STREAM_READY ||
        pa_stream_get_state(s->stream) == PA_STREAM_CREATING)
      pa_stream_disconnect(s->stream);
    pa_stream_unref(s->stream);
    s->stream = nullptr;
  }
}

void PulseServer::OnCloseLater(pa_mainloop_api* api, pa_defer_event* e, void* self) {
  auto* s = static_cast<PulseServer*>(self);
  // Switched off first, or it would fire again on each turn of the loop.
  api->defer_enable(e, 0);
  for (auto& stream : s->m_closing) s->CloseStreamNow(stream.get());
  s->m_closing.clear();
}

void PulseServer::OnStreamState(pa_stream* stream, void* userdata) {
  auto* s = static_cast<PulseStream*>(userdata);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_READY) {
    s->state = kStreamReady;
  } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    // The exchange tells what the stream was before: only one that had been ready is reported
    // here. One that fails while opening is reported by OpenStream, which waits for it.
    if (s->state.exchange(kStreamFailed) == kStreamReady) {
      KYZ_LOGE("pulse audio: the %s stream on '%s' ended (%s)", s->capture ? "capture" : "playback",
               s->device.c_str(), pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
      s->server->StreamFailed(s);
    }
  } else {
    // The connecting state is reported from inside the connect call, where ReopenStreams holds the
    // lock; going on to take it here would block for good.
    return;
  }
  {
    // The state is set without the lock, but the notice is given under it. OpenStream therefore
    // either sees the new state or is already asleep when the notice comes, and cannot miss it.
    std::lock_guard<std::mutex> hold(s->server->lock);
    s->server->changed.notify_all();
  }
  s->server->RunUnits();
}

void PulseServer::StreamFailed(PulseStream* s) {
  // A lost connection says so itself, for every device at once.
  if (m_context == nullptr || pa_context_get_state(m_context) != PA_CONTEXT_READY) return;
  std::lock_guard<std::mutex> hold(lock);
  // Only the device of this stream's direction is marked, as a sink and a source are separate
  // entries.
  SetAliveLocked(!s->capture, s->device, false);
}

// Posts only when the state flips, so several streams failing on one device are told once.
void PulseServer::SetAliveLocked(bool sink, const std::string& serverName, bool alive) {
  for (PulseDevice& d : devices) {
    if (d.sink != sink || d.serverName != serverName || d.alive == alive) continue;
    d.alive = alive;
    notifier.Post(d.config.id, kAudioSelectorIsAlive, kAudioScopeGlobal);
    // The device layer looks at its devices' 'livn' when the list changes.
    notifier.Post(kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal);
  }
}

void PulseServer::OnStreamRead(pa_stream* stream, size_t bytes, void* userdata) {
  auto* s = static_cast<PulseStream*>(userdata);
  // What the callback was told is waiting; more that comes meanwhile brings a callback of its own.
  while (bytes > 0) {
    const void* data = nullptr;
    size_t n = 0;
    // Nothing left to read, or an error.
    if (pa_stream_peek(stream, &data, &n) < 0 || n == 0) break;
    // A hole (no data) is silence.
    const size_t taken = s->ring.Write(data, n);
    // Counts the bytes that found no room in the ring; they are lost, as the block is dropped
    // next.
    s->overruns += n - taken;
    pa_stream_drop(stream);
    // The block may be larger than what is left: with 100 bytes to go and a block of 160, a plain
    // subtraction would wrap the unsigned count around.
    bytes -= std::min(bytes, n);
  }
  // Last: a unit stopped from its callback may close this stream once the pass is over. Less than a
  // period (the server cuts its blocks where they fall) waits for the rest.
  if (s->ring.Readable() >= s->periodBytes) s->server->RunUnits();
}

void PulseServer::OnStreamWrite(pa_stream*, size_t bytes, void* userdata) {
  auto* s = static_cast<PulseStream*>(userdata);
  PulseServer* server = s->server;
  // Sends what is already rendered first, and leaves the unmet part of the request in wanted.
  server->FlushRender(s, bytes);
  // Only a request the ring could not meet runs a pass now; else the period ahead is rendered at
  // the next pass (of the next capture block, or of the next request), as late as it can be, so
  // that it waits in the ring no longer than it must.
  if (s->wanted.load() > 0) server->RunUnits();
}

void PulseServer::OnStreamUnderflow(pa_stream*, void* userdata) {
  ++static_cast<PulseStream*>(userdata)->underruns;
}

void PulseServer::OnPass(pa_mainloop_api* api, pa_defer_event* e, void* self) {
  api->defer_enable(e, 0);
  static_cast<PulseServer*>(self)->RunUnits();
}

// Moves rendered bytes from the ring to the server, on the loop thread, and records what is still
// owed. If the server takes 4000 bytes and the ring holds 3000, then 3000 go out and wanted
// becomes 1000.
void PulseServer::FlushRender(PulseStream* s, size_t writable) {
  if (s->state.load() != kStreamReady) return;
  if (writable == static_cast<size_t>(-1)) return;
  size_t n = std::min(writable, s->ring.Readable());
  // Whole frames only: with 4 bytes a frame, 1030 becomes 1028.
  n -= n % s->bytesPerFrame;
  size_t written = 0;
  while (n > 0) {
    void* buffer = nullptr;
    // The server's buffer may be smaller than asked for, hence the loop.
    size_t length = n;
    if (pa_stream_begin_write(s->stream, &buffer, &length) < 0 || buffer == nullptr) break;
    length = std::min(length, n);
    length -= length % s->bytesPerFrame;
    if (length == 0) {
      // A write that was begun must be either written or cancelled.
      pa_stream_cancel_write(s->stream);
      break;
    }
    s->ring.Read(buffer, length);
    if (pa_stream_write(s->stream, buffer, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
    n -= length;
    written += length;
  }
  // A write takes its bytes off what the server asked for.
  s->wanted = writable - written;
}

// Asks for a pass from any thread. It does nothing without a loop, and several calls before the
// pass runs make one pass.
void PulseServer::WakeLoop() {
  if (m_loop == nullptr || m_passEvent == nullptr) return;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  // The main-loop lock is recursive: a libpulse callback inside a host's call may wake it too.
  const bool here = OnLoopThread();
  if (!here) pa_threaded_mainloop_lock(m_loop);
  // The loop may only be touched from its own thread or under its lock, which is why the lock is
  // taken around this.
  api->defer_enable(m_passEvent, 1);
  if (!here) pa_threaded_mainloop_unlock(m_loop);
}

// ---- Units ----

PulseUnit* PulseServer::FindUnit(AudioUnit handle) {
  // The handle is only compared as an address and not read through, so a null or stale one can be
  // passed. Disposed units count as gone even while they are still in the list.
  for (auto& u : units) {
    if (reinterpret_cast<AudioUnit>(&u->base) == handle && !u->base.disposed) return u.get();
  }
  return nullptr;
}

// A HAL unit has one device for both elements; until one is set it follows the default output.
PulseDevice* PulseServer::UnitInputDevice(PulseUnit* u) {
  if (u->base.subtype == kAudioUnitSubTypeHALOutput) return UnitOutputDevice(u);
  // The default is looked up at each call, so a unit without a device of its own follows a changed
  // default at its next start.
  return FindDevice(u->base.inputDevice != kAudioObjectUnknown ? u->base.inputDevice : defaultInput);
}

PulseDevice* PulseServer::UnitOutputDevice(PulseUnit* u) {
  return FindDevice(u->base.outputDevice != kAudioObjectUnknown ? u->base.outputDevice : defaultOutput);
}

bool PulseServer::AnyUnitStarted() const {
  for (const auto& u : units) {
    if (u->base.started && u->base.initialized && !u->base.disposed) return true;
  }
  return false;
}

void PulseServer::WaitOutOfCallback(std::unique_lock<std::mutex>& hold, PulseUnit* u) {
  // Here the running callback is the caller itself, and waiting for it to end would never finish.
  if (OnLoopThread()) return;
  // The passes notify after each callback. The lock is free during the wait, so the pass can take
  // it back and clear inCallback.
  changed.wait(hold, [&] { return !u->base.inCallback; });
}

void PulseServer::DeleteDisposedUnits() {
  // A running pass still walks its list of units; it deletes them itself when it ends.
  if (m_inPeriod) return;
  for (auto it = units.begin(); it != units.end();) {
    it = (*it)->base.disposed && !(*it)->base.inCallback ? units.erase(it) : it + 1;
  }
}

// One pass over the started units, on the loop thread: each gets its capture periods, then its
// render periods, and the rendered data goes to the server at the end.
void PulseServer::RunUnits() {
  // A callback of libpulse that runs inside a host's call has the loop run the pass instead.
  if (!OnLoopThread()) {
    WakeLoop();
    return;
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    // The lock is free during callbacks, so a callback can lead back in here; the outer pass goes
    // on and does the work.
    if (m_inPeriod) return;
    // A callback may create a unit and so change the list of units, which makes walking that list
    // itself impossible. The pointers kept here stay good because units are not deleted while
    // m_inPeriod is set.
    m_active.clear();
    for (auto& u : units) {
      if (u->base.started && u->base.initialized && !u->base.disposed) m_active.push_back(u.get());
    }
    if (m_active.empty()) return;
    m_inPeriod = true;
    for (PulseUnit* u : m_active) {
      // Capture first, so that the new input has been handed over before the unit is asked for
      // playback.
      RunCapture(u, hold);
      RunRender(u, hold);
    }
    m_inPeriod = false;
    DeleteDisposedUnits();
  }
  // What the server waits for goes out now, the rest at its next request. A stream stopped in the
  // pass is no longer listed.
  for (PulseStream* r : m_renderStreams) {
    // Streams the server wants nothing from keep their data in the ring for its next request.
    const size_t wanted = r->wanted.load();
    if (wanted > 0 && r->ring.Readable() > 0) FlushRender(r, wanted);
  }
}

// Hands the waiting input to the unit, one period at a time. It is called with the lock held and
// lets go of it around each callback.
void PulseServer::RunCapture(PulseUnit* u, std::unique_lock<std::mutex>& hold) {
  PulseStream* c = u->capture.get();
  OpaqueAudioUnit& b = u->base;
  // Looked at again although RunUnits chose the unit, since another unit's callback in the same
  // pass may have stopped it.
  if (c == nullptr || c->state.load() != kStreamReady || !b.inputCallback.proc || !b.started || b.disposed)
    return;
  const size_t backlog = c->ring.Readable();
  if (backlog > c->periodBytes * kMaxCaptureBacklogPeriods) {
    // With 12 periods waiting, 10 are cut and 2 kept; exactly 10 waiting is still within the
    // limit.
    const size_t cut = backlog - c->periodBytes * kKeptCapturePeriods;
    c->ring.Discard(cut - cut % c->bytesPerFrame);
  }
  // Whatever is left after kMaxPeriodsPerPass, or is less than a period, stays in the ring for a
  // later pass.
  for (int i = 0; i < kMaxPeriodsPerPass && c->ring.Readable() >= c->periodBytes; ++i) {
    c->ring.Read(b.captureStage.data(), c->periodBytes);
    b.stagedFrames = c->periodFrames;
    AudioTimeStamp ts = {static_cast<double>(c->frames), MonotonicNs(), 0};
    // The stamp above is the position of the period's first frame: with 480 frames a period it
    // reads 0, 480, 960. Frames that were cut are not counted.
    c->frames += c->periodFrames;
    AudioUnitRenderActionFlags flags = 0;
    // Copied, because the property may be set by another thread while the lock is free.
    const AURenderCallbackStruct cb = b.inputCallback;
    b.inCallback = b.renderAllowed = true;
    hold.unlock();
    // No buffers are passed: the callback fetches the staged period through PulseAudioUnitRender,
    // which needs the lock free and renderAllowed set.
    cb.proc(cb.context, &flags, &ts, kAudioUnitBusInput, c->periodFrames, nullptr);
    hold.lock();
    b.inCallback = b.renderAllowed = false;
    changed.notify_all();
    // The callback may have stopped the unit, or stopped it and had another stream attached. The
    // old stream may then be closed, so it is only compared here and not used.
    if (!b.started || b.disposed || u->capture.get() != c) return;
  }
}

// Fills the ring ahead of the server's requests. Like RunCapture, it is called with the lock held
// and frees it around each callback.
void PulseServer::RunRender(PulseUnit* u, std::unique_lock<std::mutex>& hold) {
  PulseStream* r = u->render.get();
  OpaqueAudioUnit& b = u->base;
  if (r == nullptr || r->state.load() != kStreamReady || !b.renderCallback.proc || !b.started || b.disposed)
    return;
  const size_t most = static_cast<size_t>(r->periodBytes) * kRenderQueuePeriods;
  for (int i = 0; i < kMaxPeriodsPerPass; ++i) {
    // What the server asked for and one period ahead, so that its next request finds the ring
    // filled; more would only wait in the ring as latency.
    const size_t want = std::min(r->wanted.load() + r->periodBytes, most);
    // The second check makes sure a whole period fits, so that the write after the callback is not
    // cut short.
    if (r->ring.Readable() >= want || r->ring.Writable() < r->periodBytes) return;
    // Cleared each time, so that a callback that fills nothing plays silence and not the period
    // before.
    std::fill(b.playBuffer.begin(), b.playBuffer.end(), 0);
    AudioBufferList list;
    list.bufferCount = 1;
    list.buffers[0] = {b.playFormat.channelsPerFrame, r->periodBytes, b.playBuffer.data()};
    AudioTimeStamp ts = {static_cast<double>(r->frames), MonotonicNs(), 0};
    AudioUnitRenderActionFlags flags = 0;
    const AURenderCallbackStruct cb = b.renderCallback;
    b.inCallback = true;
    hold.unlock();
    cb.proc(cb.context, &flags, &ts, kAudioUnitBusOutput, r->periodFrames, &list);
    hold.lock();
    b.inCallback = false;
    changed.notify_all();
    // The period of a unit that stopped during its callback is thrown away, as its stream may
    // already be on the way out.
    if (!b.started || b.disposed || u->render.get() != r) return;
    r->ring.Write(b.playBuffer.data(), r->periodBytes);
    r->frames += r->periodFrames;
  }
}

}  // namespace detail
}  // namespace vad
