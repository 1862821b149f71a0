#include "engine/stream/ref_obj.h"

namespace PX {

std::atomic<int32_t> CRefObj::m_nInstCnt{0};

CRefObj::CRefObj() { m_nInstCnt.fetch_add(1, std::memory_order_relaxed); }

CRefObj::~CRefObj() { m_nInstCnt.fetch_sub(1, std::memory_order_relaxed); }

int64_t CRefObj::AddRef() { return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1; }

int64_t CRefObj::Release() {
  const int64_t n = DecRef();
  if (n <= 0) delete this;
  return n;
}

}  // namespace PX
