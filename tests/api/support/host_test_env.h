// host_test_env.h: what the game-host interface tests share: a private log and documents folder, the
// loopback application server the default region points at, the process's context interface object,
// and a delegate that records every host event as id and text.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

#include "kyz/izkw_context.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/app_server.h"

namespace hosttest {

struct Event {
  int id = 0;
  std::string text;
  bool onMain = false;
  bool inPoll = false;
  bool operator==(const Event& other) const { return id == other.id && text == other.text; }
};

void PrintTo(const Event& event, std::ostream* os);

// An event's JSON text read back; null when it is no JSON.
Json::Value ParseJson(const std::string& text);

class RecordingHostDelegate : public IZKWDelegate {
 public:
  void DeliverEvent(int eventId, const char* json) override;
  std::vector<Event> Events();
  size_t Count();
  // The events so far, forgotten.
  std::vector<Event> Take();

 private:
  std::mutex m_mu;  // guards m_events
  std::vector<Event> m_events;
};

// The environment of one test; the context object is the process's, its delegate the recorder.
class HostTestEnv {
 public:
  HostTestEnv();
  ~HostTestEnv();
  HostTestEnv(const HostTestEnv&) = delete;
  HostTestEnv& operator=(const HostTestEnv&) = delete;

  IZKWContext* Context() { return m_context; }
  nskyz::testservice::AppServer& Server() { return m_server; }
  RecordingHostDelegate& Delegate() { return m_delegate; }
  int CountContaining(const std::string& text);
  std::vector<std::string> Messages();

 private:
  kyz_test::LogFileCapture m_log{"api"};
  kyz_test::ScopedDocumentsDir m_docs{m_log.Root() + "/docs"};
  nskyz::testservice::AppServer m_server;
  IZKWContext* m_context = nullptr;
  RecordingHostDelegate m_delegate;
};

}  // namespace hosttest
