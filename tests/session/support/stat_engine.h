// stat_engine.h: the recording engine with statistics to report: receiver reports, jitter and
// retransmission records and a speech-break list the test sets, so that the bridge's statistics
// record can be checked word by word.
// Threads: set the records before the bridge reads them; reads take the engine's journal lock.
#pragma once

#include <mutex>
#include <vector>

#include "enginegraph/engine_types.h"
#include "enginegraph/rr_stat_details.h"
#include "session/support/recording_engine.h"

namespace kyz_test {

class StatEngine : public RecordingEngine {
 public:
  StatEngine();
  ~StatEngine() override;
  int GetInterface(const char* name, void** out) override;

  void SetReports(std::vector<PX::SERReport_t> reports);
  void SetJitters(std::vector<PX::JITTERInfo_t> jitters);
  void SetArqs(std::vector<PX::ArqReport_t> arqs);
  // count: what the engine claims, which may exceed the list (the bridge must not read past 40).
  void SetBreaks(std::vector<PX::FWSTSpeechBreakStat> breaks, int count);

  // Fill the callers' arrays; public for the faces.
  int FillReports(PX::SERReport_t* out, int* n);
  int FillJitters(PX::JITTERInfo_t* out, int* n);
  int FillArqs(PX::ArqReport_t* out, int* n);
  int FillBreaks(PX::FWSTSpeechBreakStat* out, int* n);
  int ReportCount();
  int JitterCount();
  int ArqCount();

 private:
  std::mutex m_oLock;
  std::vector<PX::SERReport_t> m_vReports;
  std::vector<PX::JITTERInfo_t> m_vJitters;
  std::vector<PX::ArqReport_t> m_vArqs;
  std::vector<PX::FWSTSpeechBreakStat> m_vBreaks;
  int m_nBreakCount = 0;
  void* m_pSpeech;
  void* m_pJitter;
  void* m_pArq;
  void* m_pBreak;
};

}  // namespace kyz_test
