#include "room/multi/av_room_operator_manager.h"

#include <list>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/str/xp_number_text.h"
#include "pttutil/ptt_util.h"
#include "room/av_core_room_multi.h"
#include "room/av_room_types.h"
#include "room/multi/av_room_operator_poll_callback.h"

namespace nskyz {
namespace av {

namespace {

bool OnMainThread() {
  if (MainThreadHelp::GetInstance()->IsMainThread()) return true;
  KYZ_LOGE("AV_ASSERT_MESSAGE %s", util::kNotOnMainThreadText);
  return false;
}

std::string Text(const Json::Value& message, const char* key) {
  const Json::Value& v = message[key];
  return v.isString() ? v.asString() : std::string();
}

uint64_t TinyIdOf(const char* text) {
  unsigned long long id = 0;
  if (text == nullptr || !xp_str2uint64(text, &id)) return 0;
  return id;
}

// The message that could not be sent, for the host in a later poll with the send's result.
void ReportSendFailure(Json::Value message, int result) {
  message["isACK"] = true;
  message["Result"] = result;
  IMManagerPollCallBack::GetInstance()->PostCallBack(message);
}

}  // namespace

IMManager* IMManager::GetInstance() {
  // Lives for the process: the room object and the timer reach it until unload.
  static IMManager* instance = [] {
    auto* m = new IMManager();
    return m;
  }();
  return instance;
}

IMManager::IMManager() : CXPTimer(1) {}
IMManager::~IMManager() = default;

void IMManager::SetTickSource(TickSource clock) {
  m_clockContext.store(clock.context);
  m_clockFn.store(clock.fn);
}

uint64_t IMManager::Now() const {
  TickSource::Fn fn = m_clockFn.load();
  return fn ? fn(m_clockContext.load()) : util::GetCurTimeTick();
}

void IMManager::SetServerRoomID(uint32_t id) { m_serverRoomId.store(id); }

int IMManager::EnterGroup(const std::string& roomId) {
  if (!OnMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  m_pending.clear();
  IMManagerPollCallBack::GetInstance()->ClearStamps();
  KYZ_LOGI("roomID:%s", roomId.c_str());
  m_selfId = AVContextInfo::selfIdentifier();
  if (!m_task) {
    m_task.reset(new CXPTaskShared(XPTaskManager::kDefault));
    SetTimerTask(m_task->GetTask());
  }
  SetTimer(kTimeOutCheckMs, kTimeOutTimerId, 0);
  return 0;
}

void IMManager::QuiteGroup() {
  KillTimer(kTimeOutTimerId);
  // Unbinding kills the timers and lets the worker task go with the room.
  SetTimerTask(nullptr);
  m_task.reset();
}

void IMManager::OnTimer(unsigned int id) {
  if (id != kTimeOutTimerId) return;
  IMManagerPollCallBack::GetInstance()->CleanTimeoutCacheOnMainThread();
}

int IMManager::sendRoomOperatorBOOL(int type, const char* receiver, bool value, const std::string& uuid,
                                    bool isACK, int result) {
  if (!OnMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  const std::string to = receiver != nullptr ? receiver : "";
  Json::Value message(Json::objectValue);
  message["OperateType"] = type;
  message["SenderID"] = m_selfId;
  message["ReceiverID"] = to;
  message["OperateValue"] = value;
  message["VoiceRoomID"] = m_serverRoomId.load();
  message["Result"] = result;
  message["isACK"] = isACK;
  std::string id = uuid;
  if (!isACK) {
    char buffer[kUUIDBufferBytes] = {};
    if (!PTTUtil::GenerateUUID(buffer, sizeof(buffer))) return AV_ERR_UNKNOWN;
    id = buffer;
  }
  message["UUID"] = id;
  const bool toAll = to == kReceiverAll;
  if (!isACK && !toAll) m_pending[id] = TaskInfo{message, Now()};
  Json::FastWriter writer;
  const std::string text = writer.write(message);
  const int sent = sendTextMessage(text.c_str(), to.c_str(), 0, toAll ? 1 : 0);
  KYZ_LOGI("sendTextMessage result:%d :content %s receiver: %s  type %d isACK:%s", sent, text.c_str(),
           to.c_str(), type, isACK ? "true" : "false");
  if (sent != 0) {
    if (!isACK) m_pending.erase(id);
    ReportSendFailure(message, sent);
  }
  return 0;
}

int IMManager::sendTextMessage(const char* text, const char* receiver, int, int toAll) {
  AVScopePtr<AVCoreRoomMulti> room;
  room.Attach(util::AcquireAVCoreRoomMulti());
  if (!room) return AV_ERR_ROOM_NOT_EXIST;
  std::list<uint64_t> receivers{TinyIdOf(receiver)};
  const KYZ_AV_C2C_DATA_FLAG flag = toAll == 1 ? KYZ_AV_C2C_DATA_TO_ALL : KYZ_AV_C2C_DATA_TO_RECEIVERS;
  return room->SendC2CData(kPeerDataId, flag, receivers, text != nullptr ? text : "");
}

void IMManager::OnRecC2CMessage(KYZ_C2CDATA& data, Json::Value& message) {
  const uint64_t self = AVContextInfo::selfTinyId();
  if (data.u64SrcUin == self) {
    KYZ_LOGI("message is from myself");
    return;
  }
  bool forMe = data.flag == KYZ_AV_C2C_DATA_TO_ALL;
  if (data.flag == KYZ_AV_C2C_DATA_TO_RECEIVERS)
    for (uint64_t id : data.dstUins) forMe = forMe || id == self;
  if (!forMe) {
    KYZ_LOGI("message is not send to me");
    return;
  }
  handleTextMessage(message, std::to_string(static_cast<unsigned long long>(data.u64SrcUin)), data.u64Value5);
}

void IMManager::handleTextMessage(Json::Value& message, const std::string& sender, uint64_t serverTimeStamp) {
  if (!message.isObject()) {
    KYZ_LOGE("room-operator message is not a JSON object");
    return;
  }
  message["TimeStamp"] = Json::UInt64(serverTimeStamp);
  const std::string senderId = Text(message, "SenderID");
  if (senderId != sender) {
    KYZ_LOGE("sender check failed IMSender:%s  KYZSender:%s", senderId.c_str(), sender.c_str());
    return;
  }
  const std::string receiverId = Text(message, "ReceiverID");
  if (receiverId != m_selfId && receiverId != kReceiverAll) {
    KYZ_LOGE("sender receiver failed _ReceiverID %s ,_selfIdentifier %s", receiverId.c_str(),
             m_selfId.c_str());
    return;
  }
  const Json::Value& room = message["VoiceRoomID"];
  const uint32_t roomId = m_serverRoomId.load();
  if (!room.isUInt() || room.asUInt() != roomId) {
    KYZ_LOGE("room id check failed _VoiceRoomID:%u  _roomIDForServer:%u", room.isUInt() ? room.asUInt() : 0u,
             roomId);
    return;
  }
  const Json::Value& ack = message["isACK"];
  if (ack.isBool() && ack.asBool()) {
    // An acknowledgement shows the requester as sender, as the request did.
    message["SenderID"] = receiverId;
    message["ReceiverID"] = senderId;
  }
  IMManagerPollCallBack::GetInstance()->handleRoomOperator(message);
}

void IMManager::CheckTimeOutRookie() {
  const uint64_t now = Now();
  std::vector<Json::Value> expired;
  for (auto& entry : m_pending) {
    if (now <= entry.second.sendTime || now - entry.second.sendTime <= kRequestTimeOutMs) continue;
    Json::Value& message = entry.second.message;
    message["isACK"] = true;
    message["Result"] = kResultTimeOut;
    expired.push_back(message);
  }
  for (Json::Value& message : expired) IMManagerPollCallBack::GetInstance()->handleRoomOperator(message);
}

bool IMManager::CheckRookieStatus(const std::string& uuid) {
  auto it = m_pending.find(uuid);
  if (it == m_pending.end()) return false;
  KYZ_LOGI("message UUID :%s is available", uuid.c_str());
  m_pending.erase(it);
  return true;
}

}  // namespace av
}  // namespace nskyz
