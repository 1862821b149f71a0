// av_room_operator_manager.h: IMManager, the room-operator messages by which one member switches
// another member's audio devices and streams, asks for their microphone or speaker state, or forbids
// them to operate their own audio. It builds and sends the short JSON messages as peer data, keeps
// the requests awaiting an acknowledgement, filters what other members send and reports requests
// left unanswered for 4 s. The messages come from other clients: every field is checked for its
// type before it is read. A member acts on another member's request only while the host allows it
// (SetAllowRemoteOperation, off by default); otherwise the request reaches the host as event 6000
// and is answered with AV_ERR_REQUEST_FAIL, nothing applied.
// Threads: one process-wide instance. Sending, receiving and the group entry on the host's main
// thread (AV_ERR_NOT_ON_MAIN_THREAD elsewhere), where the pending requests live; its time-out timer fires on
// the worker task "sdk_task_default" and only queues the check to the main thread. The permission and the
// clock may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/json.h>

#include "foundation/obj/av_object.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/tick_source.h"
#include "foundation/timer/xp_timer.h"
#include "signalling/records/kyz_c2c_data.h"

namespace nskyz {
namespace av {

// One request awaiting its acknowledgement.
struct TaskInfo {
  Json::Value message;
  uint64_t sendTime = 0;  // ms
};

class IMManager : public CXPTimer, public AVObject {
 public:
  // "OperateType" values.
  enum : int {
    kEnableAudioCaptureDevice = 0,
    kEnableAudioPlayDevice = 1,
    kEnableAudioSend = 2,
    kEnableAudioRecv = 3,
    kEnableMic = 4,
    kEnableSpeaker = 5,
    kGetMicState = 6,
    kGetSpeakerState = 7,
    kForbidUserOperation = 8,
    kOperateTypes = 9,
  };
  static constexpr const char* kReceiverAll = "ALL";
  static constexpr uint32_t kTimeOutTimerId = 1;
  static constexpr uint32_t kTimeOutCheckMs = 1000;
  static constexpr uint64_t kRequestTimeOutMs = 4000;
  static constexpr int kUUIDBufferBytes = 512;
  // "Result" of a request that got no answer in time, and of one the host does not allow.
  static constexpr int kResultTimeOut = 1005;
  static constexpr int kResultRefused = 10005;
  // The peer-data id of the room-operator messages.
  static constexpr int kPeerDataId = 1;

  static IMManager* GetInstance();

  // Sends a request (isACK false; a new "UUID") or an acknowledgement (the request's `uuid`). 0 after
  // a send attempt (a failed send reaches the host as event 6000 with the send's result),
  // AV_ERR_NOT_ON_MAIN_THREAD off the main thread, AV_ERR_UNKNOWN when no request id could be made.
  int sendRoomOperatorBOOL(int type, const char* receiver, bool value, const std::string& uuid, bool isACK,
                           int result);
  // The room's SendC2CData with peer-data id 1, to everybody when `toAll` is 1.
  int sendTextMessage(const char* text, const char* receiver, int unused, int toAll);
  // A received message (the room object hands it over on the main thread).
  void OnRecC2CMessage(KYZ_C2CDATA& data, Json::Value& message);

  // Forgets the previous room's requests and stamps, takes the own id and starts the time-out timer;
  // AV_ERR_NOT_ON_MAIN_THREAD off the main thread.
  int EnterGroup(const std::string& roomId);
  void QuiteGroup();
  void SetServerRoomID(uint32_t id);
  uint32_t GetServerRoomID() const { return m_serverRoomId.load(); }

  // Whether other members' requests act on the local audio: the host's advanced parameter, which the
  // core context hands over; false by default.
  void SetAllowRemoteOperation(bool allow) { m_allowRemote.store(allow); }
  bool IsRemoteOperationAllowed() const { return m_allowRemote.load(); }
  // The clock of the send times; empty, the wall clock in ms.
  void SetTickSource(TickSource clock);

  // Main thread: hands every request pending for more than 4 s back as an acknowledgement with
  // "Result" AV_ERR_TIMEOUT.
  void CheckTimeOutRookie();
  // Main thread: true (and no longer pending) when `uuid` was pending.
  bool CheckRookieStatus(const std::string& uuid);
  size_t PendingCount() const { return m_pending.size(); }

  void OnTimer(unsigned int id) override;

 protected:
  IMManager();
  ~IMManager() override;

 private:
  uint64_t Now() const;
  // The receive checks after the sender and receiver filter.
  void handleTextMessage(Json::Value& message, const std::string& sender, uint64_t serverTimeStamp);

  std::string m_selfId;  // main thread
  std::atomic<uint32_t> m_serverRoomId{0};
  std::map<std::string, TaskInfo> m_pending;  // main thread
  std::atomic<bool> m_allowRemote{false};
  std::atomic<TickSource::Fn> m_clockFn{nullptr};
  std::atomic<void*> m_clockContext{nullptr};
  // The worker task the timer runs on, held while the group is entered (main thread).
  std::unique_ptr<CXPTaskShared> m_task;
};

}  // namespace av
}  // namespace nskyz
