// test_client.h: TestClient, one host of the room object in a process of its own, as the core
// context drives it: it asks the application server for the room (HTTPS, the room servers of the
// chosen transport and the key), initialises the process's engine through its own holder (the
// virtual device on its real-time clock, the speaker rendering into a WAV file), makes the session
// and the room object on its worker task, enters on the main thread, holds the enter completion
// behind the holder's initialisation, then starts the audio. Every delegate call and room event is
// written as a JSON line (json_out.h).
// Threads: the main thread (the process's first) runs Start, Poll and the commands; the delegate is
// called on the main thread, event 500 from the worker task.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/adapter/av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/singleton/xp_task_manager.h"
#include "room/info/av_room_multi_info.h"
#include "room/multi/av_room_context_services.h"
#include "room/multi/av_room_multi_impl.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "tools/testservice/host/fan_out_sink.h"
#include "tools/testservice/host/holder_session.h"

namespace testclient {

struct ClientOptions {
  uint64_t tinyId = 0;
  std::string room;       // the relation id asked of the application server
  uint16_t appPort = 0;   // the loopback application server on 127.0.0.1
  std::string caFile;     // its certificate authority's root (PEM)
  bool tcp = true;        // the room servers of this transport only
  std::string inputWav;   // captured by the microphone on "talk"
  std::string outputWav;  // what the speaker renders, from the start
  int roomType = 1;
};

class ClientDelegate;

class TestClient : public nskyz::av::IAVRoomContextServices {
 public:
  explicit TestClient(ClientOptions options);
  ~TestClient() override;
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // The application server's answer, the engine and the enter; false (with an "error" line) when
  // the room could not be asked for. The enter's outcome comes as a delegate line.
  bool Start();
  // One command line; false for an unknown or malformed command (an "error" line says why).
  bool Command(const std::string& line);
  // True once the exit completed and the room is gone.
  bool Done() const { return m_done; }
  // Runs the main-thread queue once.
  void Poll();
  // Called by the delegate on the main thread.
  void OnEntered(int result);
  void OnExited();

  // ---- IAVRoomContextServices ----
  void AddSessionSink(IDWKSessionSink* sink) override { m_fanOut->Add(sink); }
  void RemoveSessionSink(IDWKSessionSink* sink) override { m_fanOut->Remove(sink); }
  int GetRoomState() override { return m_roomState; }
  void SetRoomState(int state) override { m_roomState = state; }
  int GetCodecTypeFromRoomType(int) override { return 4100; }
  std::map<std::string, int> GetRoleInfoByRoomType(int) override { return {}; }
  std::string GetRoleNameByRoomType(int) override { return "user"; }
  void FillAVAbility(int) override {}
  bool RequestOpenID(const std::vector<uint64_t>&, nskyz::av::IOpenIDCallback*, void*, uint32_t&) override {
    return false;
  }
  void RemoveOpenIDUsers(const std::vector<uint64_t>&) override {}
  void ClearOpenIDs() override {}
  bool ReadQualityStatistics(nskyz::av::StatisticsParam&) override { return false; }

 private:
  bool AskApplicationServer();
  bool MakeRoom();
  void StartAudio();
  void Talk();
  bool SetSending(bool on);
  void Shutdown();
  uint32_t Speaker() const;

  ClientOptions m_options;
  std::atomic<int> m_roomState{0};
  bool m_done = false;
  bool m_exiting = false;
  nskyz::av::AVCoreContextHooks m_hooks;
  nskyz::av::PyxoSingletonHelper* m_holder = nullptr;
  std::unique_ptr<nskyz::av::CXPTaskShared> m_worker;
  AVScopePtr<nskyz::testservice::HolderSession> m_session;
  AVScopePtr<nskyz::testservice::FanOutSink> m_fanOut;
  AVScopePtr<ClientDelegate> m_delegate;
  AVScopePtr<nskyz::av::AVRoomMultiInfo> m_info;
  AVScopePtr<nskyz::av::AVRoomMultiImpl> m_room;
};

}  // namespace testclient
