// av_asr_channel.h: the real-time speech-recognition channel of the room's microphone. It keeps the
// room id, auth buffer, logging flag, receiver and the last connection asked for; it opens no
// connection yet, so no result ever reaches the receiver.
// Threads: the host's main thread; m_lock guards the fields, which tests read from anywhere.
#pragma once

#include <string>

#include "foundation/adapter/av_core_room_multi_delegate.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class AVASRChannel : public AVObject {
 public:
  // A new channel with one reference for the caller.
  static AVASRChannel* Create();

  void setRoomid(const char* roomId);
  void setAuthBuffer(const char* buffer, int length);
  void setLogging(bool on);
  void setCallBack(IAVCoreRoomMultiDelegate* receiver);
  void startNetThread();
  void Connect(const std::string& url, const std::string& language);
  void Close();

  std::string RoomId();
  size_t AuthBufferLength();
  bool Logging();
  bool HasReceiver();
  bool Connected();
  std::string Url();
  std::string Language();
  int CloseCount();

 private:
  AVASRChannel() = default;
  ~AVASRChannel() override = default;

  nskyz::av::CXPLock m_lock;  // guards the fields below
  std::string m_roomId KYZ_GUARDED_BY(m_lock);
  std::string m_authBuffer KYZ_GUARDED_BY(m_lock);
  bool m_logging KYZ_GUARDED_BY(m_lock) = false;
  AVScopePtr<IAVCoreRoomMultiDelegate> m_receiver KYZ_GUARDED_BY(m_lock);
  bool m_netThread KYZ_GUARDED_BY(m_lock) = false;
  bool m_connected KYZ_GUARDED_BY(m_lock) = false;
  std::string m_url KYZ_GUARDED_BY(m_lock);
  std::string m_language KYZ_GUARDED_BY(m_lock);
  int m_closes KYZ_GUARDED_BY(m_lock) = 0;
};

}  // namespace av
}  // namespace nskyz
