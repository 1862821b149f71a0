/*
 * Answers the inference library's entry points from values a test sets and records the arguments
 * they get. Register builds a symbol table from free functions and gives it to the plug-in
 * registry; those functions reach the one shared object through F() and take its lock to read or
 * change it. The answers are read at call time, so a test can change them between calls. For a
 * held run the order is holdRuns, WaitRunStarted, ReleaseRun, then Reset before another hold.
 */
#include "support/age/fake_hjt_core.h"

#include <chrono>
#include <cstring>

#include "age/age_detect_impl.h"

namespace kyz_test {

namespace {

// Only the addresses of these two tokens matter: they serve as the context and engine handles.
int g_contextToken = 0;
int g_engineToken = 0;

FakeHJTCore& F() { return FakeHJTCore::Get(); }

// Fills in 100 to 115, so fields[1] is 101. Initialize records that field, which shows whether
// this block was passed on.
int GetInitParam4CPU(int, HJTInitParam_* param) {
  for (int i = 0; i < 16; ++i) param->fields[i] = 100 + i;
  return 0;
}

int Initialize(HJTInitParam_* param, HJTContext_* context) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().paramField1 = param->fields[1];
  // The parameter is recorded even when the call fails. With nullContext the call succeeds but
  // yields a null handle, which is not counted as live.
  if (F().initRet != 0) return F().initRet;
  *context = F().nullContext ? nullptr : &g_contextToken;
  if (*context) ++F().contexts;
  return 0;
}

int Uninitialize(HJTContext_ context) {
  std::lock_guard<std::mutex> hold(F().lock);
  // The count drops only for the handle given out above, and does so even when a failure code is
  // returned.
  if (context == &g_contextToken) --F().contexts;
  return F().uninitRet;
}

int IsSupportModelRunningMode(int, int32_t* supported) {
  std::lock_guard<std::mutex> hold(F().lock);
  *supported = F().supported;
  return F().supportRet;
}

int ModelEngineCreate(HJTContext_, const HJTModelEngineDesc_* desc, HJTEngine_* engine) {
  std::lock_guard<std::mutex> hold(F().lock);
  FakeHJTCore& f = F();
  // A std::string must not be built from a null pointer, so a missing name is recorded as readable
  // text.
  f.modelFile0 = desc->modelFile0 ? desc->modelFile0 : "(null)";
  f.modelFile1 = desc->modelFile1 ? desc->modelFile1 : "(null)";
  f.inputNames.assign(desc->inputNames, desc->inputNames + desc->inputCount);
  f.outputNames.assign(desc->outputNames, desc->outputNames + desc->outputCount);
  f.inputDim = desc->inputDims[0];
  f.runningMode = desc->runningMode;
  f.options[0] = desc->option0;
  f.options[1] = desc->option1;
  f.options[2] = desc->option2;
  if (f.createRet != 0) return f.createRet;
  *engine = &g_engineToken;
  ++f.engines;
  return 0;
}

int ModelEngineDestroy(HJTEngine_ engine) {
  std::lock_guard<std::mutex> hold(F().lock);
  if (engine == &g_engineToken) --F().engines;
  return F().destroyRet;
}

int ModelEngineGetBlobDimension(HJTEngine_, const char* name, HJTBlobDimension_* dim) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().blobAsked = name;
  *dim = {1, 3, 1, 1};
  return F().blobRet;
}

int ModelEngineDoProcess(HJTEngine_, float* const* inputs, float* const* outputs) {
  std::unique_lock<std::mutex> hold(F().lock);
  FakeHJTCore& f = F();
  // Waiting gives up the lock, so the test's thread can enter ReleaseRun. runReleased stays true
  // until Reset, so later runs do not stop here.
  if (f.holdRuns) {
    f.runStarted = true;
    f.changed.notify_all();
    f.changed.wait(hold, [&] { return f.runReleased; });
  }
  ++f.runs;
  f.blocks.emplace_back(inputs[0], inputs[0] + kAgeFeatureValues);
  // A failing run is counted and its input kept, but it uses up no score.
  if (f.runRet != 0) return f.runRet;
  // The queue must not be empty. With scores A, B the runs answer A, B, B, because the last entry
  // is never popped.
  const FakeHJTScores s = f.scores.front();
  if (f.scores.size() > 1) f.scores.pop_front();
  memcpy(outputs[0], s.s, sizeof(s.s));
  return 0;
}

