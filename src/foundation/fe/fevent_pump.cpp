/*
 * Carries readiness callbacks to member functions of reference-counted owners. The wrapper is its
 * entry's user value: FECallback calls through it, and FERelease drops the owner's reference and
 * frees it.
 */
#include "foundation/fe/fevent_pump.h"

namespace nskyz {
namespace av {

void CFECallbackWraper::FECallback(xpfe* table, long long fd, uint32_t events, void* user) {
  auto* w = static_cast<CFECallbackWraper*>(user);
  if (w && w->owner && w->invoke) w->invoke(w->owner, w->fn, table, fd, events);
}

void CFECallbackWraper::FERelease(xpfe*, long long, void* user) {
  auto* w = static_cast<CFECallbackWraper*>(user);
  if (!w) return;
  if (w->owner) w->owner->Release();
  delete w;
}

CFEventPump::CFEventPump() : m_table(xpfe_alloc()) {}

CFEventPump::~CFEventPump() {
  // Entries still registered keep their owners' references; release them with the table.
  if (m_table) {
    while (xpfe_fdsize(m_table) > 0) {
      const feitem item = *m_table->items.begin();
      // Erased before release, as dropping the last reference may run owner code that looks at the
      // table.
      m_table->items.erase(item.fd);
      if (item.release) item.release(m_table, item.fd, item.user);
    }
  }
  xpfe_free(m_table);
}

bool CFEventPump::Register(CFECallbackWraper* w, int rc) {
  if (rc == 0) return true;
  // A refused wrapper never entered the table, so it is freed here.
  CFECallbackWraper::FERelease(nullptr, -1, w);
  return false;
}

}  // namespace av
}  // namespace nskyz
