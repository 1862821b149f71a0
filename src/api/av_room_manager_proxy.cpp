#include "api/av_room_manager_proxy.h"

#include <atomic>
#include <cstring>

#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kErrInvalidArgument = 1004;
constexpr int kErrNotOnMainThread = 1007;
constexpr int kErrRoomNotExist = 1201;
constexpr int kErrUnknown = 65536;

std::atomic<AVRoomManagerProxy::RoomOperatorSender> s_sender{nullptr};

}  // namespace

void AVRoomManagerProxy::SetRoomOperatorSender(RoomOperatorSender sender) { s_sender.store(sender); }

bool AVRoomManagerProxy::CheckReceiverID(const char* receiver) {
  if (receiver && AVContextInfo::selfOpenID() == receiver) {
    KYZ_LOGE("can not send Room Manager message to self");
    return false;
  }
  return true;
}

int AVRoomManagerProxy::Send(const char* name, int operateType, bool value, const char* receiver, bool guardAll) {
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("ERROR. AV_ERR_NOT_ON_MAIN_THREAD.");
    return kErrNotOnMainThread;
  }
  // A null receiver names nobody.
  if (!receiver) return kErrInvalidArgument;
  if (!CheckReceiverID(receiver)) {
    KYZ_LOGE("CAN NOT SEND ROOM MANAGER MESSAGE TO SELF");
    return kErrInvalidArgument;
  }
  if (!util::IsAVCoreRoomMultiEntered()) return kErrRoomNotExist;
  if (guardAll && value && std::strcmp(receiver, kAllMembers) == 0) {
    KYZ_LOGE("%s:%s receiverID:%s is forbidded", name, value ? "true" : "false", receiver);
    return kErrInvalidArgument;
  }
  const std::string tinyId = util::GetOpenIDManager()->GetStringTinyID(receiver);
  RoomOperatorSender sender = s_sender.load();
  if (!sender) {
    KYZ_LOGE("%s: no room-operator message path", name);
    return kErrUnknown;
  }
  return sender(operateType, tinyId, value);
}

int AVRoomManagerProxy::EnableAudioCaptureDevice(bool enable, const char* receiver) {
  return Send("EnableAudioCaptureDevice", kEnableAudioCaptureDevice, enable, receiver, true);
}

int AVRoomManagerProxy::EnableAudioPlayDevice(bool enable, const char* receiver) {
  return Send("EnableAudioPlayDevice", kEnableAudioPlayDevice, enable, receiver, false);
}

int AVRoomManagerProxy::EnableAudioSend(bool enable, const char* receiver) {
  return Send("EnableAudioSend", kEnableAudioSend, enable, receiver, true);
}

int AVRoomManagerProxy::EnableAudioRecv(bool enable, const char* receiver) {
  return Send("EnableAudioRecv", kEnableAudioRecv, enable, receiver, false);
}

int AVRoomManagerProxy::EnableMic(bool enable, const char* receiver) {
  KYZ_LOGI("[API]enable=%d, openid=%s", enable ? 1 : 0, receiver ? receiver : "");
  return Send("EnableMic", kEnableMic, enable, receiver, true);
}

int AVRoomManagerProxy::EnableSpeaker(bool enable, const char* receiver) {
  return Send("EnableSpeaker", kEnableSpeaker, enable, receiver, false);
}

int AVRoomManagerProxy::GetMicState(const char* receiver) {
  return Send("GetMicState", kGetMicState, true, receiver, false);
}

int AVRoomManagerProxy::GetSpeakerState(const char* receiver) {
  return Send("GetSpeakerState", kGetSpeakerState, true, receiver, false);
}

int AVRoomManagerProxy::ForbidUserOperation(bool forbid, const char* receiver) {
  return Send("ForbidUserOperation", kForbidUserOperation, forbid, receiver, false);
}

}  // namespace av
}  // namespace nskyz
