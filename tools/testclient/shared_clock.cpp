/*
 * Runs the virtual device's periods one at a time on a thread of its own, paced by the local
 * steady clock and by counters that the clients share through a mapped file. Start claims a slot,
 * puts the device in manual mode and launches Run. Run steps the device when a period is due and
 * OthersCaughtUp agrees, then publishes the new count. Stop joins that thread before it gives up
 * the slot and the mapping.
 */
#include "shared_clock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "json_out.h"
#include "platform/audio/virtual_audio_device.h"

namespace testclient {

namespace {

using Clock = std::chrono::steady_clock;
// Equals the zero a fresh file holds, so an unclaimed slot reads as absent and holds the others
// back until its client starts.
constexpr uint64_t kAbsent = 0;
constexpr uint64_t kRunning = 1;
constexpr uint64_t kGone = 2;
constexpr uint64_t kSlackPeriods = 2;                     // how far one client may run ahead of the slowest
constexpr auto kGenerousWait = std::chrono::seconds(20);  // turns a vanished client into an error line

}  // namespace

struct SharedClock::Slot {
  std::atomic<uint64_t> periods;
  std::atomic<uint64_t> state;
};
static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free,
              "slots are shared between processes");

SharedClock::~SharedClock() { Stop(); }

bool SharedClock::Start(const std::string& path, uint32_t slot, std::string* why) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot open the clock file " + path;
    return false;
  }
  struct stat st = {};
  const bool sized = fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(Slot)) &&
                     st.st_size % static_cast<off_t>(sizeof(Slot)) == 0;
  void* map = sized
                  ? mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
  // The mapping outlives the descriptor, so closing here serves success and failure alike.
  close(fd);
  if (map == MAP_FAILED) {
    *why = "the clock file " + path + " is no whole number of slots";
    return false;
  }
  m_bytes = static_cast<size_t>(st.st_size);
  m_count = static_cast<uint32_t>(m_bytes / sizeof(Slot));
  m_slots = static_cast<Slot*>(map);
  if (slot >= m_count || m_slots[slot].state.load() != kAbsent) {
    munmap(map, m_bytes);
    m_slots = nullptr;
    *why = "clock slot " + std::to_string(slot) + " is not free";
    return false;
  }
  m_self = slot;
  vad::SetClockMode(vad::ClockMode::kManual);
  // The count goes in before the state, so a client that sees this slot running never compares
  // against a stale count.
  m_slots[m_self].periods.store(vad::GetPeriodCount());
  m_slots[m_self].state.store(kRunning);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void SharedClock::Stop() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  // Makes a repeated Stop, or one after a failed Start, end here; the destructor relies on it.
  if (m_slots == nullptr) return;
  m_slots[m_self].state.store(kGone);
  munmap(m_slots, m_bytes);
  m_slots = nullptr;
}

uint64_t SharedClock::Periods() const { return vad::GetPeriodCount(); }

bool SharedClock::OthersCaughtUp(uint64_t next) const {
  for (uint32_t i = 0; i < m_count; ++i) {
    if (i == m_self) continue;
    const uint64_t state = m_slots[i].state.load();
    if (state == kGone) continue;
    // With another client at 5 periods, next 7 passes (5 + 2 is not below 7) and next 8 waits.
    if (state == kAbsent || m_slots[i].periods.load() + kSlackPeriods < next) return false;
  }
  return true;
}

void SharedClock::Run() {
  // 480 frames at 48000 Hz would give 10000000 ns.
  const auto period = std::chrono::nanoseconds(static_cast<int64_t>(vad::GetPeriodFrames()) * 1000000000LL /
                                               static_cast<int64_t>(vad::GetClockRate()));
  bool alone = false;
  auto progress = Clock::now();
  auto next = progress;
  while (!m_stop.load()) {
    const auto now = Clock::now();
    const uint64_t ran = m_slots[m_self].periods.load();
    if (now >= next && (alone || OthersCaughtUp(ran + 1))) {
      if (!vad::Step(1)) {
        m_failed.store(true);
        Json::Value line(Json::objectValue);
        line["error"] = "the device's clock is not in manual mode";
        Emit(line);
        return;
      }
      m_slots[m_self].periods.store(ran + 1);
      progress = now;
      // With a 10 ms period due at 100, running at 103 keeps the grid and sets 110; running at 125
      // sets 125, which drops the backlog.
      next = std::max(next + period, now);
      continue;
    }
    // Each period run here renews progress, so only an unbroken wait counts. Once alone is set,
    // the other slots are no longer consulted.
    if (!alone && now - progress > kGenerousWait) {
      // Another client stopped without leaving its slot: run alone rather than hang the scene.
      alone = true;
      m_failed.store(true);
      Json::Value line(Json::objectValue);
      line["error"] = "the shared clock waited in vain for another client";
      Emit(line);
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(period / 4, std::chrono::milliseconds(1)));
  }
}

}  // namespace testclient
