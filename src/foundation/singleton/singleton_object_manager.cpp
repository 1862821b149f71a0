/*
 * Hands out residents from a table in which slot, lock and factory share one index. A request
 * locks its slot, fills it if empty and adds a reference for the caller, while the table keeps its
 * own until the destructor. State and factories live outside the instance, so a factory can be
 * registered before the registry is built.
 */
#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

namespace {

// Outside the instance, so that it can still be read after the instance is gone.
std::atomic<int32_t> g_state{SingletonObjectManager::kStateNone};

// Static storage starts these as null, which GetObjectWith reads as no factory registered.
std::atomic<SingletonObjectManager::Factory> g_factories[SingletonObjectManager::kSlotCount];

}  // namespace

SingletonObjectManager* SingletonObjectManager::instance() {
  static SingletonObjectManager registry;  // destroyed at unload
  return &registry;
}

int32_t SingletonObjectManager::currentState(int32_t state) {
  if (state == 0) return g_state.load(std::memory_order_acquire);
  g_state.store(state, std::memory_order_release);
  return state;
}

bool SingletonObjectManager::RegisterFactory(int32_t index, Factory factory) {
  if (!InRange(index)) return false;
  g_factories[index].store(factory, std::memory_order_release);
  return true;
}

SingletonObjectManager::SingletonObjectManager() {
  for (auto& lock : m_locks) xplock_init(&lock);
  currentState(kStateCreated);
}

SingletonObjectManager::~SingletonObjectManager() {
  currentState(kStateDestroyed);
  // Higher slots go first: the worker schedule in slot 3 is released while the task manager in
  // slot 1, whose task it uses, is still in place.
  for (int32_t i = kSlotCount - 1; i >= 0; --i) {
    xplock_lock(&m_locks[i]);
    AVObject* resident = m_slots[i].Detach();
    xplock_unlock(&m_locks[i]);
    // Outside the slot lock: a resident's destructor may ask the registry for others (and get false).
    if (resident) resident->Release();
  }
  for (auto& lock : m_locks) xplock_destroy(&lock);
}

bool SingletonObjectManager::GetObject(int32_t index, AVObject** out) {
  return GetObjectWith(index, out, nullptr);
}

bool SingletonObjectManager::GetObjectWith(int32_t index, AVObject** out, Factory fallback) {
  // IsValid reads only the state outside the instance, so a request after destruction is refused
  // before it touches a lock.
  if (!out || !InRange(index) || !IsValid()) return false;
  xplock_lock(&m_locks[index]);
  if (!m_slots[index]) {
    Factory factory = g_factories[index].load(std::memory_order_acquire);
    if (!factory) factory = fallback;
    AVObject* created = nullptr;
    if (!factory || !factory(&created) || !created) {
      xplock_unlock(&m_locks[index]);
      return false;
    }
    m_slots[index].Attach(created);
  }
  AVObject* resident = m_slots[index].get();
  // A resident created just now leaves with two references: the factory's, taken over by the slot,
  // and this one for the caller.
  resident->AddRef();
  xplock_unlock(&m_locks[index]);
  *out = resident;
  return true;
}

bool SingletonObjectManager::QueryObject(int32_t index, AVObject** out) {
  if (!out || !InRange(index) || !IsValid()) return false;
  xplock_lock(&m_locks[index]);
  AVObject* resident = m_slots[index].get();
  if (resident) resident->AddRef();
  xplock_unlock(&m_locks[index]);
  if (!resident) return false;
  *out = resident;
  return true;
}

}  // namespace av
}  // namespace nskyz
