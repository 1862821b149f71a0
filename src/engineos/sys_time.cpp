#include "engineos/sys_time.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<const PX::PyxoTimeSource*> g_source{nullptr};

int64_t WallUs() {
  const PX::PyxoTimeSource* s = g_source.load(std::memory_order_acquire);
  if (s && s->wallUs) return s->wallUs(s->context);
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t MonotonicUs() {
  const PX::PyxoTimeSource* s = g_source.load(std::memory_order_acquire);
  if (s && s->monotonicUs) return s->monotonicUs(s->context);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

namespace PX {

void PyxoSetTimeSource(const PyxoTimeSource* source) { g_source.store(source, std::memory_order_release); }

}  // namespace PX

void SysSleep(uint32_t ms) {
  const PX::PyxoTimeSource* s = g_source.load(std::memory_order_acquire);
  if (s && s->sleepMs) {
    s->sleepMs(s->context, ms);
    return;
  }
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint32_t SysGetTimeMS() {
  const int64_t us = WallUs();
  const int64_t sec = us / 1000000;
  const int64_t micro = us % 1000000;
  return static_cast<uint32_t>(static_cast<uint64_t>(sec * 1000 + (micro + 500) / 1000));
}

uint64_t PYXO_SysGetTickCount() {
  const int64_t us = WallUs();
  return static_cast<uint64_t>(us / 1000000 * 1000 + us % 1000000 / 1000);
}

int64_t SysGetTime100N() { return static_cast<int64_t>(SysGetTimeMS()) * 10000; }

int64_t xc_get_timestamp() { return MonotonicUs(); }
int64_t xc_get_timestamp_usec() { return MonotonicUs(); }
int64_t xc_get_timestamp_msec() { return MonotonicUs() / 1000; }
int64_t xc_get_timestamp_sec() { return MonotonicUs() / 1000000; }
uint64_t xc_tick_count() { return static_cast<uint64_t>(MonotonicUs() / 1000); }
