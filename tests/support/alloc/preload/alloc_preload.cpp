// alloc_preload.cpp: a per-thread heap-allocation counter loaded with LD_PRELOAD into a program it
// was not linked into (the demo's hosts), so that it also sees what the shared libraries allocate
// (libopus, libspeexdsp, the C++ runtime), which the link-time counter cannot. Every call of the
// malloc family is counted on the calling thread from the start; KYZ_ALLOC_PRELOAD_OUT names a file
// to which a thread of its own writes, every 250 ms, one line per thread that allocated:
// "<CLOCK_MONOTONIC ms> <kernel thread id> <count> <thread name>". A reader takes the difference of
// two snapshots for its window. KYZ_ALLOC_PRELOAD_TRACE=<part of a thread name>:<file> appends the
// call stack of each allocation of the threads so named to <file>.<pid>, after a line
// "---- <CLOCK_MONOTONIC ms> <thread name>" (resolve the addresses with addr2line).
// Threads: any; the counting is atomics and thread-local state of the initial-exec model, the
// snapshot thread uses system calls only.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using MemalignFn = int (*)(void**, size_t, size_t);
using AlignedFn = void* (*)(size_t, size_t);
using FreeFn = void (*)(void*);

MallocFn g_malloc = nullptr;
CallocFn g_calloc = nullptr;
ReallocFn g_realloc = nullptr;
MemalignFn g_posixMemalign = nullptr;
AlignedFn g_alignedAlloc = nullptr;
AlignedFn g_memalign = nullptr;
FreeFn g_free = nullptr;

// What dlsym allocates before the real functions are known comes from here and is never freed.
alignas(16) char g_bootstrap[64 * 1024];
std::atomic<size_t> g_bootstrapUsed{0};

void* Bootstrap(size_t n) {
  n = (n + 15) & ~size_t{15};
  const size_t at = g_bootstrapUsed.fetch_add(n);
  return at + n <= sizeof g_bootstrap ? g_bootstrap + at : nullptr;
}
bool FromBootstrap(const void* p) {
  return p >= static_cast<const void*>(g_bootstrap) &&
         p < static_cast<const void*>(g_bootstrap + sizeof g_bootstrap);
}

constexpr int kSlots = 512;
struct Slot {
  std::atomic<long> tid{0};
  std::atomic<uint64_t> count{0};
};
Slot g_slots[kSlots];
std::atomic<int> g_used{0};
__thread int t_slot __attribute__((tls_model("initial-exec"))) = -1;
__thread bool t_resolving __attribute__((tls_model("initial-exec"))) = false;

void Resolve() {
  if (g_malloc != nullptr) return;
  t_resolving = true;
  g_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  g_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  g_posixMemalign = reinterpret_cast<MemalignFn>(dlsym(RTLD_NEXT, "posix_memalign"));
  g_alignedAlloc = reinterpret_cast<AlignedFn>(dlsym(RTLD_NEXT, "aligned_alloc"));
  g_memalign = reinterpret_cast<AlignedFn>(dlsym(RTLD_NEXT, "memalign"));
  g_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  g_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  t_resolving = false;
}

uint64_t NowMs();

char g_traceName[32];
int g_traceFd = -1;
__thread bool t_tracing __attribute__((tls_model("initial-exec"))) = false;

void Trace() {
  if (g_traceFd < 0 || t_tracing) return;
  char name[17] = {};
  prctl(PR_GET_NAME, name, 0, 0, 0);
  if (strstr(name, g_traceName) == nullptr) return;
  t_tracing = true;
  char head[64];
  const int n = snprintf(head, sizeof head, "---- %llu %s\n", static_cast<unsigned long long>(NowMs()), name);
  if (n > 0 && write(g_traceFd, head, static_cast<size_t>(n)) > 0) {
    void* frames[32];
    backtrace_symbols_fd(frames, backtrace(frames, 32), g_traceFd);
  }
  t_tracing = false;
}

