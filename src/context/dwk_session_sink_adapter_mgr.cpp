/*
 * Holds up to two session sinks by strong reference and swaps them under m_lock; Slot hands out a
 * counted copy, so callers use a sink with the lock free.
 */
#include "context/dwk_session_sink_adapter_mgr.h"

namespace nskyz {
namespace av {

CDWKSessionSinkAdapterMgr::~CDWKSessionSinkAdapterMgr() {
  m_second.reset();
  m_first.reset();
}

void CDWKSessionSinkAdapterMgr::AddSink(IDWKSessionSink* sink) {
  if (!sink) return;
  AVScopePtr<IDWKSessionSink> held(sink);
  nskyz::av::CXPLockGuard guard(m_lock);
  if (m_first == sink || m_second == sink) return;
  // With A and B held, removing A and adding C gives the order C, B.
  if (!m_first) {
    m_first = std::move(held);
  } else if (!m_second) {
    m_second = std::move(held);
  }
  // Both slots held by others: the newcomer hears nothing.
}

void CDWKSessionSinkAdapterMgr::RemoveSink(IDWKSessionSink* sink) {
  if (!sink) return;
  AVScopePtr<IDWKSessionSink> released;  // dropped outside the lock
  // Declared after released, so the lock is freed before the reference is dropped.
  nskyz::av::CXPLockGuard guard(m_lock);
  if (m_first == sink) {
    released = std::move(m_first);
  } else if (m_second == sink) {
    released = std::move(m_second);
  }
}

AVScopePtr<IDWKSessionSink> CDWKSessionSinkAdapterMgr::Slot(int index) {
  nskyz::av::CXPLockGuard guard(m_lock);
  return index == 0 ? m_first : m_second;
}

}  // namespace av
}  // namespace nskyz
