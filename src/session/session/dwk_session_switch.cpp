// The session's part of a room switch and an IP redirect: the requests go to the room-logic proxy,
// and while a switch is under way received audio is counted but kept from the engine.
#include "foundation/log/log_writer.h"
#include "session/session/dwk_session.h"

bool CDWKSession::AVRoomIPRedirect(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t serverCount,
                                   tagDWKAbilityOption* ability, const uint8_t* authBuffer,
                                   uint32_t authLength) {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy && proxy->RoomRedirect(roomId, servers, serverCount, ability, authBuffer, authLength);
}

bool CDWKSession::IsRoomRedirecting() {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy && proxy->IsRoomRedirecting();
}

bool CDWKSession::QuitRoomBeforeRoomSwitch() {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  if (!proxy) {
    KYZ_LOGE("Switch Room RoomLogicProxy == NULL.");
    return false;
  }
  KYZ_LOGI("Room Switch m_bInterceptReceiveData == true");
  m_bInterceptReceiveData.store(true);
  if (proxy->QuitRoomBeforeRoomSwitch()) {
    // No audio of the old room is played out after the switch.
    nskyz::av::CXPLockGuard hold(m_engineLock);
    if (m_pMMEngine) m_pMMEngine->ResetJitterBuffer();
    return true;
  }
  m_bInterceptReceiveData.store(false);
  KYZ_LOGE("Room Switch QuitRoomBeforeRoomSwitch failed. m_bInterceptReceiveData == false");
  return false;
}

bool CDWKSession::ResetInterceptReceiveDataState() {
  m_bInterceptReceiveData.store(false);
  return true;
}

bool CDWKSession::RoomSwitch(uint32_t, tagRoomSvrInfo* servers, uint32_t serverCount,
                             tagDWKAbilityOption* ability, const uint8_t* authBuffer, uint32_t authLength) {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy && proxy->SwitchRoom(servers, serverCount, ability, authBuffer, authLength);
}

bool CDWKSession::IsRoomSwitching() {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy && proxy->IsRoomSwitching();
}
