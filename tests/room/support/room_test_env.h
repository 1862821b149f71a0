// room_test_env.h: what the room client's tests share: the log captured in plain text, a stand-in
// for the core context behind the foundation's hooks, a string-mode open-id manager, a recorder of
// usage reports, a recording enter-room callback, a request channel the test answers by hand, and
// the worker task's clock moved by hand with the main-thread queue drained after it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/task/xp_task_base.h"
#include "room/app/av_multi_app_network.h"
#include "room/app/enter_room_callback.h"
#include "room/av_core_audio_ctrl.h"
#include "room/av_core_room_multi.h"
#include "room/info/av_room_multi_info.h"
#include "support/log_file_capture.h"
#include "transport/reporthook/av_report_hook.h"

namespace roomtest {

// Every log line written while it exists, in plain text, from a private folder.
class LogCapture {
 public:
  LogCapture() = default;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages (without the line prefix) since construction or the last Mark.
  std::vector<std::string> Messages() const;
  int Count(const std::string& text) const;
  bool Has(const std::string& text) const { return Count(text) > 0; }
  // The level letter of the first message that contains `text` ('?' when there is none).
  char LevelOf(const std::string& text) const;
  void Mark() { m_log.Mark(); }

 private:
  kyz_test::LogFileCapture m_log{"room"};
};

// What the stand-in context answers through the hooks; objects are the test's, referenced per call.
struct ContextScript {
  int32_t state = 2;
  nskyz::av::AVCoreRoomMulti* room = nullptr;
  nskyz::av::AVCoreAudioCtrl* audio = nullptr;
  nskyz::av::AVRoomMultiInfo* info = nullptr;
  bool stringOpenId = false;
};

// Installs the hooks over a fresh script for its life, and removes them afterwards.
class ContextHooks {
 public:
  ContextHooks();
  ~ContextHooks();
  ContextHooks(const ContextHooks&) = delete;
  ContextHooks& operator=(const ContextHooks&) = delete;
  ContextScript& Script();
};

// String-open-id mode: open ids of the table (and those learnt) map to their tiny ids; unknown open
// ids get fresh tiny ids from 900000 on. Records the updates the job makes.
class StringOpenIDManager : public nskyz::av::IOpenIDManager {
 public:
  explicit StringOpenIDManager(const std::map<std::string, unsigned long long>& pairs = {});
  ~StringOpenIDManager() override;  // uninstalls itself when installed

  void Install();
  unsigned long long GetTinyID(const std::string& openId) override;
  std::string GetStringTinyID(const std::string& openId) override;
  std::string GetOpenID(unsigned long long tinyId) override;
  std::string GetOpenID(const std::string& tinyIdText) override;
  void UpdateTinyID(unsigned long long tinyId, const std::string& openId) override;
  void UpdateRoomKey(const char* key) override;

  std::vector<std::pair<unsigned long long, std::string>> TinyUpdates();
  std::vector<std::string> RoomKeys();

 private:
  std::mutex m_mu;  // guards the fields below
  std::map<std::string, unsigned long long> m_toTiny;
  std::map<unsigned long long, std::string> m_toOpen;
  unsigned long long m_next = 900000;
  std::vector<std::pair<unsigned long long, std::string>> m_tinyUpdates;
  std::vector<std::string> m_roomKeys;
  bool m_installed = false;
};

// Usage reports and nodes, installed once for the process.
class ReportRecorder : public nskyz::av::IAVReportHook {
 public:
  struct Usage {
    std::string name;
    bool success;
  };
  void SetNodeInternal(int type, int path, int node, int64_t value) override;
  void Mark01Begin() override {}
  void Mark01End() override {}
  void SetPublicIp(const std::string&) override {}
  std::string GetPublicIp() override { return std::string(); }
  void UpdateFuncReport(const std::string& name, bool success) override;
  std::vector<Usage> Usages();
  std::vector<int> Nodes();
  void Clear();

 private:
  std::mutex m_mu;  // guards the fields below
  std::vector<Usage> m_usages;
  std::vector<int> m_nodes;
};
ReportRecorder& Reports();

// One completion of a series, and whether it came inside a Poll of the helpers below.
struct EnterOutcome {
  bool success = false;
  int code = 0;
  std::string text;
  std::string key;
  std::vector<nskyz::av::RoomServerInfo> servers;
  bool inPoll = false;
};

class RecordingEnterCallback : public nskyz::av::multi::app::EnterRoomCallback {
 public:
  void OnSuccess(int result, nskyz::av::tag_bi_buf* roomKey, nskyz::av::RoomServerInfo* servers,
                 unsigned int count) override;
  void OnError(int code, const std::string& errorInfo) override;
  std::vector<EnterOutcome> outcomes;  // main thread only
};

// A request channel that keeps each send: the encoded body, the try index, and the callback through
// which the test answers. `onSend` runs inside the send.
class FakeNetwork : public nskyz::av::multi::app::Network {
 public:
  struct Send {
    std::string body;
    unsigned int tryIndex = 0;
    bool forceRawHttp = false;
    AVScopePtr<nskyz::av::MultiVideoCsCmdCallback> callback;
  };
  void AppCsCmdRequest(nskyz::av::multi::app::CsCmdRequest* request, nskyz::av::CBICmdCodec* codec,
                       nskyz::av::MultiVideoCsCmdCallback* callback, unsigned int tryIndex,
                       bool forceRawHttp) override;
  void InfoCsCmdRequest(nskyz::av::multi::app::CsCmdRequest*, nskyz::av::CBICmdCodec*,
                        nskyz::av::MultiVideoCsCmdCallback*) override {}
  std::vector<Send> sends;
  std::function<void(Send&)> onSend;
};

// The reply bytes of a 0x02 answer packet.
std::string AnswerPacket(const std::string& roomKey, const std::vector<std::string>& dottedServers,
                         uint32_t hashType = 4, uint32_t result = 0, const std::string& message = "");
void Answer(FakeNetwork::Send& send, const std::string& packet);
void AnswerError(FakeNetwork::Send& send, int code, const std::string& text);

// Sets up the process for these tests: the test thread is the main thread and the shared tasks run on
// the hand-moved clock. Call first in every test.
void InitProcess();
nskyz::av::CXPTaskBase* WorkerTask();
// Lets the worker task run what is queued and due, then drains the main-thread queue (twice, for
// what the first drain queued), and passes once more to the worker task and back for what those
// drains handed to it.
void Settle();
// Settles, moves the worker task's clock, and settles again.
void Advance(uint64_t ms);
// Moves the worker task's clock and lets the task fire what fell due; the main-thread queue keeps
// what the firings queued.
void AdvanceWorkerOnly(uint64_t ms);
// Polls until pred holds; false after a generous bound.
bool PollUntil(const std::function<bool()>& pred);
bool InPoll();

// A room information record made from the usual enter parameters with this relation id.
AVScopePtr<nskyz::av::AVRoomMultiInfo> MakeRoomInfo(const std::string& relationId,
                                                    const std::string& authBuffer = "");

}  // namespace roomtest
