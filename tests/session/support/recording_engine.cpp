/*
 * Stands in for a real audio engine: it hands out recording interfaces by name and lets a test
 * read back the calls made on them. The constructor builds the interfaces and files them in a name
 * table, which GetInterface searches; each interface holds a pointer to its RecordingEngine and
 * reports there. Code under test gets the engine through the table from Entries, whose functions
 * look up the installed engine in a process-wide pointer. Journal, answers, hook and removed names
 * share one non-recursive lock, so methods holding it must not call one another.
 */
#include "session/support/recording_engine.h"

#include <atomic>
#include <cstring>

#include "foundation/result/av_result_codes.h"

namespace kyz_test {

namespace {

// The engine that the functions from Entries act on, or null for none. It does not own the engine:
// whoever installs one must keep it alive while those functions can still be called.
std::atomic<RecordingEngine*> g_engine{nullptr};

// Gives out the owner's speaker and mic objects, which have no name of their own in the interface
// table. They are read from the owner at call time, and the base call follows with the same out
// pointer.
class SpeechEngine : public PX::RecCSpeechEngine {
 public:
  SpeechEngine(RecordingEngine* engine) : PX::RecCSpeechEngine(engine), m_pOwner(engine) {}
  int GetSpeakerControl(PX::CSpeakerControl** out) override {
    *out = m_pOwner->speaker;
    return PX::RecCSpeechEngine::GetSpeakerControl(out);
  }
  int GetMicControl(PX::CMicControl** out) override {
    *out = m_pOwner->mic;
    return PX::RecCSpeechEngine::GetMicControl(out);
  }

 private:
  RecordingEngine* m_pOwner;
};

// Reports "CPYXORsFEC.records" records and "CPYXORsFEC.failures" group failures.
class RsFec : public PX::RecCPYXORsFEC {
 public:
  RsFec(RecordingEngine* engine) : PX::RecCPYXORsFEC(engine), m_pOwner(engine) {}
  int GetFECStatisticsSize(int* size) override {
    *size = m_pOwner->Note<int>("CPYXORsFEC.records");
    return PX::RecCPYXORsFEC::GetFECStatisticsSize(size);
  }
  int GetFECStatistics(PX::RSFECReport_t* out, int* n, unsigned* rate) override {
    *rate = m_pOwner->Note<unsigned>("CPYXORsFEC.failures");
    return PX::RecCPYXORsFEC::GetFECStatistics(out, n, rate);
  }

 private:
  RecordingEngine* m_pOwner;
};

// Records the first int of a 4-byte argument block as "CPYXOMethods.block" (name, value).
class Methods : public PX::RecCPYXOMethods {
 public:
  Methods(RecordingEngine* engine) : PX::RecCPYXOMethods(engine), m_pOwner(engine) {}
  int call_method_name(const char* name, void* arg, int len) override {
    // A null block or one of another size skips this extra entry and goes straight to the base
    // call. The length check also keeps the read of one int inside the block.
    if (arg && len == 4) m_pOwner->Note<void>("CPYXOMethods.block", name, *static_cast<int*>(arg));
    return PX::RecCPYXOMethods::call_method_name(name, arg, len);
  }

 private:
  RecordingEngine* m_pOwner;
};

// Records the eleven words of a retransmission block as "CPYXOArq.block".
class Arq : public PX::RecCPYXOArq {
 public:
  Arq(RecordingEngine* engine) : PX::RecCPYXOArq(engine), m_pOwner(engine) {}
  int SetPyxoArqParam(PX::stArqParam* param) override {
    uint32_t w[11];
    // Copies 44 bytes (eleven 4-byte words), so param must be non-null and point to at least that
    // much. Copying avoids reading the struct through an unrelated pointer type.
    std::memcpy(w, param, sizeof(w));
    m_pOwner->Note<void>("CPYXOArq.block", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10]);
    return PX::RecCPYXOArq::SetPyxoArqParam(param);
  }

 private:
  RecordingEngine* m_pOwner;
};

// Restores the concrete type of an object kept as void*, so that its destructor runs; deleting the
// void* directly would be undefined.
template <class T>
void DeleteAs(void* p) {
  delete static_cast<T*>(p);
}

}  // namespace

