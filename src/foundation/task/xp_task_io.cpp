#include "foundation/task/xp_task_io.h"

namespace nskyz {
namespace av {

CXPTaskIO::CXPTaskIO(const char* name, int32_t idleMs, ethread_priority priority)
    : CXPTaskBase(name, idleMs, priority), m_fe(xpfe_alloc()) {}

CXPTaskIO::~CXPTaskIO() {
  xpfe_free(m_fe);
  m_fe = nullptr;
}

bool CXPTaskIO::Eachloop() {
  const bool ran = CXPTaskBase::Eachloop();
  const int fired = m_fe ? xpfe_loop(m_fe) : 0;
  return ran || fired > 0;
}

xpfe* CXPTaskIO::GetFevent() {
  auto* io = dynamic_cast<CXPTaskIO*>(CXPTaskBase::GetCurrentTask());
  return io ? io->m_fe : nullptr;
}

xpfe* GetCurrentTheadFEvent() { return CXPTaskIO::GetFevent(); }

}  // namespace av
}  // namespace nskyz
