#include "session/support/stat_engine.h"

#include <algorithm>
#include <cstring>

namespace kyz_test {

namespace {

class Speech : public PX::RecCSpeechEngine {
 public:
  explicit Speech(StatEngine* e) : PX::RecCSpeechEngine(e), m_pOwner(e) {}
  int GetRRStatisticsSize(int* size) override {
    if (size) *size = m_pOwner->ReportCount();
    return 0;
  }
  int GetRRStatistics(PX::SERReport_t* out, int* n) override { return m_pOwner->FillReports(out, n); }
  int GetSpeakerControl(PX::CSpeakerControl** out) override {
    *out = m_pOwner->speaker;
    return PX::RecCSpeechEngine::GetSpeakerControl(out);
  }
  int GetMicControl(PX::CMicControl** out) override {
    *out = m_pOwner->mic;
    return PX::RecCSpeechEngine::GetMicControl(out);
  }

 private:
  StatEngine* m_pOwner;
};

class Jitter : public PX::RecCPYXOJitterCtrl {
 public:
  explicit Jitter(StatEngine* e) : PX::RecCPYXOJitterCtrl(e), m_pOwner(e) {}
  int GetJitterInfoSize(int* size) override {
    if (size) *size = m_pOwner->JitterCount();
    return 0;
  }
  int GetJitterInfoStatistic(PX::JITTERInfo_t* out, int* n) override { return m_pOwner->FillJitters(out, n); }

 private:
  StatEngine* m_pOwner;
};

class Arq : public PX::RecCPYXOArq {
 public:
  explicit Arq(StatEngine* e) : PX::RecCPYXOArq(e), m_pOwner(e) {}
  int GetPyxoArqInfoSize(int* size) override {
    if (size) *size = m_pOwner->ArqCount();
    return 0;
  }
  int GetPyxoArqStat(PX::ArqReport_t* out, int* n) override { return m_pOwner->FillArqs(out, n); }

 private:
  StatEngine* m_pOwner;
};

class Break : public PX::CPYXOSpeechBreakDetect {
 public:
  explicit Break(StatEngine* e) : m_pOwner(e) {}
  int GetSpeechBreakInfo_Multi(PX::FWSTSpeechBreakStat* out, int* count) override {
    return m_pOwner->FillBreaks(out, count);
  }

 private:
  StatEngine* m_pOwner;
};

template <class T>
int Fill(const std::vector<T>& from, T* out, int* n) {
  if (!n) return -1;
  const int c = std::min<int>(*n > 0 ? *n : 0, static_cast<int>(from.size()));
  if (out) std::copy(from.begin(), from.begin() + c, out);
  *n = c;
  return 0;
}

}  // namespace

StatEngine::StatEngine()
    : m_pSpeech(static_cast<PX::CSpeechEngine*>(new Speech(this))),
      m_pJitter(static_cast<PX::CPYXOJitterCtrl*>(new Jitter(this))),
      m_pArq(static_cast<PX::CPYXOArq*>(new Arq(this))),
      m_pBreak(static_cast<PX::CPYXOSpeechBreakDetect*>(new Break(this))) {}

StatEngine::~StatEngine() {
  delete static_cast<Speech*>(static_cast<PX::CSpeechEngine*>(m_pSpeech));
  delete static_cast<Jitter*>(static_cast<PX::CPYXOJitterCtrl*>(m_pJitter));
  delete static_cast<Arq*>(static_cast<PX::CPYXOArq*>(m_pArq));
  delete static_cast<Break*>(static_cast<PX::CPYXOSpeechBreakDetect*>(m_pBreak));
}

int StatEngine::GetInterface(const char* name, void** out) {
  const int r = RecordingEngine::GetInterface(name, out);
  if (!name || !out) return r;
  const std::string n = name;
  if (r != 0 && n != "pyxo_SpeechBreakDetect") return r;
  if (n == "pyxo_fw") *out = m_pSpeech;
  if (n == "pyxo_JitterInfo") *out = m_pJitter;
  if (n == "pyxo_arq") *out = m_pArq;
  if (n == "pyxo_SpeechBreakDetect") *out = m_pBreak;
  return 0;
}

void StatEngine::SetReports(std::vector<PX::SERReport_t> v) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vReports = std::move(v);
}
void StatEngine::SetJitters(std::vector<PX::JITTERInfo_t> v) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vJitters = std::move(v);
}
void StatEngine::SetArqs(std::vector<PX::ArqReport_t> v) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vArqs = std::move(v);
}
void StatEngine::SetBreaks(std::vector<PX::FWSTSpeechBreakStat> v, int count) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vBreaks = std::move(v);
  m_nBreakCount = count;
}
int StatEngine::FillReports(PX::SERReport_t* out, int* n) {
  std::lock_guard<std::mutex> hold(m_oLock);
  return Fill(m_vReports, out, n);
}
int StatEngine::FillJitters(PX::JITTERInfo_t* out, int* n) {
  std::lock_guard<std::mutex> hold(m_oLock);
  return Fill(m_vJitters, out, n);
}
int StatEngine::FillArqs(PX::ArqReport_t* out, int* n) {
  std::lock_guard<std::mutex> hold(m_oLock);
  return Fill(m_vArqs, out, n);
}
// The engine takes no capacity: it writes its whole list and reports its own count.
int StatEngine::FillBreaks(PX::FWSTSpeechBreakStat* out, int* n) {
  std::lock_guard<std::mutex> hold(m_oLock);
  if (!n) return -1;
  if (out) std::copy(m_vBreaks.begin(), m_vBreaks.end(), out);
  *n = m_nBreakCount;
  return 0;
}
int StatEngine::ReportCount() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return static_cast<int>(m_vReports.size());
}
int StatEngine::JitterCount() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return static_cast<int>(m_vJitters.size());
}
int StatEngine::ArqCount() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return static_cast<int>(m_vArqs.size());
}

}  // namespace kyz_test
