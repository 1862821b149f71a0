// ref_count_object_pool.h: keeps objects alive on request. An object that must outlive an
// asynchronous exchange adds itself and removes itself when the exchange ends.
// Threads: AddObject and RemoveObject may be called from any thread; the map is guarded by m_lock.
// A removed object's reference is dropped after the lock is released.
#pragma once

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/stl/xpstl_map.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class RefCountObjectPool : public AVObject {
 public:
  static bool CreateInstance(RefCountObjectPool** out);
  // The pool of singleton slot 12.
  static bool GetInstance(RefCountObjectPool** out);

  // Keeps one reference on the object, replacing an earlier entry for the same address. Null is
  // ignored.
  void AddObject(AVObject* object);
  // Drops the entry and its reference; an absent object changes nothing.
  void RemoveObject(AVObject* object);
  // Number of kept objects.
  uint32_t Size();

 protected:
  RefCountObjectPool();
  ~RefCountObjectPool() override;

 private:
  xplock m_lock;  // guards m_objects
  xpstl::map<AVObject*, AVScopePtr<AVObject>> m_objects;
};

}  // namespace av
}  // namespace nskyz
