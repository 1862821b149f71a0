/*
 * Keeps the room logic's proxy and the room record behind one lock and hands out counted
 * references, so a caller goes on with what it got even if another thread replaces the pointer
 * meanwhile. RoomLogic turns the raw reference from GetRoomLogic into an owning pointer, and
 * GetRoomID builds on it.
 */
#include "signalling/roomstate/room_state_handler.h"

void CRoomStateHandler::SetRoomLogic(CRoomLogicProxy* proxy) {
  AVScopePtr<CRoomLogicProxy> old;  // released after the lock
  nskyz::av::CXPLockGuard g(m_lock);
  old = std::move(m_pRoomLogic);
  m_pRoomLogic = proxy;
}

bool CRoomStateHandler::GetRoomLogic(ICoreRoomLogic** out) {
  AVScopePtr<CRoomLogicProxy> proxy;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    proxy = m_pRoomLogic;
  }
  // Asked through the local reference, so m_lock is not held during the call into the proxy.
  return proxy && proxy->GetObject(out);
}

uint32_t CRoomStateHandler::GetRoomID() {
  AVScopePtr<ICoreRoomLogic> logic = RoomLogic();
  return logic ? logic->GetRoomID() : 0;
}

AVScopePtr<ICoreRoomLogic> CRoomStateHandler::RoomLogic() {
  AVScopePtr<ICoreRoomLogic> logic;
  ICoreRoomLogic* raw = nullptr;
  if (GetRoomLogic(&raw)) logic.Attach(raw);
  return logic;
}

void CRoomStateHandler::SetRoomInfo(tagRoomInfo* room) {
  nskyz::av::CScopePtr<tagRoomInfo> old;
  nskyz::av::CXPLockGuard g(m_lock);
  old = std::move(m_pRoomInfo);
  m_pRoomInfo = room;
}

nskyz::av::CScopePtr<tagRoomInfo> CRoomStateHandler::RoomInfo() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_pRoomInfo;
}
