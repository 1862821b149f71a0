// holder_session.h: HolderSession, a room session whose media-engine bridge sits on the host's own
// engine holder (the one engine of the process), as the core context makes it.
// Threads: as CDWKSession.
#pragma once

#include "session/holder/pyxo_singleton_helper.h"
#include "session/session/dwk_session.h"

namespace nskyz {
namespace testservice {

class HolderSession : public CDWKSession {
 public:
  explicit HolderSession(av::PyxoSingletonHelper* holder) : m_holder(holder) {}

 protected:
  bool CreateMediaEngine(IMultiMediaEngine** out) override {
    if (m_holder == nullptr) return false;
    *out = new av::CMultiMediaEngine(av::xp::strutf16(), m_holder);
    return true;
  }

 private:
  av::PyxoSingletonHelper* m_holder;
};

}  // namespace testservice
}  // namespace nskyz
