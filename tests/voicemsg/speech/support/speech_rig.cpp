/*
 * Collects the speech completions of the whole process in one locked queue, from which a test
 * takes them in order of arrival, and sets up the service and manager that produce them.
 * Completions may run on any thread: each is copied into a Done, pushed, and wakes whoever waits
 * in NextDone. BeginCall and EndCall mark the calling thread, so a completion run inside a call
 * can be told from a later one. The queue outlives a rig, so each new rig empties it first.
 */
#include "voicemsg/speech/support/speech_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "config/host_manager.h"
#include "platform/http/url_settings.h"

namespace speech_test {

namespace {

std::mutex g_mu;
std::condition_variable g_changed;
std::deque<Done> g_done;
std::thread::id g_callThread;  // the thread of the call under way, or none

void Push(Done done) {
  std::lock_guard<std::mutex> hold(g_mu);
  // Decided here, on the thread the completion runs on; the reader's thread would say nothing
  // about it. Outside BeginCall and EndCall the stored id is that of no thread and matches none.
  done.immediate = g_callThread == std::this_thread::get_id();
  g_done.push_back(std::move(done));
  g_changed.notify_all();
}

void Speech(const char* kind, int32_t code, const char* fileId, const char* text, const char* audit,
            const char* translated, int32_t cost) {
  Done d;
  d.kind = kind;
  d.code = code;
  // The manager never hands a null text to this completion.
  EXPECT_TRUE(fileId && text && audit && translated);
  d.fileId = fileId ? fileId : "(null)";
  d.text = text ? text : "(null)";
  d.audit = audit ? audit : "(null)";
  d.translated = translated ? translated : "(null)";
  d.cost = cost;
  Push(std::move(d));
}

}  // namespace

void SpeechDone(int32_t code, const char* fileId, const char* text, const char* audit, const char* translated,
                int32_t cost) {
  Speech("stt", code, fileId, text, audit, translated, cost);
}

void SpeechDoneB(int32_t code, const char* fileId, const char* text, const char* audit,
                 const char* translated, int32_t cost) {
  Speech("stt-b", code, fileId, text, audit, translated, cost);
}

void TranslateDone(int32_t code, const char* result, int32_t cost) {
  Done d;
  d.kind = "translate";
  d.code = code;
  // Null is kept apart from an empty text, because a null result is how a failed translation
  // shows.
  d.textIsNull = result == nullptr;
  d.text = result ? result : "";
  d.cost = cost;
  Push(std::move(d));
}

void TextToSpeechDone(int32_t code, bool isBlb, const char* fileId, int32_t cost) {
  Done d;
  d.kind = "tts";
  d.code = code;
  d.isBlb = isBlb;
  EXPECT_NE(fileId, nullptr);
  d.fileId = fileId ? fileId : "(null)";
  d.cost = cost;
  Push(std::move(d));
}

bool NextDone(Done* done, int seconds) {
  std::unique_lock<std::mutex> hold(g_mu);
  // The predicate is tested before waiting, so a completion already queued is returned at once.
  if (!g_changed.wait_for(hold, std::chrono::seconds(seconds), [] { return !g_done.empty(); })) return false;
  *done = g_done.front();
  g_done.pop_front();
  return true;
}

bool NoneWaiting() {
  std::lock_guard<std::mutex> hold(g_mu);
  return g_done.empty();
}

void BeginCall() {
  std::lock_guard<std::mutex> hold(g_mu);
  g_callThread = std::this_thread::get_id();
}

void EndCall() {
  std::lock_guard<std::mutex> hold(g_mu);
  g_callThread = std::thread::id();
}

SpeechRig::SpeechRig() {
  {
    std::lock_guard<std::mutex> hold(g_mu);
    g_done.clear();
  }
  service.ExpectAccount(kAppId, kOpenId);
  EXPECT_TRUE(service.Start());
  // Done once the service runs and before the manager sends anything, since its HTTPS client has
  // to trust the service's own root.
  nskyz::platform::UrlSettings::SetTrustedRootsPem(service.Server().RootPem());
  nskyz::av::HostManager::GetInstance()->setHost(service.HostPort(), service.HostPort());
  manager.SetAppInfo(kAppId, kOpenId);
  manager.SetAuthBuffer(kAuthBuffer, static_cast<int>(std::strlen(kAuthBuffer)));
}

SpeechRig::~SpeechRig() {
  // Runs before the members are destroyed, so the service is already stopped when the manager
  // goes.
  service.Stop();
  nskyz::platform::UrlSettings::SetTrustedRootsPem("");
}

// Later records overwrite earlier ones, so the newest match wins. With no match the default record
// comes back, and its empty error looks like that of an accepted request.
nskyz::testservice::HttpRequestRecord SpeechRig::LastRequest(const std::string& command) const {
  const std::string path = nskyz::testservice::VoiceService::CommandPath(command);
  nskyz::testservice::HttpRequestRecord last;
  for (const auto& r : service.Server().Requests())
    if (r.path == path) last = r;
  return last;
}

}  // namespace speech_test
