/*
 * Turns a request about another member's audio into one room-operator message. The public methods
 * differ in operation type, value and whether "ALL" is guarded; Send does the checks, translates
 * the receiver's open id to its tiny id and hands the message to IMManager. Nothing is kept
 * between calls, and the returned code concerns the sending, not what the receiver does.
 */
#include "api/av_room_manager_proxy.h"

#include <cstring>

#include "api/host_text.h"

#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "room/multi/av_room_operator_manager.h"

namespace nskyz {
namespace av {

namespace {}  // namespace

// Null passes as true because there is no id to compare, so a caller must reject null separately,
// as Send does beforehand.
bool AVRoomManagerProxy::CheckReceiverID(const char* receiver) {
  if (receiver && AVContextInfo::selfOpenID() == receiver) {
    KYZ_LOGE("can not send Room Manager message to self");
    return false;
  }
  return true;
}

// The order of checks decides the code: the own id outside a room gives AV_ERR_INVALID_ARGUMENT,
// while "ALL" with true outside a room gives AV_ERR_ROOM_NOT_EXIST.
int AVRoomManagerProxy::Send(const char* name, int operateType, bool value, const char* receiver,
                             bool guardAll) {
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("ERROR. AV_ERR_NOT_ON_MAIN_THREAD.");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  // A null receiver names nobody.
  if (!receiver) return AV_ERR_INVALID_ARGUMENT;
  // A nonzero code from the text check is returned unchanged.
  if (const int ret = CheckHostTexts(name, {{"openId", receiver, HostText::kId}})) return ret;
  if (!CheckReceiverID(receiver)) {
    KYZ_LOGE("CAN NOT SEND ROOM MANAGER MESSAGE TO SELF");
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (!util::IsAVCoreRoomMultiEntered()) return AV_ERR_ROOM_NOT_EXIST;
  // Only true is refused: EnableMic(false, "ALL") goes out, EnableMic(true, "ALL") does not. The
  // match is exact, so "all" counts as an ordinary id.
  if (guardAll && value && std::strcmp(receiver, kAllMembers) == 0) {
    KYZ_LOGE("%s:%s receiverID:%s is forbidded", name, value ? "true" : "false", receiver);
    return AV_ERR_INVALID_ARGUMENT;
  }
  // "ALL" takes this lookup too. The local string keeps the c_str pointer valid during the send.
  const std::string tinyId = util::GetOpenIDManager()->GetStringTinyID(receiver);
  // An empty request id: the manager makes a new one for the request.
  return IMManager::GetInstance()->sendRoomOperatorBOOL(operateType, tinyId.c_str(), value, std::string(),
                                                        false, 0);
}

int AVRoomManagerProxy::EnableAudioCaptureDevice(bool enable, const char* receiver) {
  return Send("EnableAudioCaptureDevice", IMManager::kEnableAudioCaptureDevice, enable, receiver, true);
}

// Unguarded, unlike capture: playback may be switched on for everybody at once.
int AVRoomManagerProxy::EnableAudioPlayDevice(bool enable, const char* receiver) {
  return Send("EnableAudioPlayDevice", IMManager::kEnableAudioPlayDevice, enable, receiver, false);
}

int AVRoomManagerProxy::EnableAudioSend(bool enable, const char* receiver) {
  return Send("EnableAudioSend", IMManager::kEnableAudioSend, enable, receiver, true);
}

int AVRoomManagerProxy::EnableAudioRecv(bool enable, const char* receiver) {
  return Send("EnableAudioRecv", IMManager::kEnableAudioRecv, enable, receiver, false);
}

int AVRoomManagerProxy::EnableMic(bool enable, const char* receiver) {
  // Logged before any check, so a null receiver must be replaced here; printing null with %s is
  // undefined.
  KYZ_LOGI("[API]enable=%d, openid=%s", enable ? 1 : 0, receiver ? receiver : "");
  return Send("EnableMic", IMManager::kEnableMic, enable, receiver, true);
}

int AVRoomManagerProxy::EnableSpeaker(bool enable, const char* receiver) {
  return Send("EnableSpeaker", IMManager::kEnableSpeaker, enable, receiver, false);
}

// The value is a constant true, so guarding "ALL" here would refuse every query to all members.
// The result is the send's code, not the microphone state.
int AVRoomManagerProxy::GetMicState(const char* receiver) {
  return Send("GetMicState", IMManager::kGetMicState, true, receiver, false);
}

int AVRoomManagerProxy::GetSpeakerState(const char* receiver) {
  return Send("GetSpeakerState", IMManager::kGetSpeakerState, true, receiver, false);
}

int AVRoomManagerProxy::ForbidUserOperation(bool forbid, const char* receiver) {
  return Send("ForbidUserOperation", IMManager::kForbidUserOperation, forbid, receiver, false);
}

}  // namespace av
}  // namespace nskyz