void Count() {
  Trace();
  if (t_slot == -1) {
    const int i = g_used.fetch_add(1);
    t_slot = i < kSlots ? i : -2;
    if (t_slot >= 0) g_slots[t_slot].tid.store(static_cast<long>(syscall(SYS_gettid)));
  }
  if (t_slot >= 0) g_slots[t_slot].count.fetch_add(1, std::memory_order_relaxed);
}

uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The thread's name from /proc, without the heap; "?" once it is gone.
void ThreadName(long tid, char* out, size_t cap) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  ssize_t n = fd >= 0 ? read(fd, out, cap - 1) : -1;
  if (fd >= 0) close(fd);
  if (n <= 0) {
    snprintf(out, cap, "?");
    return;
  }
  if (out[n - 1] == '\n') --n;
  out[n] = '\0';
  for (ssize_t i = 0; i < n; ++i) {
    if (out[i] == ' ') out[i] = '_';
  }
}

void* Snapshots(void* arg) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  for (;;) {
    const uint64_t now = NowMs();
    const int used = g_used.load() < kSlots ? g_used.load() : kSlots;
    for (int i = 0; i < used; ++i) {
      const long tid = g_slots[i].tid.load();
      if (tid == 0) continue;
      char name[32];
      ThreadName(tid, name, sizeof name);
      char line[128];
      const int n = snprintf(line, sizeof line, "%llu %ld %llu %s\n", static_cast<unsigned long long>(now),
                             tid, static_cast<unsigned long long>(g_slots[i].count.load()), name);
      if (n > 0 && write(fd, line, static_cast<size_t>(n)) < 0) return nullptr;
    }
    timespec wait{0, 250 * 1000 * 1000};
    nanosleep(&wait, nullptr);
  }
}

__attribute__((constructor)) void Start() {
  Resolve();
  const char* trace = getenv("KYZ_ALLOC_PRELOAD_TRACE");
  const char* colon = trace != nullptr ? strchr(trace, ':') : nullptr;
  if (colon != nullptr && static_cast<size_t>(colon - trace) < sizeof g_traceName) {
    memcpy(g_traceName, trace, static_cast<size_t>(colon - trace));
    char path[256];
    snprintf(path, sizeof path, "%s.%d", colon + 1, static_cast<int>(getpid()));
    void* primer[2];
    backtrace(primer, 2);  // loads the unwinder now, not inside a traced allocation
    g_traceFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  const char* out = getenv("KYZ_ALLOC_PRELOAD_OUT");
  if (out == nullptr || out[0] == '\0') return;
  const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_create(&thread, &attr, Snapshots, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  pthread_attr_destroy(&attr);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  if (g_malloc == nullptr) {
    if (t_resolving) return Bootstrap(size);
    Resolve();
  }
  Count();
  return g_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  if (g_calloc == nullptr) {
    // dlsym's own needs while the functions are looked up: zeroed static memory.
    if (t_resolving || g_malloc == nullptr) return Bootstrap(count * size);
  }
  Count();
  return g_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
  if (FromBootstrap(p)) {
    void* q = malloc(size);
    const size_t left = static_cast<size_t>(g_bootstrap + sizeof g_bootstrap - static_cast<char*>(p));
    if (q != nullptr) memcpy(q, p, size < left ? size : left);
    return q;
  }
  if (g_realloc == nullptr) Resolve();
  Count();
  return g_realloc(p, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
  if (g_posixMemalign == nullptr) Resolve();
  Count();
  return g_posixMemalign(out, alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  if (g_alignedAlloc == nullptr) Resolve();
  Count();
  return g_alignedAlloc(alignment, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  if (g_memalign == nullptr) Resolve();
  Count();
  return g_memalign(alignment, size);
}

__attribute__((visibility("default"))) void free(void* p) {
  if (p == nullptr || FromBootstrap(p)) return;
  if (g_free == nullptr) Resolve();
  g_free(p);
}

}  // extern "C"
