// ids_test_support.h: what the open-id and configuration-extension tests share: the loopback
// application server the client is pointed at, the log captured at every level, a mode source the
// test switches, look-up callbacks that record what they get, and the settling of the main thread
// and the worker task at the end of a test.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/adapter/av_callback.h"
#include "ids/open_id_manager.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/app_server.h"

namespace kyz_test {

class SwitchedModeSource : public nskyz::av::IOpenIDModeSource {
 public:
  explicit SwitchedModeSource(bool on) : m_on(on) {}
  bool IsStringOpenID() override { return m_on.load(); }
  void Set(bool on) { m_on = on; }

 private:
  std::atomic<bool> m_on;
};

// Counts the instances alive, so tests see when the manager lets its references go.
class RecordingOpenIDCallback : public nskyz::av::IOpenIDCallback {
 public:
  struct Call {
    int result = 0;
    unsigned int seq = 0;
    std::vector<nskyz::av::OpenIDInfo> infos;
    void* userData = nullptr;
    bool onWorker = false;
  };
  RecordingOpenIDCallback() { ++s_alive; }
  void OnOpenIDCallback(int result, unsigned int seq, std::vector<nskyz::av::OpenIDInfo>& infos,
                        void* userData) override;
  size_t Count();
  Call At(size_t i);
  static int Alive() { return s_alive.load(); }
  // Calls made to any instance.
  static int AllCalls() { return s_calls.load(); }

 protected:
  ~RecordingOpenIDCallback() override { --s_alive; }

 private:
  static std::atomic<int> s_alive;
  static std::atomic<int> s_calls;
  std::mutex m_mu;  // guards m_calls
  std::vector<Call> m_calls;
};

class RecordingCompletion : public nskyz::av::AVCallback {
 public:
  struct Item {
    int result = 0;
    std::string message;
    bool onMain = false;
  };
  void OnComplete(int result, const std::string& message) override;
  size_t Count();
  Item At(size_t i);

 private:
  std::mutex m_mu;  // guards m_items
  std::vector<Item> m_items;
};

// The application server on two trusted listeners, the client pointed at it, the log captured;
// the destructor stops the server and settles the main thread and the worker task.
class IdsLoopback {
 public:
  IdsLoopback();
  ~IdsLoopback();
  IdsLoopback(const IdsLoopback&) = delete;
  IdsLoopback& operator=(const IdsLoopback&) = delete;

  bool Started() const { return m_started; }
  nskyz::testservice::AppServer& Server() { return m_server; }
  LogFileCapture& Log() { return m_log; }
  // Log lines (messages) containing the text.
  int CountInLog(const std::string& text) const;

 private:
  LogFileCapture m_log{"ids"};
  nskyz::testservice::AppServer m_server;
  bool m_started = false;
};

// Polls the main thread until pred holds; false after the generous bound.
bool PollFor(const std::function<bool()>& pred);

}  // namespace kyz_test
