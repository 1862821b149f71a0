// fake_channel.h: the signalling channel of the report tests' process, installed in the
// registry's channel slot by the tests that send reports.
// Threads: any; m_mu guards what it keeps.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/im_channel.h"

namespace reporttest {

using nskyz::av::AVCallback;
using nskyz::av::CBIBuffer;
using nskyz::av::IMChannel;

// The signalling channel of this test process: keeps each quality-report request (and each
// function-usage report); a test ends it
// with the code it likes, from a thread of its own as the HTTPS channel's worker would.
class FakeChannel : public IMChannel {
 public:
  struct Request {
    int type;
    std::string bytes;
    AVCallback* callback;
    bool completed = false;
  };
  static FakeChannel* Instance() {
    static FakeChannel* channel = new FakeChannel();  // the registry's slot keeps it too
    return channel;
  }
  // The factory of the registry's channel slot; register it before anything asks for a channel.
  static bool Create(AVObject** out) {
    Instance()->AddRef();
    *out = Instance();
    return true;
  }

  uint64_t GetSelfTinyId() override { return 0; }
  void IdentifierToTinyId(int, const std::string&, const std::string&, const std::vector<std::string>&,
                          nskyz::av::IdToIdCallback*, int*) override {}
  void TinyIdToIdentifier(const std::vector<uint64_t>&, nskyz::av::IdToIdCallback*, int*, int) override {}
  void MultiVideoAppRequest(AVObject*, const CBIBuffer&, nskyz::av::MultiVideoCsCmdCallback*, unsigned int,
                            bool) override {}
  void MultiVideoInfoRequest(const CBIBuffer&, nskyz::av::MultiVideoCsCmdCallback*) override {}
  void MultiVideoConfigRequest(const CBIBuffer&, nskyz::av::MultiVideoCsCmdCallback*) override {}
  void QualityPTTReportRequest(const CBIBuffer&, AVCallback*) override {}
  void KYZFuncReportRequest(const CBIBuffer& payload, AVCallback*) override {
    std::lock_guard<std::mutex> g(m_mu);
    m_funcReports.emplace_back(reinterpret_cast<const char*>(payload.GetNativeBuf()), payload.GetSize());
  }
  std::vector<std::string> FuncReports() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_funcReports;
  }
  void QualityReportRequest(int type, const CBIBuffer& data, AVCallback* callback) override {
    std::string bytes;
    if (!data.IsEmpty()) bytes.assign(reinterpret_cast<const char*>(data.GetNativeBuf()), data.GetSize());
    if (callback) callback->AddRef();
    std::lock_guard<std::mutex> g(m_mu);
    m_requests.push_back({type, bytes, callback, false});
  }

  size_t Count() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_requests.size();
  }
  Request At(size_t i) {
    std::lock_guard<std::mutex> g(m_mu);
    return m_requests.at(i);
  }
  // Ends request i with `code` from another thread.
  void Complete(size_t i, int code) {
    AVCallback* callback = nullptr;
    {
      std::lock_guard<std::mutex> g(m_mu);
      callback = m_requests.at(i).callback;
      m_requests.at(i).completed = true;
    }
    std::thread([callback, code] {
      callback->OnComplete(code, code == 0 ? "" : "failed");
      callback->Release();
    }).join();
  }
  // Drops the requests nobody ended, with their callbacks.
  void Clear() {
    std::vector<Request> left;
    {
      std::lock_guard<std::mutex> g(m_mu);
      left.swap(m_requests);
      m_funcReports.clear();
    }
    for (Request& r : left) {
      if (r.callback && !r.completed) r.callback->Release();
    }
  }

 private:
  std::mutex m_mu;  // guards m_requests and m_funcReports
  std::vector<Request> m_requests;
  std::vector<std::string> m_funcReports;
};

// Registers the fake for the channel slot and empties it.
FakeChannel* InstallFakeChannel();

}  // namespace reporttest
