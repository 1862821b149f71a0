/*
 * Records what the context calls back and runs the loopback HTTPS server its client talks to. Each
 * callback is stored with whether it came on the main thread and inside a poll, under a mutex
 * because tests read the records while other threads may add to them. ContextTestEnv sets up the
 * task system, starts the server and only then points the client at it; its destructor lets open
 * requests end before it resets the client. The counting helpers work on the server's list of
 * requests and on the captured log.
 */
#include "context/support/context_test_env.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <json/json.h>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"
#include "tools/testservice/app/client_setup.h"
#include "tools/testservice/app/tarn_service.h"

namespace ctxtest {

void RecordingCompletion::OnComplete(int result, const std::string& message) {
  std::lock_guard<std::mutex> g(m_mu);
  // Thread and poll state are taken inside the call, the only moment at which they describe it.
  m_items.push_back({result, message, OnMainThread(), InPoll()});
}

size_t RecordingCompletion::Count() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_items.size();
}

RecordingCompletion::Item RecordingCompletion::At(size_t i) {
  std::lock_guard<std::mutex> g(m_mu);
  // An index past the end gives a default item, so a test that looks too early fails on its values
  // and does not read out of bounds.
  return i < m_items.size() ? m_items[i] : Item();
}

void RecordingDelegate::Add(const std::string& what) {
  std::lock_guard<std::mutex> g(m_mu);
  m_calls.push_back({what, OnMainThread(), InPoll()});
}

void RecordingDelegate::OnEnterRoomComplete(int result, const std::string& message) {
  // An empty message still leaves the space before it, so success reads "enter 0 " and tests
  // compare against exactly that.
  Add("enter " + std::to_string(result) + " " + message);
}
void RecordingDelegate::OnExitRoomComplete() { Add("exit"); }
void RecordingDelegate::OnRoomDisconnect(int result, const std::string& message) {
  Add("disconnect " + std::to_string(result) + " " + message);
}
void RecordingDelegate::OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) {
  std::string line = "endpoints " + std::to_string(eventId);
  // Event 1 with ids "a" and "b" is recorded as "endpoints 1 a b"; with no ids the line ends after
  // the number.
  for (const std::string& id : ids) line += " " + id;
  Add(line);
}
void RecordingDelegate::OnDeviceStateChangedEvent(int type, const std::string& id, bool on) {
  Add("device " + std::to_string(type) + " " + id + (on ? " on" : " off"));
}
void RecordingDelegate::OnRoomEvent(int type, int subType, void* data) {
  std::string what = "event " + std::to_string(type) + " " + std::to_string(subType);
  // A room-operator message is read within the call: its data dies after it.
  const auto* message = type == kRoomOperatorEvent ? static_cast<const ::Json::Value*>(data) : nullptr;
  if (message && message->isObject()) {
    for (const char* key : {"UUID", "SenderID", "ReceiverID", "OperateValue", "Result", "isACK"}) {
      // The const lookup does not add a missing key but gives a null value, which asString turns
      // into an empty text, leaving just the space. Objects and arrays are written as "?" because
      // asString throws on them.
      const ::Json::Value& field = (*message)[key];
      what += " " + (field.isObject() || field.isArray() ? std::string("?") : field.asString());
    }
  }
  Add(what);
}
void RecordingDelegate::OnDisableAudioIssue() { Add("audio issue"); }

size_t RecordingDelegate::Count() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_calls.size();
}

std::vector<RecordingDelegate::Call> RecordingDelegate::Calls() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_calls;
}

std::vector<std::string> RecordingDelegate::Lines() {
  std::vector<std::string> out;
  // Works on the copy that Calls() returns. Holding the mutex here as well would deadlock, since
  // it is not recursive.
  for (const Call& c : Calls()) out.push_back(c.what);
  return out;
}

ContextTestEnv::ContextTestEnv() {
  kyz_test::InitSchedTestProcess();
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  EXPECT_TRUE(m_server.Start());
  nskyz::testservice::PointClientAt(m_server);
  nskyz::testservice::ServeTarn(m_server, 200, nskyz::testservice::SampleTarnDocument(3));
  m_server.SetServiceAnswer("VideoCCSvc.opensdkhttp_emp", "not a configuration");
}

ContextTestEnv::~ContextTestEnv() {
  // A request still waiting for the server fails now and ends on the worker task.
  m_server.Stop();
  // Requests cut off by the stop finish while the client's test settings still apply; the reset
  // comes after them.
  SettleMainAndWorker();
  nskyz::testservice::ResetClientSettings();
}

size_t ContextTestEnv::RequestsTo(const std::string& pathPrefix) {
  size_t n = 0;
  for (const auto& r : m_server.Requests()) {
    // Compares only the first characters, so "/a" also matches "/ab"; a path shorter than the
    // prefix never matches.
    if (r.path.compare(0, pathPrefix.size(), pathPrefix) == 0) n++;
  }
  return n;
}

size_t ContextTestEnv::ServiceRequests(const std::string& service) {
  size_t n = 0;
  for (const auto& r : m_server.Requests()) {
    auto it = r.fields.find("sso.service");
    // Requests without the "sso.service" field are passed over and not counted.
    if (it != r.fields.end() && it->second == service) n++;
  }
  return n;
}

std::vector<std::string> ContextTestEnv::Messages() {
  std::vector<std::string> out;
  for (const kyz_test::LogLine& line : m_log.Lines()) out.push_back(line.message);
  return out;
}

int ContextTestEnv::CountLocated(const std::string& function, const std::string& text) {
  int n = 0;
  for (const kyz_test::LogLine& line : m_log.Lines()) {
    // The function name is whatever follows the last colon of the location. Without a colon the
    // name is empty and matches only an empty `function`. The match is by substring, so "Start"
    // also finds "StartTask".
    const size_t colon = line.location.rfind(':');
    const std::string name = colon == std::string::npos ? "" : line.location.substr(colon + 1);
    if (name.find(function) != std::string::npos && line.message.find(text) != std::string::npos) n++;
  }
  return n;
}

int ContextTestEnv::CountContaining(const std::string& text) {
  int n = 0;
  for (const std::string& m : Messages()) {
    // Counts lines, so a text that appears twice in one message adds 1.
    if (m.find(text) != std::string::npos) n++;
  }
  return n;
}

}  // namespace ctxtest
