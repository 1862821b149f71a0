// xp_thread_check.h: debug builds check the owner-thread rules the headers state. A broken rule
// is a bug in the caller (state touched from two threads without a lock), so it is logged on the
// portability layer's channel and the process stops there, where the stack still shows the caller.
// Release builds compile the checks away.
// Threads: CXPOwnerThread may be bound and checked from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace nskyz {
namespace av {

// Logs "<what> called off its owner thread (<file>:<line>)" and aborts.
[[noreturn]] void XPThreadRuleBroken(const char* what, const char* file, int line);

// The thread an object belongs to, for the debug checks. Bind records the calling thread; until it
// is bound (or after Unbind) every thread passes.
class CXPOwnerThread {
 public:
  void Bind();
  void Unbind() { m_thread.store(0, std::memory_order_release); }
  // True on the bound thread, and on every thread while unbound.
  bool OnOwner() const;
  // Binds to the calling thread when unbound; then as OnOwner.
  bool BindOrCheck();

 private:
  std::atomic<uint64_t> m_thread{0};
};

}  // namespace av
}  // namespace nskyz

// KYZ_DCHECK_OWNER_THREAD(condition, what): stops when the condition is false.
// KYZ_DCHECK_BIND_THREAD(owner, what): binds a CXPOwnerThread at its first use, stops on a later use
// from another thread.
#ifdef NDEBUG
#define KYZ_DCHECK_OWNER_THREAD(onOwner, what) \
  do {                                         \
  } while (0)
#define KYZ_DCHECK_BIND_THREAD(owner, what) \
  do {                                      \
  } while (0)
#else
#define KYZ_DCHECK_OWNER_THREAD(onOwner, what)                                   \
  do {                                                                           \
    if (!(onOwner)) ::nskyz::av::XPThreadRuleBroken((what), __FILE__, __LINE__); \
  } while (0)
#define KYZ_DCHECK_BIND_THREAD(owner, what) KYZ_DCHECK_OWNER_THREAD((owner).BindOrCheck(), what)
#endif
