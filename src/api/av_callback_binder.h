// av_callback_binder.h: completion objects that call a member function of their owner, and call
// nothing once the owner has let them go. The interface objects keep one per kind of request.
// Threads: OnComplete runs where the producer completes (the main thread for the interface objects);
// the owner is cleared on the same thread.
#pragma once

namespace nskyz {
namespace av {

template <class Owner, class Base, class A, class B>
class AVCallbackBinder2 : public Base {
 public:
  using Method = void (Owner::*)(A, B);
  AVCallbackBinder2(Owner* owner, Method method) : m_owner(owner), m_method(method) {}
  void OnComplete(A a, B b) override {
    if (m_owner) (m_owner->*m_method)(a, b);
  }
  void ClearOwner() { m_owner = nullptr; }

 private:
  Owner* m_owner;
  Method m_method;
};

template <class Owner, class Base, class A, class B, class C>
class AVCallbackBinder3 : public Base {
 public:
  using Method = void (Owner::*)(A, B, C);
  AVCallbackBinder3(Owner* owner, Method method) : m_owner(owner), m_method(method) {}
  void OnComplete(A a, B b, C c) override {
    if (m_owner) (m_owner->*m_method)(a, b, c);
  }
  void ClearOwner() { m_owner = nullptr; }

 private:
  Owner* m_owner;
  Method m_method;
};

}  // namespace av
}  // namespace nskyz
