#include "room/multi/av_room_operator_poll_callback.h"

#include <cinttypes>

#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/result/av_result_codes.h"
#include "room/av_core_audio_ctrl.h"
#include "room/av_room_types.h"
#include "room/multi/av_room_context_services.h"
#include "room/multi/av_room_operator_manager.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kErrInvalidValue = AV_ERR_INVALID_ARGUMENT;

std::string Text(const Json::Value& message, const char* key) {
  const Json::Value& v = message[key];
  return v.isString() ? v.asString() : std::string();
}

// The open id of a tiny-id text; "ALL" stays as it is.
std::string OpenIdOf(const std::string& tinyIdText) {
  if (tinyIdText == IMManager::kReceiverAll) return tinyIdText;
  IOpenIDManager* ids = util::GetOpenIDManager();
  return ids != nullptr ? ids->GetOpenID(tinyIdText) : std::string();
}

}  // namespace

IMManagerPollCallBack* IMManagerPollCallBack::GetInstance() {
  // Never destroyed: calls queued for it may still be in the main-thread queue at unload.
  static IMManagerPollCallBack* instance = new IMManagerPollCallBack();
  return instance;
}

void IMManagerPollCallBack::handleRoomOperator(Json::Value& message) {
  MainThreadHelp::GetInstance()->PushTask(
      MakeAsynCall<tag_ac_IMManagerPollCallBackhandleRoomOperatorOnMainThread>(
          this, "handleRoomOperatorOnMainThread", message));
}

void IMManagerPollCallBack::PostCallBack(Json::Value message) {
  MainThreadHelp::GetInstance()->PushTask(
      MakeAsynCall<tag_ac_IMManagerPollCallBackDeliverOnMainThread>(this, "DeliverOnMainThread", message));
}

void IMManagerPollCallBack::CleanTimeoutCacheOnMainThread() {
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(
        MakeAsynCall<tag_ac_IMManagerPollCallBackCleanTimeoutCacheOnMainThread>(
            this, "CleanTimeoutCacheOnMainThread"));
    return;
  }
  IMManager::GetInstance()->CheckTimeOutRookie();
}

void IMManagerPollCallBack::doCallBack(Json::Value& message, int) {
  Json::Value copy = message;
  copy["SenderID"] = OpenIdOf(Text(message, "SenderID"));
  copy["ReceiverID"] = OpenIdOf(Text(message, "ReceiverID"));
  const int type = message["OperateType"].isInt() ? message["OperateType"].asInt() : -1;
  if (IAVRoomContextServices* context = GetAVRoomContextServices())
    context->OnRoomEvent(kRoomOperatorEvent, type, &copy);
}

int IMManagerPollCallBack::CheckRequest(const Json::Value& message, const std::string& sender, int type,
                                        uint64_t timeStamp) {
  int code = message["OperateValue"].isBool() ? 0 : kErrInvalidValue;
  // Types without a slot keep no stamp.
  if (type < 0 || type >= IMManager::kOperateTypes) return code;
  uint64_t& last = m_stamps[sender].stamps[type];
  if (code == 0 && last >= timeStamp) code = AV_ERR_STALE_REQUEST;
  last = timeStamp;
  return code;
}

bool IMManagerPollCallBack::Apply(int type, bool value) {
  AVScopePtr<AVCoreAudioCtrl> audio;
  audio.Attach(util::AcquireAVCoreAudioCtrl());
  if (!audio) {
    KYZ_LOGE("room-operator request %d: no audio control", type);
    return false;
  }
  // The request acts whatever the host's own lock says; type 8 sets the lock itself.
  const bool forbid = audio->getForbidOperator();
  audio->setForbidOperator(false);
  bool answer = value;
  switch (type) {
    case IMManager::kEnableAudioCaptureDevice:
      if (!value) audio->EnableAudioCaptureDevice(false);
      break;
    case IMManager::kEnableAudioPlayDevice:
      audio->EnableAudioPlayDevice(value);
      break;
    case IMManager::kEnableAudioSend:
      if (!value) audio->EnableAudioSend(false);
      break;
    case IMManager::kEnableAudioRecv:
      audio->EnableAudioRecv(value);
      break;
    case IMManager::kEnableMic:
      if (!value) {
        audio->EnableAudioCaptureDevice(false);
        audio->EnableAudioSend(false);
      }
      break;
    case IMManager::kEnableSpeaker:
      audio->EnableAudioPlayDevice(value);
      audio->EnableAudioRecv(value);
      break;
    case IMManager::kGetMicState:
      answer = audio->IsAudioSendEnabled() && audio->IsAudioCaptureDeviceEnabled();
      break;
    case IMManager::kGetSpeakerState:
      answer = audio->IsAudioRecvEnabled() && audio->IsAudioPlayDeviceEnabled();
      break;
    default:
      break;
  }
  audio->setForbidOperator(type == IMManager::kForbidUserOperation ? value : forbid);
  return answer;
}

void IMManagerPollCallBack::handleRoomOperatorOnMainThread(Json::Value message) {
  const Json::Value& ack = message["isACK"];
  if (!ack.isBool()) return;
  const uint64_t timeStamp = message["TimeStamp"].isUInt64() ? message["TimeStamp"].asUInt64() : 0;
  if (!message["OperateType"].isInt()) {
    KYZ_LOGE("room-operator message dropped: OperateType is not an int");
    return;
  }
  const int type = message["OperateType"].asInt();
  const bool value = message["OperateValue"].isBool() && message["OperateValue"].asBool();
  const std::string sender = Text(message, "SenderID");
  const std::string uuid = Text(message, "UUID");
  KYZ_LOGI("handleRoomOperator type:%d value:%d sender:%s receiver:%s timestamp:%" PRIu64 " isACK:%d", type,
           value ? 1 : 0, sender.c_str(), Text(message, "ReceiverID").c_str(), timeStamp,
           ack.asBool() ? 1 : 0);
  IMManager* manager = IMManager::GetInstance();
  if (ack.asBool()) {
    if (manager->CheckRookieStatus(uuid))
      doCallBack(message);
    else
      KYZ_LOGI("message UUID: %s is time out do not run callback", uuid.c_str());
    return;
  }
  if (CheckRequest(message, sender, type, timeStamp) != 0) {
    KYZ_LOGE("Operatortype:%d From %s is Failed because OperateValue is Not a bool", type, sender.c_str());
    return;
  }
  if (!manager->IsRemoteOperationAllowed()) {
    // The host decides; nothing of the local audio changes.
    KYZ_LOGI("room-operator request %d from %s not allowed here", type, sender.c_str());
    doCallBack(message);
    manager->sendRoomOperatorBOOL(type, sender.c_str(), value, uuid, true, IMManager::kResultRefused);
    return;
  }
  const bool answer = Apply(type, value);
  message["OperateValue"] = answer;
  doCallBack(message);
  manager->sendRoomOperatorBOOL(type, sender.c_str(), answer, uuid, true, 0);
}

}  // namespace av
}  // namespace nskyz
