#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "config/host_manager.h"
#include "foundation/call/scope_call.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/ref_count.h"
#include "json_out.h"
#include "platform/audio/virtual_audio_device.h"
#include "platform/http/url_settings.h"
#include "room/app/av_multi_app_logic.h"
#include "room/app/enter_room_callback.h"
#include "session/holder/pyxo_engine_entries.h"
#include "session/audiologic/i_core_audio_logic.h"

namespace testclient {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(20);  // turns a hang into an error line
constexpr int kCustomRepeat = 10;                   // media packets that carry one custom text

TestClient* g_client = nullptr;  // main thread; read by the context hooks

// A function run once by a task or the main-thread queue.
class FunctionCall : public nskyz::av::CRefCountSafe {
 public:
  explicit FunctionCall(std::function<void()> f) : m_f(std::move(f)) {}
  uint32_t Run(nskyz::av::CRefCountSafe*) {
    m_f();
    return 0;
  }

 private:
  std::function<void()> m_f;
};

nskyz::av::CScopeCall MakeCall(std::function<void()> f) {
  auto* call = new FunctionCall(std::move(f));
  nskyz::av::CScopeCall scope(call, call, &FunctionCall::Run, nullptr);
  call->Release();
  return scope;
}

// Runs `f` on the task and waits for it; false when the task did not take it.
bool RunOnTask(nskyz::av::CXPTaskBase* task, std::function<void()> f) {
  std::mutex lock;
  std::condition_variable done;
  bool ran = false;
  if (nskyz::av::CXPTaskBase::PushTask(task, MakeCall([&] {
                                         f();
                                         std::lock_guard<std::mutex> hold(lock);
                                         ran = true;
                                         done.notify_all();
                                       })) == 0) {
    return false;
  }
  std::unique_lock<std::mutex> hold(lock);
  return done.wait_for(hold, kBound, [&] { return ran; });
}

void PushMain(std::function<void()> f) { nskyz::av::MainThreadHelp::GetInstance()->PushTask(MakeCall(std::move(f))); }

bool PollUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kBound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Error(const std::string& what) {
  Json::Value line(Json::objectValue);
  line["error"] = what;
  Emit(line);
}

Json::Value Call(const char* name) {
  Json::Value line(Json::objectValue);
  line["call"] = name;
  return line;
}

// The outcome of the application server's enter.
class AppAnswer : public nskyz::av::multi::app::EnterRoomCallback {
 public:
  void OnSuccess(int result, nskyz::av::tag_bi_buf* roomKey, nskyz::av::RoomServerInfo* servers,
                 unsigned int count) override {
    done = true;
    code = result;
    if (roomKey && roomKey->len) key.assign(reinterpret_cast<const char*>(roomKey->data), roomKey->len);
    if (servers) list.assign(servers, servers + count);
  }
  void OnError(int c, const std::string& text) override {
    done = true;
    failed = true;
    code = c;
    message = text;
  }
  bool done = false;  // main thread only
  bool failed = false;
  int code = 0;
  std::string message;
  std::string key;
  std::vector<nskyz::av::RoomServerInfo> list;
};

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

}  // namespace

// Writes every call as a line; the enter completion waits for the holder's initialisation, then the
// audio starts on the main thread.
class ClientDelegate : public nskyz::av::IAVCoreRoomMultiDelegate {
 public:
  explicit ClientDelegate(nskyz::av::PyxoSingletonHelper* holder) : m_holder(holder) {}

