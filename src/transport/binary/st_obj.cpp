#include "transport/binary/st_obj.h"

namespace nskyz {
namespace av {

tag_st_obj::tag_st_obj() : m_pLock(nullptr), m_nRef(1) {}

tag_st_obj::~tag_st_obj() = default;

int32_t tag_st_obj::AddRef() { return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t tag_st_obj::AddRef_w() { return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t tag_st_obj::Release() {
  if (m_nRef.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return 1;
  }
  return 0;
}

}  // namespace av
}  // namespace nskyz
