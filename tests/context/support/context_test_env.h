// context_test_env.h: what the core context's tests share: a private log folder (the caches) and
// documents folder (the XML level files), the loopback application server with its role-configuration
// route on the hosts the default region points at, completion and room-delegate recorders that note
// where each call ran, and the helpers that drain the main thread and the worker task.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/adapter/av_callback.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/app_server.h"

namespace ctxtest {

using kyz_test::FlushWorker;
using kyz_test::InPoll;
using kyz_test::OnMainThread;
using kyz_test::OnWorkerTask;
using kyz_test::PollMarked;
using kyz_test::SettleMainAndWorker;

class RecordingCompletion : public nskyz::av::AVCallback {
 public:
  struct Item {
    int result = 0;
    std::string message;
    bool onMain = false;
    bool inPoll = false;
  };
  void OnComplete(int result, const std::string& message) override;
  size_t Count();
  Item At(size_t i);

 private:
  std::mutex m_mu;  // guards m_items
  std::vector<Item> m_items;
};

// Each room callback as a line ("enter 0 ", "exit", "event 406 6", ...) with where it ran.
class RecordingDelegate : public nskyz::av::IAVCoreRoomMultiDelegate {
 public:
  // Its events are recorded with the message's fields: "event 6000 <sub> <UUID> <SenderID>
  // <ReceiverID> <OperateValue> <Result> <isACK>".
  static constexpr int kRoomOperatorEvent = 6000;
  struct Call {
    std::string what;
    bool onMain = false;
    bool inPoll = false;
  };
  void OnEnterRoomComplete(int result, const std::string& message) override;
  void OnExitRoomComplete() override;
  void OnRoomDisconnect(int result, const std::string& message) override;
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override;
  void OnDeviceStateChangedEvent(int type, const std::string& id, bool on) override;
  void OnRoomEvent(int type, int subType, void* data) override;
  void OnDisableAudioIssue() override;
  size_t Count();
  std::vector<Call> Calls();
  std::vector<std::string> Lines();

 private:
  void Add(const std::string& what);
  std::mutex m_mu;  // guards m_calls
  std::vector<Call> m_calls;
};

// The environment of one test: log and documents folders, and the loopback application server
// answering the role-configuration download with a sample document.
class ContextTestEnv {
 public:
  ContextTestEnv();
  ~ContextTestEnv();
  ContextTestEnv(const ContextTestEnv&) = delete;
  ContextTestEnv& operator=(const ContextTestEnv&) = delete;

  nskyz::testservice::AppServer& Server() { return m_server; }
  size_t RequestsTo(const std::string& pathPrefix);
  // Requests of the application server's SSO service of that name.
  size_t ServiceRequests(const std::string& service);
  std::vector<std::string> Messages();
  int CountContaining(const std::string& text);
  // Lines written by a function whose name contains `function` with a message containing `text`.
  int CountLocated(const std::string& function, const std::string& text);

 private:
  kyz_test::LogFileCapture m_log{"context"};
  kyz_test::ScopedDocumentsDir m_docs{m_log.Root() + "/docs"};
  nskyz::testservice::AppServer m_server;
};

}  // namespace ctxtest
