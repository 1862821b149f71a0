// zkw_room_manager_imp.h: the room-manager interface object: each call handed to the room-manager
// facade, its result returned unchanged.
// Threads: the host's main thread.
#pragma once

#include "api/av_room_manager_proxy.h"
#include "kyz/izkw_context.h"

class ZKWRoomManagerImp : public IZKWRoomManager {
 public:
  int EnableMic(bool enable, const char* receiverId) override {
    return m_facade.EnableMic(enable, receiverId);
  }
  int EnableSpeaker(bool enable, const char* receiverId) override {
    return m_facade.EnableSpeaker(enable, receiverId);
  }
  int EnableAudioCaptureDevice(bool enable, const char* receiverId) override {
    return m_facade.EnableAudioCaptureDevice(enable, receiverId);
  }
  int EnableAudioPlayDevice(bool enable, const char* receiverId) override {
    return m_facade.EnableAudioPlayDevice(enable, receiverId);
  }
  int EnableAudioSend(bool enable, const char* receiverId) override {
    return m_facade.EnableAudioSend(enable, receiverId);
  }
  int EnableAudioRecv(bool enable, const char* receiverId) override {
    return m_facade.EnableAudioRecv(enable, receiverId);
  }
  int GetMicState(const char* receiverId) override { return m_facade.GetMicState(receiverId); }
  int GetSpeakerState(const char* receiverId) override { return m_facade.GetSpeakerState(receiverId); }
  int ForbidUserOperation(bool forbid, const char* receiverId) override {
    return m_facade.ForbidUserOperation(forbid, receiverId);
  }

 private:
  // The context facade would hold it; it keeps no state, so one per interface object is the same.
  nskyz::av::AVRoomManagerProxy m_facade;
};
