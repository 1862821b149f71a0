// fake_hjt_core.h: a scripted stand-in for the inference library "libhjt_core", registered in the
// engine's in-process plug-in registry under that name with all 49 entry points (or all but one).
// The test sets its answers (scores per run, failure codes, the running-mode support) and reads
// what it was handed (the engine description, the parameter block, the feature blocks). A run can
// be held until the test lets it go.
// Threads: the test's thread scripts and reads; the entry points run on the worker task. Every
// field is under the fake's lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "age/hjt_core.h"
#include "engineos/load_lib.h"

namespace kyz_test {

struct FakeHJTScores {
  float s[3];
};

class FakeHJTCore {
 public:
  static FakeHJTCore& Get();

  // Registers the class with every entry point but `omit` (none for null); unregisters first.
  void Register(const char* omit = nullptr);
  void Unregister();
  // Back to answering 0 everywhere, scores (0.1, 0.8, 0.1), nothing recorded.
  void Reset();

  // ---- Script ----
  int initRet = 0;
  bool nullContext = false;
  int supportRet = 0;
  int supported = 1;
  int createRet = 0;
  int blobRet = 0;
  int runRet = 0;
  int destroyRet = 0;
  int uninitRet = 0;
  std::deque<FakeHJTScores> scores;  // one per run; the last one repeats
  bool holdRuns = false;             // a run waits for Release()

  // ---- Record ----
  int paramField1 = -1;  // the parameter block's second field as HJTInitialize got it
  std::string modelFile0, modelFile1;
  std::vector<std::string> inputNames, outputNames;
  HJTBlobDimension_ inputDim{};
  int runningMode = 0;
  int options[3] = {};
  std::string blobAsked;
  int contexts = 0;  // live contexts
  int engines = 0;   // live engines
  int runs = 0;
  int clears = 0;
  std::vector<std::vector<float>> blocks;  // every feature block run

  std::mutex lock;
  std::condition_variable changed;
  // For held runs: the test waits until one started, then lets it go.
  bool WaitRunStarted();
  void ReleaseRun();
  bool runStarted = false;
  bool runReleased = false;

 private:
  FakeHJTCore() = default;
  std::vector<PX::PluginSymbol> m_symbols;
  PX::PluginClass m_class{"libhjt_core", nullptr, 0};
  bool m_registered = false;
};

}  // namespace kyz_test
