// fevent_pump.h: one readiness table for objects that want member-function callbacks. Each
// registered owner is kept alive (one reference) until its entry is released.
// Threads: like its table, a pump belongs to one thread; everything runs there.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/fe/xpfe.h"
#include "foundation/obj/ref_count.h"

namespace nskyz {
namespace av {

// The user value of one pump entry: the owner and its member function, kept type-erased.
struct CFECallbackWraper {
  using Invoker = void (*)(CRefCount* owner, const unsigned char* fn, xpfe* table, long long fd,
                           uint32_t events);

  static void FECallback(xpfe* table, long long fd, uint32_t events, void* user);
  static void FERelease(xpfe* table, long long fd, void* user);

  CRefCount* owner = nullptr;  // one reference, dropped by FERelease
  alignas(void*) unsigned char fn[2 * sizeof(void*)] = {};
  Invoker invoke = nullptr;
};

class CFEventPump {
 public:
  CFEventPump();
  virtual ~CFEventPump();
  CFEventPump(const CFEventPump&) = delete;
  CFEventPump& operator=(const CFEventPump&) = delete;

  xpfe* GetTable() const { return m_table; }

  template <class T>
  bool Add(long long fd, uint32_t events, uint32_t persistent, void (T::*fn)(xpfe*, long long, uint32_t),
           T* owner) {
    CFECallbackWraper* w = Wrap(fn, owner);
    return w && Register(w, xpfe_add(m_table, fd, events, persistent, &CFECallbackWraper::FECallback, w,
                                     &CFECallbackWraper::FERelease));
  }
  template <class T>
  bool AddOnce(long long fd, uint32_t events, void (T::*fn)(xpfe*, long long, uint32_t), T* owner,
               uint32_t timeoutMs) {
    CFECallbackWraper* w = Wrap(fn, owner);
    return w && Register(w, xpfe_addonce(m_table, fd, events, &CFECallbackWraper::FECallback, w, timeoutMs,
                                         &CFECallbackWraper::FERelease));
  }
  bool Set(long long fd, uint32_t events) { return xpfe_set(m_table, fd, events) == 0; }
  bool Unset(long long fd, uint32_t events) { return xpfe_unset(m_table, fd, events) == 0; }

 private:
  template <class T>
  static CFECallbackWraper* Wrap(void (T::*fn)(xpfe*, long long, uint32_t), T* owner) {
    static_assert(sizeof(fn) <= sizeof(CFECallbackWraper::fn), "member function pointer storage");
    if (!owner || !fn) return nullptr;
    auto* w = new CFECallbackWraper();
    owner->AddRef();
    w->owner = owner;
    std::memcpy(w->fn, &fn, sizeof(fn));
    w->invoke = [](CRefCount* o, const unsigned char* bytes, xpfe* table, long long fd, uint32_t events) {
      void (T::*f)(xpfe*, long long, uint32_t);
      std::memcpy(&f, bytes, sizeof(f));
      (static_cast<T*>(o)->*f)(table, fd, events);
    };
    return w;
  }
  // Drops the wrapper again when the table refused it.
  static bool Register(CFECallbackWraper* w, int rc);

  xpfe* m_table;
};

}  // namespace av
}  // namespace nskyz