  void OnEnterRoomComplete(int result, const std::string& message) override {
    // The completion is written once the engine's initialisation queued before it has run.
    class Barrier : public nskyz::av::AVCallback {
     public:
      Barrier(int result, std::string message) : m_result(result), m_message(std::move(message)) {}
      void OnComplete(int, const std::string&) override {
        const int result = m_result;
        const std::string message = m_message;
        PushMain([result, message] {
          Json::Value line = Call("OnEnterRoomComplete");
          line["result"] = result;
          line["message"] = message;
          Emit(line);
          if (g_client) g_client->OnEntered(result);
        });
      }

     private:
      int m_result;
      std::string m_message;
    };
    auto* barrier = new Barrier(result, message);
    m_holder->OnCheckPyxoInitStatus(result, barrier);
    barrier->Release();
  }
  void OnExitRoomComplete() override {
    Emit(Call("OnExitRoomComplete"));
    if (g_client) g_client->OnExited();
  }
  void OnRoomDisconnect(int result, const std::string& message) override {
    Json::Value line = Call("OnRoomDisconnect");
    line["result"] = result;
    line["message"] = message;
    Emit(line);
  }
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override {
    Json::Value line = Call("OnEndpointsUpdateInfo");
    line["event"] = eventId;
    line["ids"] = Json::Value(Json::arrayValue);
    for (const std::string& id : ids) line["ids"].append(id);
    Emit(line);
  }
  void OnDeviceStateChangedEvent(int type, const std::string& id, bool on) override {
    Json::Value line = Call("OnDeviceStateChangedEvent");
    line["type"] = type;
    line["id"] = id;
    line["on"] = on;
    Emit(line);
  }
  void OnRoomEvent(int type, int subType, void* data) override {
    Json::Value line = Call("OnRoomEvent");
    line["type"] = type;
    line["sub"] = subType;
    if (data != nullptr) {
      if (type == 404 || type == 6000) line["data"] = static_cast<const char*>(data);
      if (type == 400 || type == 401 || type == 402) line["data"] = *static_cast<const int32_t*>(data);
      if (type == 450) {
        const auto* counts = static_cast<const uint32_t*>(data);
        for (int i = 0; i < 3; ++i) line["data"].append(counts[i]);
      }
    }
    Emit(line);
  }
  void OnDisableAudioIssue() override { Emit(Call("OnDisableAudioIssue")); }

 private:
  nskyz::av::PyxoSingletonHelper* m_holder;
};

TestClient::TestClient(ClientOptions options) : m_options(std::move(options)) {
  nskyz::av::MainThreadHelp::GetInstance()->Init();  // this thread is the main thread
  // Standard output carries the JSON lines only; the log goes to its file.
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_NONE);
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(m_options.tinyId);
  g_client = this;
  m_hooks.getState = [] { return 2; };
  m_hooks.getRoomState = []() -> int32_t { return g_client ? g_client->m_roomState.load() : 0; };
  m_hooks.getRoomMulti = []() -> nskyz::av::AVCoreRoomMulti* { return g_client ? g_client->m_room.get() : nullptr; };
  m_hooks.isRoomMultiInited = [] { return g_client && g_client->m_room && g_client->m_room->IsInited(); };
  m_hooks.getRoomLogicState = []() -> int32_t {
    if (!g_client || !g_client->m_session) return -1;
    CDWKRoomLogic* raw = nullptr;
    if (!g_client->m_session->GetRoomLogic(&raw)) return -1;
    AVScopePtr<CDWKRoomLogic> logic;
    logic.Attach(raw);
    return static_cast<int32_t>(logic->GetRoomState());
  };
  m_hooks.isStringOpenID = [] { return false; };
  nskyz::av::util::SetAVCoreContextHooks(&m_hooks);
  nskyz::av::SetAVRoomContextServices(this);
  m_worker = std::make_unique<nskyz::av::CXPTaskShared>(nskyz::av::XPTaskManager::kDefault);
  m_fanOut.Attach(new nskyz::testservice::FanOutSink());
}

TestClient::~TestClient() {
  if (!m_done) Shutdown();
  nskyz::av::SetAVRoomContextServices(nullptr);
  nskyz::av::util::SetAVCoreContextHooks(nullptr);
  g_client = nullptr;
}

uint32_t TestClient::Speaker() const {
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  return ids.size() > 1 ? ids[1] : 0;
}

