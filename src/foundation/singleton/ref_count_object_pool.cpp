#include "foundation/singleton/ref_count_object_pool.h"

#include <vector>

#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

bool RefCountObjectPool::CreateInstance(RefCountObjectPool** out) {
  if (!out) return false;
  *out = new RefCountObjectPool();
  return true;
}

bool RefCountObjectPool::GetInstance(RefCountObjectPool** out) {
  return SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kRefCountObjectPool, out);
}

RefCountObjectPool::RefCountObjectPool() { xplock_init(&m_lock); }

RefCountObjectPool::~RefCountObjectPool() {
  // Released outside the lock: a dying object may call RemoveObject on its way out.
  std::vector<AVScopePtr<AVObject>> kept;
  xplock_lock(&m_lock);
  for (auto it = m_objects.begin(); !it.atEnd(); ++it) kept.push_back(std::move(it->value));
  m_objects.clear();
  xplock_unlock(&m_lock);
  kept.clear();
  xplock_destroy(&m_lock);
}

void RefCountObjectPool::AddObject(AVObject* object) {
  if (!object) return;
  AVScopePtr<AVObject> held(object);
  if (!held) return;  // already dying
  AVScopePtr<AVObject> replaced;
  xplock_lock(&m_lock);
  auto it = m_objects.find(object);
  if (!it.atEnd()) {
    replaced = std::move(it->value);
    it->value = std::move(held);
  } else {
    m_objects.insert(object, held);
  }
  xplock_unlock(&m_lock);
  // `held` and `replaced` drop their references here, outside the lock.
}

void RefCountObjectPool::RemoveObject(AVObject* object) {
  if (!object) return;
  xplock_lock(&m_lock);
  auto* node = m_objects.delink(object);
  xplock_unlock(&m_lock);
  delete node;  // may delete the object: outside the lock
}

uint32_t RefCountObjectPool::Size() {
  xplock_lock(&m_lock);
  const uint32_t n = m_objects.size();
  xplock_unlock(&m_lock);
  return n;
}

}  // namespace av
}  // namespace nskyz