RecordingEngine::RecordingEngine() {
  // Takes the same object twice: face keeps the concrete type for deletion, while asFace is
  // already converted to the interface that callers cast back to. The two addresses can differ
  // under multiple inheritance, so pass the static_cast result and not the plain pointer.
  auto add = [this](const char* name, auto* face, void* asFace) {
    using T = std::remove_pointer_t<decltype(face)>;
    m_vOwned.push_back(face);
    m_vDeleters.push_back(&DeleteAs<T>);
    m_mFaces[name] = asFace;
  };
  speaker = new PX::RecCSpeakerControl(this);
  mic = new PX::RecCMicControl(this);
  auto* speech = new SpeechEngine(this);
  add("pyxo_fw", speech, static_cast<PX::CSpeechEngine*>(speech));
  auto* stat = new PX::RecCPYXOEngieStatInterface(this);
  add("pyxo_engine_stat_interface_id", stat, static_cast<PX::CPYXOEngieStatInterface*>(stat));
  auto* data = new PX::RecCPYXODataInterface(this);
  add("pyxo_do", data, static_cast<CPYXODataInterface*>(data));
  auto* acc = new PX::RecCPYXOFileAccompyInterface(this);
  add("pyxo_fileAccompany", acc, static_cast<CPYXOFileAccompyInterface*>(acc));
  auto* fx = new PX::RecCPYXOEffectInterface(this);
  add("pyxo_EFFECT", fx, static_cast<CPYXOEffectInterface*>(fx));
  auto* rec = new PX::RecCPYXOFileRecordInterface(this);
  add("pyxo_fileRecord", rec, static_cast<CPYXOFileRecordInterface*>(rec));
  auto* arq = new Arq(this);
  add("pyxo_arq", arq, static_cast<PX::CPYXOArq*>(arq));
  auto* methods = new Methods(this);
  add("pyxo_methods", methods, static_cast<PX::CPYXOMethods*>(methods));
  auto* dsp = new PX::RecCPYXODSPCtrl(this);
  add("pyxo_DSPctrl", dsp, static_cast<PX::CPYXODSPCtrl*>(dsp));
  auto* spatial = new PX::RecCPYXOSpatializer(this);
  add("pyxo_spatializer", spatial, static_cast<PX::CPYXOSpatializer*>(spatial));
  auto* byUid = new PX::RecCPYXOEnableSpeakerByUid(this);
  add("pyxo_enable_speaker_by_id", byUid, static_cast<PX::CPYXOEnableSpeakerByUid*>(byUid));
  auto* loop = new PX::RecCPYXOLoopback(this);
  add("pyxo_loopback", loop, static_cast<PX::CPYXOLoopback*>(loop));
  auto* aec = new PX::RecCPYXOAecCtrl(this);
  add("pyxo_AecInfo", aec, static_cast<PX::CPYXOAecCtrl*>(aec));
  auto* fec = new RsFec(this);
  add("pyxo_rsfec", fec, static_cast<PX::CPYXORsFEC*>(fec));
  auto* fecConfig = new PX::RecCPYXOFecConfig(this);
  add("pyxo_fecconfig", fecConfig, static_cast<PX::CPYXOFecConfig*>(fecConfig));
  auto* jitter = new PX::RecCPYXOJitterCtrl(this);
  add("pyxo_JitterInfo", jitter, static_cast<PX::CPYXOJitterCtrl*>(jitter));
}

RecordingEngine::~RecordingEngine() {
  // Both vectors are filled together in add, so index i pairs an object with its own deleter. The
  // speaker and mic did not go through add and are deleted by hand.
  for (size_t i = 0; i < m_vOwned.size(); ++i) m_vDeleters[i](m_vOwned[i]);
  delete speaker;
  delete mic;
}

int RecordingEngine::GetInterface(const char* name, void** out) {
  // Cleared first, so every failure with a usable out leaves null there. A removed name and an
  // unknown one give the same error.
  if (out) *out = nullptr;
  if (!name || !out) return PX::kFWErrNullPointer;
  std::lock_guard<std::mutex> hold(m_oLock);
  auto it = m_mFaces.find(name);
  if (it == m_mFaces.end() || m_sRemoved.count(name)) return PX::kFWErrItemNotFound;
  *out = it->second;
  return 0;
}

void RecordingEngine::Answer(const std::string& name, double value) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_mAnswers[name] = value;
}

void RecordingEngine::DefaultAnswer(double value) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_dDefaultAnswer = value;
}

void RecordingEngine::OnCall(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_fnHook = std::move(hook);
}

void RecordingEngine::Remove(const std::string& face) {
  std::lock_guard<std::mutex> hold(m_oLock);
  // Hides the name from later lookups only; the object stays owned, and pointers already handed
  // out remain valid. Clear does not bring it back.
  m_sRemoved.insert(face);
}

std::vector<std::string> RecordingEngine::Journal() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return m_vJournal;
}

std::vector<std::string> RecordingEngine::Matching(const std::string& prefix) {
  std::vector<std::string> out;
  // Journal returns a copy made under the lock, so the loop needs no lock; taking one around it
  // would deadlock. An empty prefix selects every line.
  for (const std::string& line : Journal()) {
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  }
  return out;
}

void RecordingEngine::Clear() {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vJournal.clear();
}

nskyz::av::PyxoEngineEntries RecordingEngine::Entries() {
  nskyz::av::PyxoEngineEntries e;
  // The engine is looked up when the function runs, not when the table is made, so a table built
  // before Install still reaches the engine installed later.
  e.CreateInstanceConfigStr = [](const char*, int mode) -> PX::CPYXOInstance* {
    RecordingEngine* engine = g_engine.load();
    // Modes 0 to 8 are accepted. With mode 9, mode -1 or no engine installed the result is null,
    // and neither creates nor lastMode changes.
    if (!engine || mode < 0 || mode > 8) return nullptr;
    ++engine->creates;
    engine->lastMode = mode;
    return engine;
  };
  e.DestroyInstance = [](PX::CPYXOInstance*) {
    // Counts the call and leaves the engine alive, so the test can still read its journal
    // afterwards. The instance argument is ignored, and the result is 0 even with no engine
    // installed.
    if (RecordingEngine* engine = g_engine.load()) ++engine->destroys;
    return 0;
  };
  e.SetLogFuncEx = nullptr;
  return e;
}

// Replaces the previous engine without deleting it; null makes later creates fail.
void RecordingEngine::Install(RecordingEngine* engine) { g_engine.store(engine); }

}  // namespace kyz_test