bool TestClient::AskApplicationServer() {
  std::string root;
  if (!ReadFile(m_options.caFile, root)) {
    Error("cannot read the CA file " + m_options.caFile);
    return false;
  }
  // The client trusts the service's root, and the default region's hosts are its listener.
  const std::string host = "127.0.0.1:" + std::to_string(m_options.appPort);
  nskyz::platform::UrlSettings::SetTrustedRootsPem(root);
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  settings->SetValue("Host.Default.App", host);
  settings->SetValue("Host.Default.Retry", host);
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
  nskyz::av::HostManager::GetInstance()->setRegion("DEFAULT");
  nskyz::av::AVContextStartParam start;
  start.sdk_app_id = 1400;
  start.account_type = "0";
  start.app_id_at3rd = "1400";
  start.identifier = std::to_string(m_options.tinyId);
  start.open_id = std::to_string(m_options.tinyId);
  nskyz::av::AVContextInfoInternal::SetStartParam(start);

  nskyz::av::AVCoreRoomMulti::EnterParam param;
  param.relationId = m_options.room;
  param.authBits = ~uint64_t{0};
  param.authBuffer = "test-client";
  param.roomType = m_options.roomType;
  param.bussType = 7;
  param.relationType = 6;
  nskyz::av::AVRoomMultiInfo* rawInfo = nullptr;
  nskyz::av::AVRoomMultiInfo::CreateInstance(param, &rawInfo);
  m_info.Attach(rawInfo);
  nskyz::av::AVMultiAppLogic* rawLogic = nullptr;
  nskyz::av::AVMultiAppLogic::CreateInstance(m_info.get(), &rawLogic);
  AVScopePtr<nskyz::av::AVMultiAppLogic> logic;
  logic.Attach(rawLogic);
  AVScopePtr<AppAnswer> answer;
  answer.Attach(new AppAnswer());
  if (!logic->EnterRoom(answer.get())) {
    Error("the application-server enter was refused");
    return false;
  }
  if (!PollUntil([&] { return answer->done; })) {
    Error("no answer from the application server");
    return false;
  }
  if (answer->failed) {
    Error("application server: " + std::to_string(answer->code) + " " + answer->message);
    return false;
  }
  std::vector<nskyz::av::RoomServerInfo> servers;
  for (const nskyz::av::RoomServerInfo& s : answer->list)
    if ((s.isTcp != 0) == m_options.tcp) servers.push_back(s);
  Json::Value line(Json::objectValue);
  line["app_answer"] = answer->code;
  line["servers"] = static_cast<Json::UInt>(servers.size());
  Emit(line);
  if (servers.empty()) {
    Error("the application server named no room server of this transport");
    return false;
  }
  m_info->SetServerInfoList(servers.data(), static_cast<uint32_t>(servers.size()));
  nskyz::av::tag_bi_buf key(reinterpret_cast<const uint8_t*>(answer->key.data()),
                            static_cast<uint32_t>(answer->key.size()));
  m_info->SetRoomKey(&key);
  return true;
}

bool TestClient::MakeRoom() {
  // The engine as the context starts it for a room: speaker off until the audio logic turns it on.
  vad::SetClockMode(vad::ClockMode::kRealTime);
  if (!m_options.outputWav.empty() && !vad::SetOutputWavFile(Speaker(), m_options.outputWav.c_str())) {
    Error("cannot write " + m_options.outputWav);
    return false;
  }
  Json::Value line(Json::objectValue);
  line["render_start"] = true;
  Emit(line);
  m_holder = new nskyz::av::PyxoSingletonHelper(nskyz::av::RealPyxoEngineEntries());
  m_holder->setSpeakerState(false);
  m_holder->AsynInitPyxo();
  m_delegate.Attach(new ClientDelegate(m_holder));
  return RunOnTask(m_worker->GetTask(), [&] {
    m_session.Attach(new nskyz::testservice::HolderSession(m_holder));
    m_session->Create(m_fanOut.get());
    nskyz::av::AVCoreRoomMulti* made = nullptr;
    nskyz::av::AVCoreRoomMulti::CreateInstance(m_info.get(), nullptr, m_session.get(), m_delegate.get(), &made);
    m_room.Attach(static_cast<nskyz::av::AVRoomMultiImpl*>(made));
  });
}

bool TestClient::Start() {
  if (!AskApplicationServer() || !MakeRoom()) return false;
  m_roomState = 1;
  m_room->EnterRoom();
  return true;
}

