// sigslot.h: the engine's signals. A receiver derives from has_slots<>; a signal connects a member
// function of a receiver (a virtual member calls the receiver's override) and emit calls every
// connected member synchronously, in connection order, on the emitting thread. A receiver being
// destroyed disconnects itself from every signal, and a signal being destroyed from every receiver.
// Threads (multi_threaded_local): each signal and each receiver has its own recursive lock; emit
// holds the signal's lock while it calls the receivers, so a receiver's destruction waits for a
// running emit to finish. A receiver whose slots touch members of a derived class calls
// disconnect_all() in its own destructor, before those members go. A signal and a receiver of it
// are not destroyed at the same time on two threads.
#pragma once

#include <list>
#include <set>

#include "foundation/sys/xp_lock.h"

namespace sigslot {

class multi_threaded_local {
 public:
  multi_threaded_local() = default;
  multi_threaded_local(const multi_threaded_local&) {}
  multi_threaded_local& operator=(const multi_threaded_local&) { return *this; }
  // The lock is taken and given back in different functions (lock_block's constructor and
  // destructor), which the analysis cannot follow; nothing is marked as guarded by it.
  void lock() KYZ_NO_THREAD_SAFETY_ANALYSIS { m_mutex.Lock(); }
  void unlock() KYZ_NO_THREAD_SAFETY_ANALYSIS { m_mutex.Unlock(); }

 private:
  nskyz::av::CXPRecursiveLock m_mutex;
};

template <class mt_policy>
class lock_block {
 public:
  explicit lock_block(mt_policy* mutex) : m_mutex(mutex) { m_mutex->lock(); }
  ~lock_block() { m_mutex->unlock(); }
  lock_block(const lock_block&) = delete;
  lock_block& operator=(const lock_block&) = delete;

 private:
  mt_policy* m_mutex;
};

template <class mt_policy>
class has_slots;

template <class mt_policy>
class _signal_base : public mt_policy {
 public:
  virtual ~_signal_base() = default;
  virtual void slot_disconnect(has_slots<mt_policy>* slot) = 0;
};

template <class mt_policy = multi_threaded_local>
class has_slots : public mt_policy {
 public:
  has_slots() = default;
  has_slots(const has_slots&) = delete;
  has_slots& operator=(const has_slots&) = delete;
  virtual ~has_slots() { disconnect_all(); }

  void signal_connect(_signal_base<mt_policy>* sender) {
    lock_block<mt_policy> hold(this);
    m_senders.insert(sender);
  }
  void signal_disconnect(_signal_base<mt_policy>* sender) {
    lock_block<mt_policy> hold(this);
    m_senders.erase(sender);
  }
  // Leaves every signal this receiver is connected to.
  void disconnect_all() {
    std::set<_signal_base<mt_policy>*> senders;
    {
      lock_block<mt_policy> hold(this);
      senders.swap(m_senders);
    }
    for (_signal_base<mt_policy>* s : senders) s->slot_disconnect(this);
  }

 private:
  std::set<_signal_base<mt_policy>*> m_senders;  // guarded by this receiver's lock
};

template <class mt_policy, class... Args>
class _connection_base {
 public:
  virtual ~_connection_base() = default;
  virtual has_slots<mt_policy>* getdest() const = 0;
  virtual void emit(Args... args) = 0;
};

template <class dest_type, class mt_policy, class... Args>
class _connection : public _connection_base<mt_policy, Args...> {
 public:
  _connection(dest_type* object, void (dest_type::*member)(Args...)) : m_object(object), m_member(member) {}
  has_slots<mt_policy>* getdest() const override { return m_object; }
  void emit(Args... args) override { (m_object->*m_member)(args...); }

 private:
  dest_type* m_object;
  void (dest_type::*m_member)(Args...);
};

template <class mt_policy, class... Args>
class signal_n : public _signal_base<mt_policy> {
 public:
  signal_n() = default;
  signal_n(const signal_n&) = delete;
  signal_n& operator=(const signal_n&) = delete;
  ~signal_n() override { disconnect_all(); }

  // Connects object's member; the receiver must derive from has_slots<mt_policy>.
  template <class dest_type>
  void connect(dest_type* object, void (dest_type::*member)(Args...)) {
    if (!object || !member) return;
    lock_block<mt_policy> hold(this);
    m_connected.push_back(new _connection<dest_type, mt_policy, Args...>(object, member));
    object->signal_connect(this);
  }
  // Removes every connection to the receiver.
  void disconnect(has_slots<mt_policy>* object) {
    lock_block<mt_policy> hold(this);
    if (RemoveConnections(object)) object->signal_disconnect(this);
  }
  void disconnect_all() {
    lock_block<mt_policy> hold(this);
    for (auto* c : m_connected) {
      c->getdest()->signal_disconnect(this);
      delete c;
    }
    m_connected.clear();
  }
  void slot_disconnect(has_slots<mt_policy>* object) override {
    lock_block<mt_policy> hold(this);
    RemoveConnections(object);
  }
  bool connected() {
    lock_block<mt_policy> hold(this);
    return !m_connected.empty();
  }

  void emit(Args... args) {
    lock_block<mt_policy> hold(this);
    for (auto it = m_connected.begin(); it != m_connected.end();) {
      auto next = std::next(it);  // the slot may disconnect itself
      (*it)->emit(args...);
      it = next;
    }
  }
  void operator()(Args... args) { emit(args...); }

 private:
  bool RemoveConnections(has_slots<mt_policy>* object) {
    bool found = false;
    for (auto it = m_connected.begin(); it != m_connected.end();) {
      if ((*it)->getdest() == object) {
        delete *it;
        it = m_connected.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    return found;
  }

  std::list<_connection_base<mt_policy, Args...>*> m_connected;  // guarded by this signal's lock
};

template <class mt_policy = multi_threaded_local>
using signal0 = signal_n<mt_policy>;
template <class A1, class mt_policy = multi_threaded_local>
using signal1 = signal_n<mt_policy, A1>;
template <class A1, class A2, class mt_policy = multi_threaded_local>
using signal2 = signal_n<mt_policy, A1, A2>;
template <class A1, class A2, class A3, class mt_policy = multi_threaded_local>
using signal3 = signal_n<mt_policy, A1, A2, A3>;
template <class A1, class A2, class A3, class A4, class mt_policy = multi_threaded_local>
using signal4 = signal_n<mt_policy, A1, A2, A3, A4>;

}  // namespace sigslot
