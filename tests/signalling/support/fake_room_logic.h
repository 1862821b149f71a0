// A small room logic for the enter and quit handler tests: it walks a list of loopback server
// entries with real room network processors on a clock the test moves, passes the connection
// states of its current processor to the installed handler, records its state changes and carries
// the request and quit completions to the main thread. Callbacks that journal what reaches them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/enter/room_pb_request_handler.h"
#include "signalling/network/multi_room_network_impl.h"
#include "signalling/quit/room_quit_handler.h"
#include "signalling/roomstate/i_core_room_logic.h"
#include "signalling/support/room_clock.h"
#include "support/thread_test_support.h"

namespace sigtest {

// Journals "result 0 ret 0 room 1001 new 1 exsdk 5 type 1" (ret "none" without a reply).
class RequestRecorder : public IDWKRoomRequestCallback {
 public:
  void OnCallback(IDWKRoomRequestCallback* self, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                  uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) override;
  std::thread::id LastThread();
  kyztest::Journal journal;

 private:
  std::mutex m_mu;  // guards m_thread
  std::thread::id m_thread;
};

// Journals "result 0 reply 0x12 ret 0" or "result -2 reply none".
class QuitRecorder : public IDWKRoomQuitCallback {
 public:
  void OnCallback(IDWKRoomQuitCallback* self, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) override;
  std::thread::id LastThread();
  kyztest::Journal journal;

 private:
  std::mutex m_mu;  // guards m_thread
  std::thread::id m_thread;
};

AVScopePtr<RequestRecorder> NewRequestRecorder();
AVScopePtr<QuitRecorder> NewQuitRecorder();

class FakeRoomLogic : public ICoreRoomLogic {
 public:
  // Made with new; the creator holds the first reference. The room record runs on `clock`.
  explicit FakeRoomLogic(ManualClock& clock);

  // Appends 127.0.0.1:port to the server list.
  void AddServer(uint16_t port, bool tcp = true);
  // The room logic's side of an enter: state 1, the first processor (unless ConnectFirst made it),
  // a request handler linked to the room logic, given the processor and installed, then its
  // Request; the handler is removed again when that fails.
  bool Enter(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback, int scene, int roomType,
             long teamId = 0, int gameAudioMode = 0);
  // The room logic's side of a quit: a quit handler linked, given the current processor, installed,
  // then its Quit; removed again when that fails.
  bool Quit(QUIT_REASON reason, IDWKRoomQuitCallback* callback);
  // The first processor (state 1 set), connected, without a handler: for a quit in the room.
  bool ConnectFirst();

  // ICoreRoomLogic
  uint32_t GetRoomID() override;
  bool GetServerInfo(tagRoomSvrInfo* out) override;
  EDWKROOM_STATE GetRoomState() override;
  EDWKROOM_STATE SetRoomState(EDWKROOM_STATE state) override;
  void SetStateHandler(CRoomStateHandler* handler) override;
  bool CreateCsProcessor(bool afterTimeOut, IDWKCsProcessor** out) override;
  void Request_AsynCallback(AVObject* self, IDWKRoomRequestCallback* callback, EDWKCALLBACK_RESULT result,
                            tagCsCmdDataReply* reply, uint32_t roomId, bool newRoom, uint32_t exSdkRoomId,
                            int roomType) override;
  void Quit_AsynCallback(AVObject* self, IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                         tagCsCmdDataReply* reply) override;

  // A connection state of the processor made for entry `index`.
  void CsStateChanged(int index, EDWKCS_STATE oldState, EDWKCS_STATE newState);

  // The current processor and its entry index (-1 before the first).
  AVScopePtr<ICoreCsProcessor> Current();
  int ServerIndex();
  bool HasHandler();
  AVScopePtr<CRoomStateHandler> Handler();
  // Moves the clock once the current processor's task has finished the turn it is in.
  void Advance(uint64_t ms);
  // The thread of the last SetRoomState.
  std::thread::id LastStateThread();
  // Clears the proxy (handlers reach nothing from now on), drops the handler and every processor
  // and waits until each processor has ended and its task's thread is gone.
  void Shutdown();

  // "room 1>3", "handler none", "handler set", "processor 1 after-time-out 0", "cs 0 1>2".
  kyztest::Journal journal;
  ManualClock& clock;
  nskyz::av::CScopePtr<tagRoomInfo> room;

 protected:
  ~FakeRoomLogic() override = default;

 private:
  class ProcessorSink;

  // A new handler linked to the room logic, given the current processor and installed.
  template <class Handler>
  AVScopePtr<Handler> NewInstalledHandler();

  std::mutex m_mu;  // guards everything below
  std::vector<tagRoomSvrInfo> m_servers;
  int m_index = -1;
  AVScopePtr<ICoreCsProcessor> m_processor;
  AVScopePtr<CRoomStateHandler> m_handler;
  EDWKROOM_STATE m_state = EDWKROOM_NONE;
  std::thread::id m_stateThread;
  AVScopePtr<CRoomLogicProxy> m_proxy;
  std::vector<AVScopePtr<ProcessorSink>> m_sinks;  // one per processor made
  std::vector<nskyz::av::CXPTaskIO*> m_tasks;      // one reference each, joined by Shutdown
};

}  // namespace sigtest
