// asyn_call.h: the marshalling pattern for classes whose methods may be called on a foreign thread.
// A marshalling class mixes in CAsynCall. A method called off its owner's thread packs its arguments
// into a record, wraps the record in a bound call on the class's proxy and queues it to the owner's
// thread; the queued call later calls the same method there. The owner's destructor detaches the
// proxy, so calls still queued for a destroyed owner only free their record.
// Threads: CAsynCall is constructed and destroyed on its owner's thread; MakeAsynCall may run on any
// thread; CAsynCallProxy::AsynCall runs on the owner's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/call/scope_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/ref_count.h"

namespace nskyz {
namespace av {

// Root of every asynchronous-call record.
struct tag_ac_base {
  tag_ac_base() = default;
  tag_ac_base(const tag_ac_base&) = delete;
  tag_ac_base& operator=(const tag_ac_base&) = delete;
  virtual ~tag_ac_base() = default;

  const char* m_methodName = nullptr;  // the marshalled method's name, for diagnostics
  int (*m_trampoline)(tag_ac_base*) = nullptr;
  void* m_host = nullptr;  // the object whose method is marshalled (not counted)
};

// The argument of every asynchronous bound call. Holds the record until the call consumes it; a call
// that is discarded unrun frees its record here.
struct tag_CAsynCallArg : public CRefCountSafe {
  explicit tag_CAsynCallArg(tag_ac_base* record) : m_record(record) {}
  // Hands the record to the caller, who frees it.
  tag_ac_base* TakeRecord() { return m_record.exchange(nullptr, std::memory_order_acq_rel); }

 protected:
  ~tag_CAsynCallArg() override { delete m_record.load(std::memory_order_acquire); }

 private:
  std::atomic<tag_ac_base*> m_record;
};

class CAsynCall;

class CAsynCallProxy : public CRefCountSafe {
 public:
  explicit CAsynCallProxy(void* host) : m_host(host) {}
  void SetHost(void* host) { m_host.store(host, std::memory_order_release); }
  void* GetHost() const { return m_host.load(std::memory_order_acquire); }
  // The member function every asynchronous bound call targets. Runs the record's trampoline while the
  // host is set, frees the record either way, and returns 0.
  uint32_t AsynCall(tag_CAsynCallArg* arg);

 protected:
  ~CAsynCallProxy() override = default;

 private:
  std::atomic<void*> m_host;  // the owning CAsynCall, null once it is gone
};

// How a parameter of a marshalled method is kept in its record, and how it is handed back.
template <class P, class Enable = void>
struct ac_field {
  using type = std::decay_t<P>;
  static const type& get(const type& v) { return v; }
};
template <class P>
struct ac_field<P, std::enable_if_t<std::is_same<std::decay_t<P>, const char*>::value ||
                                    std::is_same<std::decay_t<P>, char*>::value>> {
  using type = std::string;  // texts are owned copies; null is kept as empty
  static const char* get(const type& v) { return v.c_str(); }
};
template <class U>
struct ac_counted_ptr : std::integral_constant<bool, std::is_base_of<AVObject, U>::value ||
                                                         std::is_base_of<AVRefCount, U>::value> {};
template <class P>
struct ac_field<P, std::enable_if_t<std::is_pointer<std::decay_t<P>>::value &&
                                    ac_counted_ptr<std::remove_pointer_t<std::decay_t<P>>>::value>> {
  using U = std::remove_pointer_t<std::decay_t<P>>;
  using type = AVScopePtr<U>;  // counted objects are held by the record
  static U* get(const type& v) { return v.get(); }
};

inline std::string ac_store_text(const char* s) { return s ? std::string(s) : std::string(); }

// The record of one marshalled method: fields are the method's parameters in order.
// Records are named by the rule tag_ac_<Class><Method>, declared with KYZ_AC_RECORD.
template <class Intermediate, auto Method>
struct tag_ac_method;

template <class Intermediate, class Host, class R, class... P, R (Host::*Method)(P...)>
struct tag_ac_method<Intermediate, Method> : public Intermediate {
  using HostType = Host;
  std::tuple<typename ac_field<P>::type...> m_fields;

  template <class... A>
  void SetFields(A&&... args) {
    m_fields = std::tuple<typename ac_field<P>::type...>(Store<P>(std::forward<A>(args))...);
  }

  static int Trampoline(tag_ac_base* base) {
    auto* rec = static_cast<tag_ac_method*>(base);
    rec->Call(std::index_sequence_for<P...>());
    return 0;
  }

 private:
  template <class Param, class A>
  static typename ac_field<Param>::type Store(A&& a) {
    if constexpr (std::is_same<typename ac_field<Param>::type, std::string>::value &&
                  std::is_convertible<A, const char*>::value) {
      return ac_store_text(a);
    } else {
      return typename ac_field<Param>::type(std::forward<A>(a));
    }
  }
  template <size_t... I>
  void Call(std::index_sequence<I...>) {
    (static_cast<Host*>(this->m_host)->*Method)(ac_field<P>::get(std::get<I>(m_fields))...);
  }
};

class CAsynCall {
 public:
  CAsynCall() : m_proxy(new CAsynCallProxy(this)) {}
  CAsynCall(const CAsynCall&) = delete;
  CAsynCall& operator=(const CAsynCall&) = delete;
  virtual ~CAsynCall() {
    m_proxy->SetHost(nullptr);
    m_proxy->Release();
    m_proxy = nullptr;
  }

  CAsynCallProxy* GetAsynCallProxy() const { return m_proxy; }

  // Packs one marshalled call: a record of type Record for `host`, its method name and copies of
  // `args`, wrapped in a bound call on this object's proxy. The caller queues the result.
  template <class Record, class... A>
  CScopeCall MakeAsynCall(typename Record::HostType* host, const char* methodName, A&&... args) {
    auto* record = new Record();
    record->m_methodName = methodName;
    record->m_trampoline = &Record::Trampoline;
    record->m_host = host;
    record->SetFields(std::forward<A>(args)...);
    CAsynCallProxy* proxy = m_proxy;
    proxy->AddRef();
    auto* holder = new tag_CAsynCallArg(record);
    CScopeCall call(proxy->SafeInstance(), proxy, &CAsynCallProxy::AsynCall, holder);
    holder->Release();
    proxy->Release();
    return call;
  }

 private:
  CAsynCallProxy* m_proxy;  // one reference held for this object's life
};

}  // namespace av
}  // namespace nskyz

// Declares the empty intermediate record class of a marshalling class C: tag_ac_base_<C>.
#define KYZ_AC_CLASS(Class) \
  struct tag_ac_base_##Class : public ::nskyz::av::tag_ac_base {}
// Declares the record of method M of class C: tag_ac_<C><M>.
#define KYZ_AC_RECORD(Class, Method) \
  using tag_ac_##Class##Method = ::nskyz::av::tag_ac_method<tag_ac_base_##Class, &Class::Method>
