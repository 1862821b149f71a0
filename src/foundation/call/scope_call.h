// scope_call.h: the bound call, the unit every task and main-thread queue carries.
// Threads: a bound call value belongs to one thread at a time; it may be copied into a queue on one
// thread and run on another. The counts it holds on its target and argument are taken and dropped with
// the objects' own (atomic, for anything shared) counting.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/obj/ref_count.h"

namespace nskyz {
namespace av {

class CScopeCall {
 public:
  // Result of a call whose target is no longer valid.
  static constexpr uint32_t kResultTargetInvalid = 9;

  CScopeCall() = default;

  // target: counted and asked IsValid before each run; object: the (uncounted) receiver of the member
  // function; arg: counted, may be null; result: receives the member function's result, may be null.
  template <class O, class C, class A>
  CScopeCall(CRefCount* target, O* object, uint32_t (C::*fn)(A*), A* arg, uint32_t* result = nullptr)
      : m_target(target), m_object(static_cast<C*>(object)), m_arg(arg), m_result(result) {
    static_assert(std::is_base_of<CRefCount, A>::value, "the argument is a counted object");
    static_assert(sizeof(fn) <= sizeof(m_fn), "member function pointer storage");
    std::memcpy(m_fn, &fn, sizeof(fn));
    m_invoke = &Invoke<C, A>;
    if (m_target) m_target->AddRef();
    if (m_arg) m_arg->AddRef();
  }
  // A call without argument: the member function receives null.
  template <class O, class C, class A>
  CScopeCall(CRefCount* target, O* object, uint32_t (C::*fn)(A*), std::nullptr_t, uint32_t* result = nullptr)
      : CScopeCall(target, object, fn, static_cast<A*>(nullptr), result) {}

  CScopeCall(const CScopeCall& other) { CopyFields(other, true); }
  CScopeCall(CScopeCall&& other) noexcept {
    CopyFields(other, false);
    other.ClearFields();
  }
  CScopeCall& operator=(const CScopeCall& other) {
    CScopeCall taken(other);  // references on the source first, so self-assignment is harmless
    ReleaseFields();
    CopyFields(taken, false);
    taken.ClearFields();
    return *this;
  }
  CScopeCall& operator=(CScopeCall&& other) noexcept {
    if (this != &other) {
      ReleaseFields();
      CopyFields(other, false);
      other.ClearFields();
    }
    return *this;
  }
  ~CScopeCall() { ReleaseFields(); }

  // Runs the call; 9 when the target is gone or no longer valid (the result slot stays untouched).
  uint32_t operator()() const {
    if (!m_target || !m_invoke || !m_target->IsValid()) return kResultTargetInvalid;
    const uint32_t r = m_invoke(m_object, m_fn, m_arg);
    if (m_result) *m_result = r;
    return r;
  }

  CRefCount* Target() const { return m_target; }
  CRefCount* Argument() const { return m_arg; }
  bool IsEmpty() const { return m_target == nullptr; }

 private:
  using Invoker = uint32_t (*)(void* object, const unsigned char* fn, CRefCount* arg);

  template <class C, class A>
  static uint32_t Invoke(void* object, const unsigned char* fn_bytes, CRefCount* arg) {
    uint32_t (C::*fn)(A*);
    std::memcpy(&fn, fn_bytes, sizeof(fn));
    return (static_cast<C*>(object)->*fn)(static_cast<A*>(arg));
  }

  void CopyFields(const CScopeCall& other, bool addRefs) {
    m_target = other.m_target;
    m_object = other.m_object;
    std::memcpy(m_fn, other.m_fn, sizeof(m_fn));
    m_invoke = other.m_invoke;
    m_arg = other.m_arg;
    m_result = other.m_result;
    if (addRefs) {
      if (m_target) m_target->AddRef();
      if (m_arg) m_arg->AddRef();
    }
  }
  void ClearFields() {
    m_target = nullptr;
    m_object = nullptr;
    m_invoke = nullptr;
    m_arg = nullptr;
    m_result = nullptr;
  }
  void ReleaseFields() {
    CRefCount* target = m_target;
    CRefCount* arg = m_arg;
    ClearFields();
    if (target) target->Release();
    if (arg) arg->Release();
  }

  CRefCount* m_target = nullptr;
  void* m_object = nullptr;
  // The member function pointer of the object's class, kept as bytes; m_invoke knows its type.
  alignas(void*) unsigned char m_fn[2 * sizeof(void*)] = {};
  Invoker m_invoke = nullptr;
  CRefCount* m_arg = nullptr;
  uint32_t* m_result = nullptr;
};

}  // namespace av
}  // namespace nskyz
