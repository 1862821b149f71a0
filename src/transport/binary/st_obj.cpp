#include "transport/binary/st_obj.h"

#include "foundation/sys/xp_lock_rw.h"

namespace nskyz {
namespace av {

tag_st_obj::tag_st_obj() : m_pLock(nullptr), m_nRef(1) {}

tag_st_obj::~tag_st_obj() = default;

int32_t tag_st_obj::AddRef() {
  if (m_pLock && m_nRef.load(std::memory_order_relaxed) >= 1) m_pLock->LockRD();
  return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The lock class offers one side only, so the writer's reference takes the same side.
int32_t tag_st_obj::AddRef_w() {
  if (m_pLock) m_pLock->LockRD();
  return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t tag_st_obj::Release() {
  if (m_pLock && m_nRef.load(std::memory_order_relaxed) >= 2) m_pLock->Unlock();
  if (m_nRef.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return 1;
  }
  return 0;
}

}  // namespace av
}  // namespace nskyz
