#include "test_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "config/host_manager.h"
#include "foundation/context/user_config_manager.h"
#include "json/json_reader.h"
#include "json_out.h"
#include "platform/audio/virtual_audio_device.h"
#include "platform/http/url_settings.h"
#include "session/holder/pyxo_singleton_helper.h"

namespace testclient {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(20);  // turns a hang into an error line
constexpr int kCustomRepeat = 10;                  // media packets that carry one custom text
constexpr const char kAppId[] = "1400";
constexpr const char kAuth[] = "test-client";

void Error(const std::string& what) {
  Json::Value line(Json::objectValue);
  line["error"] = what;
  Emit(line);
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// The "result" of event 1, 2, 3 and 13; -1 when the text holds none.
int ResultOf(const Json::Value& data) {
  return data.isObject() && data["result"].isInt() ? data["result"].asInt() : -1;
}

// Waits until the engine's task has run what it held when called, so nothing of the engine still
// runs when the device's file is closed and the process ends.
void DrainEngine() {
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
  nskyz::av::PyxoSingletonHelper::GetInstance()->OnCheckPyxoInitStatus(0, drained);
  {
    std::unique_lock<std::mutex> hold(drained->lock);
    if (!drained->changed.wait_for(hold, kBound, [&] { return drained->done; }))
      Error("the engine's task did not drain");
  }
  drained->Release();
}

}  // namespace

TestClient::TestClient(ClientOptions options) : m_options(std::move(options)) {}

TestClient::~TestClient() {
  if (!m_done && m_context) Shutdown();
}

uint64_t TestClient::Rendered() const {
  vad::DeviceInfo info;
  return vad::GetDeviceInfo(Speaker(), &info) ? info.framesRendered : 0;
}

uint32_t TestClient::Speaker() const {
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  return ids.size() > 1 ? ids[1] : 0;
}

bool TestClient::PointAtService() {
  std::string root;
  if (!ReadFile(m_options.caFile, root)) {
    Error("cannot read the CA file " + m_options.caFile);
    return false;
  }
  // The machine trusts the service's root, and the default region's hosts are its listener.
  const std::string host = "127.0.0.1:" + std::to_string(m_options.appPort);
  nskyz::platform::UrlSettings::SetTrustedRootsPem(root);
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  settings->SetValue("Host.Default.App", host);
  settings->SetValue("Host.Default.Retry", host);
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
  return true;
}

bool TestClient::Start() {
  if (!PointAtService()) return false;
  // The device as the host's machine has it: on its real-time clock, the speaker into the file.
  vad::SetClockMode(vad::ClockMode::kRealTime);
  if (!m_options.outputWav.empty() && !vad::SetOutputWavFile(Speaker(), m_options.outputWav.c_str())) {
    Error("cannot write " + m_options.outputWav);
    return false;
  }
  Json::Value line(Json::objectValue);
  line["render_start"] = true;
  line["rendered"] = static_cast<Json::UInt64>(Rendered());
  Emit(line);

  m_context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
  // Standard output carries the JSON lines only; the log goes to its file.
  m_context->SetLogLevel(IZKW_LOG_LEVEL_INFO, IZKW_LOG_LEVEL_NONE);
  // Each host's log in a folder of its own below the working folder.
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) {
    const std::string logDir = std::string(cwd) + "/log_" + std::to_string(m_options.tinyId);
    mkdir(logDir.c_str(), 0700);  // logs name users: the owner's alone, as the library makes its own
    m_context->SetLogPath(logDir.c_str());
  }
  m_context->SetZKWDelegate(this);
  m_context->SetRegion("DEFAULT");
  const std::string openId = std::to_string(m_options.tinyId);
  const int init = m_context->Init(kAppId, openId.c_str());
  const int allow =
      m_context->SetAdvanceParams("AllowRoomOperatorRequests", m_options.allowRemote ? "1" : "0");
  // An enter while the context still starts waits for the start.
  const int enter = m_context->EnterRoom(m_options.room.c_str(), m_options.roomType, kAuth,
                                         static_cast<int>(sizeof kAuth - 1));
  line = Json::Value(Json::objectValue);
  line["init"] = init;
  line["allow_remote"] = allow;
  line["enter"] = enter;
  Emit(line);
  if (init != 0 || enter != 0) {
    Error("the context did not take the start or the enter");
    return false;
  }
  return true;
}

void TestClient::DeliverEvent(int eventId, const char* json) {
  Json::Value line(Json::objectValue);
  line["event"] = eventId;
  const std::string text = json ? json : "";
  Json::Value data;
  if (nskyz::av::ReadJsonObject(text, &data))
    line["data"] = data;
  else
    line["text"] = text;
  Emit(line);
  if (eventId == IZKW_EVENTID_ENTER_ROOM) {
    const int result = ResultOf(data);
    if (result == 0) {
      m_entered = true;
    } else {
      // Nothing follows a failed enter: the process ends with its code.
      m_enterFailure = result;
      m_roomGone = true;
    }
  }
  if (eventId == IZKW_EVENTID_EXIT_ROOM || eventId == IZKW_EVENTID_ROOM_DISCONNECT) m_roomGone = true;
}

