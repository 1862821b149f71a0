// transfer_rig.h: what the transfer tests share: the loopback voice service started with the test's
// trust in its authority, a private folder, and a sink that records every outcome with the thread it
// arrived on.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "platform/http/url_settings.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"
#include "tools/testservice/voice/voice_service.h"
#include "voicemsgtransfer/ptt_http_client.h"

namespace kyz_test {

struct Outcome {
  std::string userData;
  int code = -1;
  std::string url;
  std::string response;
  bool onMain = false;
  bool inPoll = false;
  std::thread::id thread;
};

class RecordingSink : public nskyz::av::IPTTHttpClientEvent {
 public:
  void OnFinish(const std::string& userData, int code, const std::string& url,
                const std::string& response) override {
    Outcome o{userData,
              code,
              url,
              response,
              nskyz::av::MainThreadHelp::GetInstance()->IsMainThread(),
              InPoll(),
              std::this_thread::get_id()};
    std::lock_guard<std::mutex> g(m_mu);
    m_outcomes.push_back(o);
    m_cv.notify_all();
  }
  // Waits for `n` outcomes, polling the main-thread queue meanwhile (uploads report there).
  bool WaitFor(size_t n) {
    return PollMarked([&] {
      std::lock_guard<std::mutex> g(m_mu);
      return m_outcomes.size() >= n;
    });
  }
  Outcome At(size_t i) {
    std::lock_guard<std::mutex> g(m_mu);
    return m_outcomes.at(i);
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_outcomes.size();
  }

 private:
  std::mutex m_mu;  // guards m_outcomes
  std::condition_variable m_cv;
  std::vector<Outcome> m_outcomes;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A voice file of a few records ("#!SILK_V3" and 2-byte little-endian lengths); not decodable
// speech, which the transfer never looks at.
inline std::string SmallVoiceFile(size_t records = 3) {
  std::string file = "#!SILK_V3";
  for (size_t i = 0; i < records; ++i) {
    const size_t n = 30 + i;
    file += static_cast<char>(n & 0xFF);
    file += static_cast<char>(n >> 8);
    for (size_t j = 0; j < n; ++j) file += static_cast<char>((i * 31 + j * 7) & 0xFF);
  }
  return file;
}

class VoiceServiceRig {
 public:
  VoiceServiceRig() {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    m_ok = service.Start();
    nskyz::platform::UrlSettings::SetTrustedRootsPem(service.Server().RootPem());
    char tmpl[] = "/tmp/kyz_transfer_XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
  }
  ~VoiceServiceRig() {
    service.Stop();
    PollAll();
    nskyz::platform::UrlSettings::SetTrustedRootsPem("");
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  bool Ok() const { return m_ok && !dir.empty(); }
  std::string Url(const std::string& path) const { return "https://" + service.HostPort() + path; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  nskyz::testservice::VoiceService service;
  std::string dir;

 private:
  bool m_ok = false;
};

}  // namespace kyz_test