void TestClient::OnEntered(int result) {
  if (result != 0) return;
  m_roomState = 2;
  StartAudio();
}

void TestClient::StartAudio() {
  ICoreAudioLogic* logic = nullptr;
  if (!m_session || !m_session->GetCoreAudioLogic(&logic)) return Error("no audio logic");
  logic->InitAudEngine();
  logic->EnableAudioCapture(true);
  logic->EnableAudioPlay(true);
  logic->EnableAudioRecv(true);
  logic->EnableAudioSend(true);
  logic->StartEngine();
  logic->Release();
  Emit(Call("AudioStarted"));
}

bool TestClient::SetSending(bool on) {
  ICoreAudioLogic* logic = nullptr;
  if (!m_session || !m_session->GetCoreAudioLogic(&logic)) return false;
  logic->EnableAudioSend(on);
  logic->Release();
  return true;
}

void TestClient::Talk() {
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  if (ids.empty() || !vad::SetInputWavFile(ids[0], m_options.inputWav.c_str(), false))
    return Error("cannot read " + m_options.inputWav);
  Json::Value line(Json::objectValue);
  line["talk_start"] = true;
  Emit(line);
}

void TestClient::OnExited() {
  m_roomState = 0;
  m_exiting = true;
}

void TestClient::Poll() {
  nskyz::av::MainThreadHelp::GetInstance()->Poll();
  if (m_exiting && !m_done) {
    m_exiting = false;
    Shutdown();
    m_done = true;
  }
}

bool TestClient::Command(const std::string& text) {
  std::istringstream in(text);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (verb.empty()) return true;
  if (!m_room) {
    Error("no room for \"" + verb + "\"");
    return false;
  }
  Json::Value line(Json::objectValue);
  line["command"] = verb;
  if (verb == "talk") {
    Talk();
    return true;
  }
  if (verb == "mute" || verb == "unmute") {
    line["result"] = SetSending(verb == "unmute") ? 0 : 1;
  } else if (verb == "custom") {
    line["result"] = m_room->SendCustomData(rest.data(), static_cast<int>(rest.size()), kCustomRepeat);
  } else if (verb == "custom-stop") {
    line["result"] = m_room->StopSendCustomData();
  } else if (verb == "exit") {
    line["result"] = m_room->ExitRoom(0);
  } else {
    Error("unknown command \"" + verb + "\"");
    return false;
  }
  Emit(line);
  return true;
}

void TestClient::Shutdown() {
  if (m_room) {
    m_room->Destroy();
    m_room.reset();
  }
  if (m_session) {
    m_session->CloseAV();
    AVWeakPtr<CDWKSession> weak = m_session->GetWeakPtr<CDWKSession>();
    m_session.reset();
    // The last reference may ride in a call still queued for the main thread or the worker task.
    PollUntil([&] {
      RunOnTask(m_worker->GetTask(), [] {});
      AVScopePtr<CDWKSession> alive;
      return !weak.GetScopePtr(alive);
    });
  }
  if (m_worker) {
    RunOnTask(m_worker->GetTask(), [] {});
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    m_worker.reset();
  }
  if (m_holder) {
    // Whatever the holder's task still holds runs before the holder (and the engine) goes.
    class Drained : public nskyz::av::AVCallback {
     public:
      void OnComplete(int, const std::string&) override {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        changed.notify_all();
      }
      std::mutex lock;
      std::condition_variable changed;
      bool done = false;
    };
    auto* drained = new Drained();
    m_holder->OnCheckPyxoInitStatus(0, drained);
    {
      std::unique_lock<std::mutex> hold(drained->lock);
      drained->changed.wait_for(hold, kBound, [&] { return drained->done; });
    }
    drained->Release();
    m_holder->Release();
    m_holder = nullptr;
    m_delegate.reset();
  }
  // The device's clock thread ends with the manual mode; the speaker's file is complete after it.
  vad::SetClockMode(vad::ClockMode::kManual);
  if (!m_options.outputWav.empty()) vad::CloseOutputFile(Speaker());
  Json::Value line(Json::objectValue);
  line["closed"] = true;
  Emit(line);
}

}  // namespace testclient