void TestClient::StartAudio() {
  IZKWAudioCtrl* audio = m_context->GetAudioCtrl();
  Json::Value line(Json::objectValue);
  line["audio_started"] = true;
  line["mic"] = audio ? audio->EnableMic(true) : -1;
  line["speaker"] = audio ? audio->EnableSpeaker(true) : -1;
  Emit(line);
}

void TestClient::Talk() {
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  if (ids.empty() || !vad::SetInputWavFile(ids[0], m_options.inputWav.c_str(), false))
    return Error("cannot read " + m_options.inputWav);
  Json::Value line(Json::objectValue);
  line["talk_start"] = true;
  line["rendered"] = static_cast<Json::UInt64>(Rendered());
  Emit(line);
}

void TestClient::Poll() {
  if (m_done) return;
  m_context->Poll();
  // Acted on after the poll, not inside the event that asked for it.
  if (m_entered) {
    m_entered = false;
    StartAudio();
  }
  if (m_roomGone) Shutdown();
}

int TestClient::Operate(int type, const char* receiver, bool value) {
  IZKWRoomManager* manager = m_context->GetRoomManager();
  if (!manager) return -1;
  switch (type) {
    case 0:
      return manager->EnableAudioCaptureDevice(value, receiver);
    case 1:
      return manager->EnableAudioPlayDevice(value, receiver);
    case 2:
      return manager->EnableAudioSend(value, receiver);
    case 3:
      return manager->EnableAudioRecv(value, receiver);
    case 4:
      return manager->EnableMic(value, receiver);
    case 5:
      return manager->EnableSpeaker(value, receiver);
    case 6:
      return manager->GetMicState(receiver);
    case 7:
      return manager->GetSpeakerState(receiver);
    case 8:
      return manager->ForbidUserOperation(value, receiver);
    default:
      return -1;
  }
}

bool TestClient::Command(const std::string& text) {
  std::istringstream in(text);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (verb.empty()) return true;
  if (!m_context || m_done) {
    Error("no room for \"" + verb + "\"");
    return false;
  }
  IZKWRoom* room = m_context->GetRoom();
  IZKWAudioCtrl* audio = m_context->GetAudioCtrl();
  if (!room || !audio) {
    Error("the context hands out no room or audio object");
    return false;
  }
  Json::Value line(Json::objectValue);
  line["command"] = verb;
  if (verb == "talk") {
    Talk();
    return true;
  }
  if (verb == "mark") {
    line["rendered"] = static_cast<Json::UInt64>(Rendered());
    Emit(line);
    return true;
  }
  if (verb == "mute" || verb == "unmute") {
    line["result"] = audio->EnableAudioSend(verb == "unmute");
  } else if (verb == "custom") {
    line["result"] = room->SendCustomData(rest.data(), static_cast<int>(rest.size()), kCustomRepeat);
  } else if (verb == "custom-stop") {
    line["result"] = room->StopSendCustomData();
  } else if (verb == "switch") {
    line["result"] = room->SwitchRoom(rest.c_str(), kAuth, static_cast<int>(sizeof kAuth - 1));
  } else if (verb == "chorus-start") {
    line["result"] = room->StartChorusWithOpenID(rest.c_str());
  } else if (verb == "chorus-stop") {
    line["result"] = room->StopChorus();
  } else if (verb == "chorus-accept") {
    line["result"] = room->StartChorusVocalAccompaniment(rest.c_str());
  } else if (verb == "chorus-leave") {
    line["result"] = room->StopChorusVocalAccompaniment();
  } else if (verb == "blacklist-add") {
    line["result"] = audio->AddAudioBlackList(rest.c_str());
  } else if (verb == "blacklist-remove") {
    line["result"] = audio->RemoveAudioBlackList(rest.c_str());
  } else if (verb == "operate") {
    // operate <type> <receiver open id or ALL> <0|1>
    std::istringstream args(rest);
    int type = -1;
    std::string receiver;
    int value = 0;
    if (!(args >> type >> receiver >> value) || type < 0 || type > 8) {
      Error("usage: operate <type 0-8> <receiver> <0|1>");
      return false;
    }
    line["result"] = Operate(type, receiver.c_str(), value != 0);
  } else if (verb == "exit") {
    line["result"] = m_context->ExitRoom();
  } else {
    Error("unknown command \"" + verb + "\"");
    return false;
  }
  Emit(line);
  return true;
}

void TestClient::Shutdown() {
  m_roomGone = false;
  m_done = true;
  m_context->Uninit();
  // What the stop left for the main thread runs before the engine is drained.
  const auto deadline = Clock::now() + kBound;
  while (m_context->Poll() != 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m_context->SetZKWDelegate(nullptr);
  DrainEngine();
  m_context->Poll();
  // The device's clock thread ends with the manual mode; the speaker's file is complete after it.
  vad::SetClockMode(vad::ClockMode::kManual);
  if (!m_options.outputWav.empty()) vad::CloseOutputFile(Speaker());
  Json::Value line(Json::objectValue);
  line["closed"] = true;
  Emit(line);
}

}  // namespace testclient