int ModelEngineClearCalcCache(HJTEngine_) {
  std::lock_guard<std::mutex> hold(F().lock);
  ++F().clears;
  return 0;
}

int Unused() { return 0; }

struct Named {
  const char* name;
  void* address;
};

}  // namespace

FakeHJTCore& FakeHJTCore::Get() {
  static FakeHJTCore* fake = new FakeHJTCore();
  return *fake;
}

void FakeHJTCore::Register(const char* omit) {
  // Must come before the table is rebuilt, since the registered class points into m_symbols.
  Unregister();
  const Named used[] = {
      {"HJTGetInitParam4CPU", reinterpret_cast<void*>(&GetInitParam4CPU)},
      {"HJTInitialize", reinterpret_cast<void*>(&Initialize)},
      {"HJTUninitialize", reinterpret_cast<void*>(&Uninitialize)},
      {"HJTIsSupportModelRunningMode", reinterpret_cast<void*>(&IsSupportModelRunningMode)},
      {"HJTModelEngineCreate", reinterpret_cast<void*>(&ModelEngineCreate)},
      {"HJTModelEngineDestroy", reinterpret_cast<void*>(&ModelEngineDestroy)},
      {"HJTModelEngineDoProcess", reinterpret_cast<void*>(&ModelEngineDoProcess)},
      {"HJTModelEngineGetBlobDimension", reinterpret_cast<void*>(&ModelEngineGetBlobDimension)},
      {"HJTModelEngineClearCalcCache", reinterpret_cast<void*>(&ModelEngineClearCalcCache)},
  };
  m_symbols.clear();
  for (const char* name : kHJTEntryPointNames) {
    if (omit && strcmp(omit, name) == 0) continue;
    // Names without a function of their own still resolve, to one that returns 0; only the omitted
    // name is absent from the table.
    void* address = reinterpret_cast<void*>(&Unused);
    for (const Named& u : used) {
      if (strcmp(u.name, name) == 0) address = u.address;
    }
    m_symbols.push_back({name, address});
  }
  // Taken after the last push_back, because growth can move the vector's storage.
  m_class.symbols = m_symbols.data();
  m_class.symbolCount = static_cast<int>(m_symbols.size());
  m_registered = PX::RegisterPluginClass(&m_class) == 0;
}

void FakeHJTCore::Unregister() {
  if (m_registered) PX::UnregisterPluginClass(&m_class);
  m_registered = false;
}

// Leaves the registration alone. Call it with no run waiting, since it clears the runReleased flag
// such a run needs to see.
void FakeHJTCore::Reset() {
  std::lock_guard<std::mutex> hold(lock);
  initRet = supportRet = createRet = blobRet = runRet = destroyRet = uninitRet = 0;
  nullContext = false;
  supported = 1;
  scores.assign(1, FakeHJTScores{{0.1f, 0.8f, 0.1f}});
  holdRuns = false;
  paramField1 = -1;
  modelFile0.clear();
  modelFile1.clear();
  inputNames.clear();
  outputNames.clear();
  inputDim = {};
  runningMode = 0;
  options[0] = options[1] = options[2] = 0;
  blobAsked.clear();
  contexts = engines = runs = clears = 0;
  blocks.clear();
  runStarted = runReleased = false;
}

// Returns false if no run starts within 60 seconds, and at once if one already has.
bool FakeHJTCore::WaitRunStarted() {
  std::unique_lock<std::mutex> hold(lock);
  return changed.wait_for(hold, std::chrono::seconds(60), [&] { return runStarted; });
}

void FakeHJTCore::ReleaseRun() {
  std::lock_guard<std::mutex> hold(lock);
  runReleased = true;
  changed.notify_all();
}

}  // namespace kyz_test
