/*
 * Builds the engine's audio graph, runs it, and turns the client's settings into settings on its
 * nodes. Received packets go from the network source through a demux into one decode chain per
 * talker, then through the mixer to a tee that feeds both the renderer and the echo canceller;
 * captured audio goes through the echo canceller and the encoding chain to the network sink. The
 * constructor makes the nodes, Init adds and links them, Start runs them, and the destructor stops
 * the graph before it frees anything. A node may be null after a failed allocation, so methods
 * test for it before use.
 */
#include "enginegraph/fw_topo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "aec/spl/spl_init.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/pcm_strm_type.h"
#include "enginegraph/fw_eng_err_str.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "packet/audio_capability.h"

namespace PX {

std::atomic<uint32_t> _error_info{0};

namespace {

// The named methods, in the order that fixes their ids.
int KYZ_PauseEngine(void* object, void* /*arg*/, int /*len*/);
int SetScene(void* object, void* arg, int len);
int GetScene(void* object, void* /*arg*/, int /*len*/);
int AcquireAudioDevice(void* object, void* /*arg*/, int /*len*/);
int ReleaseAudioDevice(void* object, void* /*arg*/, int /*len*/);
int KYZ_ClearAudioRecvState(void* object, void* /*arg*/, int /*len*/);
int ResetJitterBuffer(void* object, void* /*arg*/, int /*len*/);
int GetBufSizeToPlay(void* object, void* /*arg*/, int /*len*/);
int EnableWWise(void* object, void* arg, int len);

// RegisterMethods walks this table from top to bottom, so a new method belongs at the end: a row
// put in the middle would shift the ids of the rows after it. The names here are the ones callers
// use and may differ from the function names.
const struct {
  const char* name;
  method_func_t function;
} kMethods[] = {
    {"PauseEngine", &KYZ_PauseEngine},
    {"SetScene", &SetScene},
    {"GetScene", &GetScene},
    {"AcquireAudioDevice", &AcquireAudioDevice},
    {"ReleaseAudioDevice", &ReleaseAudioDevice},
    {"ClearAudioRecvState", &KYZ_ClearAudioRecvState},
    {"ResetJitterBuffer", &ResetJitterBuffer},
    {"GetBufSizeToPlay", &GetBufSizeToPlay},
    {"ENABLE_WWise", &EnableWWise},
};

// The void pointer must have been made from a CFWTopo pointer, as RegisterMethods does with this.
// The class has several bases, so a void pointer made from one of them could hold another address
// and the cast back would be wrong.
CFWTopo* GraphOf(void* object, const char* name) {
  if (!object) PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][ERROR] %s(%p)", name, object);
  return static_cast<CFWTopo*>(object);
}

// The 4-byte argument of a method; false (logged) when it is missing or of another length.
bool IntArgument(const char* name, void* object, void* arg, int len, int* value) {
  if (!arg || len != static_cast<int>(sizeof(int32_t))) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][ERROR] %s(%p,%p,%d) %d", name, object, arg, len,
             static_cast<int>(sizeof(int32_t)));
    return false;
  }
  int32_t v = 0;
  // Copied byte by byte because the caller's buffer need not be aligned for an int32_t.
  memcpy(&v, arg, sizeof(v));
  *value = v;
  return true;
}

int KYZ_PauseEngine(void* object, void*, int) {
  CFWTopo* g = GraphOf(object, "KYZ_PauseEngine");
  return g ? g->_PauseEngine() : -1;
}

int SetScene(void* object, void* arg, int len) {
  CFWTopo* g = GraphOf(object, "SetScene");
  int scene = 0;
  if (!g || !IntArgument("SetScene", object, arg, len, &scene)) return -1;
  return g->_SetScene(scene);
}

int GetScene(void* object, void*, int) {
  CFWTopo* g = GraphOf(object, "GetScene");
  return g ? g->_GetScene() : -1;
}

int AcquireAudioDevice(void* object, void*, int) {
  CFWTopo* g = GraphOf(object, "AcquireAudioDevice");
  return g ? g->_AcquireAudioDevice() : -1;
}

int ReleaseAudioDevice(void* object, void*, int) {
  CFWTopo* g = GraphOf(object, "ReleaseAudioDevice");
  return g ? g->_ReleaseAudioDevice() : -1;
}

int KYZ_ClearAudioRecvState(void* object, void*, int) {
  CFWTopo* g = GraphOf(object, "KYZ_ClearAudioRecvState");
  return g ? g->_ClearAudioRecvState() : -1;
}

int ResetJitterBuffer(void* object, void*, int) {
  CFWTopo* g = GraphOf(object, "ResetJitterBuffer");
  return g ? g->_ResetJitterBuffer() : -1;
}

int GetBufSizeToPlay(void* object, void*, int) {
  CFWTopo* g = GraphOf(object, "GetBufSizeToPlay");
  return g ? g->_GetBufSizeToPlay() : -1;
}

int EnableWWise(void* object, void* arg, int len) {
  CFWTopo* g = GraphOf(object, "EnableWWise");
  int value = 0;
  if (!g || !IntArgument("EnableWWise", object, arg, len, &value)) return -1;
  return g->_EnableWWise(value);
}

constexpr int kPCMDuration = 200000;  // 20 ms in 100-ns units
constexpr int kPCMBits = 16;
constexpr int kMaxSceneIndex = 8;

// The clock is cut to 32 bits and wraps after about 49.7 days. Unsigned subtraction still gives
// the right span across a wrap: from 0xFFFFFFF0 to 0x00000010 is 0x20, or 32 ms.
uint32_t NowMs() { return static_cast<uint32_t>(xc_get_timestamp_msec()); }

}  // namespace

// A constructor has no result, so the outcome of making the nodes is kept in m_nCreateResult and
// BuildTopo returns it later.
CFWTopo::CFWTopo(uint32_t features)
    : m_nFeatures(features), m_oRRStatDetails(CPYXOEngineStat::GetInstance()->getRecvMixStrmCnt()) {
  const int channels = std::max(
      0, std::min(CPYXOEngineStat::GetInstance()->getRecvMixStrmCnt(), CPYXOEngineStat::kMaxRecvMixStrmCnt));
  // A channel that cannot be allocated stays in the vector as null, so the index still matches the
  // demux and mixer pin. Loops over the channels therefore test each entry.
  for (int i = 0; i < channels; ++i) m_vDecChannels.emplace_back(new (std::nothrow) CFWDecChannel());
  m_pDetector.reset(new (std::nothrow) CSpeechBreakDetector(m_vDecChannels));
  m_nCreateResult = CreateParsers();
  m_nSendCapabilityLen = AudioCapabilityEnc(m_aSendCapability);
  // A failed or oversized encoding counts as no capability, which keeps the copy in
  // GetSEAbilityProperty inside the array.
  if (m_nSendCapabilityLen < 0 || m_nSendCapabilityLen > kSendCapabilityBytes) m_nSendCapabilityLen = 0;
}

// The order matters. The graph stops before its nodes go, the named methods are cleared because
// they hold a raw pointer to this object, and the detector goes before the channels it was built
// on.
CFWTopo::~CFWTopo() {
  if (m_bStarted.load() || CTopo::IsStarted()) Stop();
  Uninit();
  UnregisterDeviceEvent();
  GetCtx()->clear_methods();
  m_pDetector.reset();
  DestroyParsers();
  m_vDecChannels.clear();
}

// ---- Building ----

int CFWTopo::CreateAudCap() {
  // The old capture node is destroyed before the new one is made, so the two never exist side by
  // side.
  m_pAudCap.reset();
  m_pAudCap.reset(CAudCapFactory::CreateAudCap(0));
  return m_pAudCap ? 0 : kFWErrCreateAudioCapture;
}

int CFWTopo::CreateAudRnd() {
  m_pAudRnd.reset();
  m_pAudRnd.reset(CAudRndFactory::CreateAudRnd(0));
  return m_pAudRnd ? 0 : kFWErrCreateAudioRenderer;
}

// Null when there is no renderer, and also when the renderer does not offer this interface;
// callers must test the result.
CAudDevExtras* CFWTopo::RndExtras() const { return dynamic_cast<CAudDevExtras*>(m_pAudRnd.get()); }

int CFWTopo::CreateParsers() {
  const int channels = static_cast<int>(m_vDecChannels.size());
  RenewFWNode(m_pNetSrc);
  RenewFWNode(m_pNetSink);
  RenewFWNode(m_pMix);
  // The mixer and the demux both get the size of the channel vector, so channel i can use pin i on
  // each of them.
  if (m_pMix) m_pMix->SetStrmCnt(channels);
  for (auto& ch : m_vDecChannels) {
    if (ch) ch->CreateParsers();
  }
  int result = CreateAudCap();
  const int rnd = CreateAudRnd();
  // The first failure is reported: a capture error hides a renderer error. Other nodes that could
  // not be made are not reported here; a missing one that the graph links shows up as a failed
  // link in LinkParsers.
  if (result == 0) result = rnd;
  RenewFWNode(m_pPrep);
  RenewFWNode(m_pAuxInMix);
  RenewFWNode(m_pAutoEnc);
  RenewFWNode(m_pDmx);
  RenewFWNode(m_pTee);
  RenewFWNode(m_pFWEnc);
  RenewFWNode(m_pPCMConv);
  RenewFWNode(m_pFECEncParser);
  if (m_pDmx) m_pDmx->SetStrmCnt(channels);
  RenewFWNode(m_pAecmAec);
  RenewFWNode(m_pAiNS);
  RegisterMethods();
  return result;
}

void CFWTopo::DestroyParsers() {
  for (auto& ch : m_vDecChannels) {
    if (ch) ch->DestroyParsers();
  }
  m_pNetSrc.reset();
  m_pNetSink.reset();
  m_pMix.reset();
  m_pAudCap.reset();
  m_pAudRnd.reset();
  m_pPrep.reset();
  m_pAuxInMix.reset();
  m_pAutoEnc.reset();
  m_pDmx.reset();
  m_pTee.reset();
  m_pFWEnc.reset();
  m_pPCMConv.reset();
  m_pFECEncParser.reset();
  m_pAecmAec.reset();
  m_pAiNS.reset();
}

int CFWTopo::RegisterMethods() {
  int r = 0;
  // The results are joined with OR, so one failed registration makes the total nonzero while the
  // remaining names are still registered.
  for (const auto& m : kMethods) r |= GetCtx()->add_methods(this, m.name, m.function);
  return r;
}

// Nodes must be in the topology before LinkParsers runs, because links are made between vertices
// and VertexOf finds only nodes added here. The PCM converters are left out, as no link uses them.
int CFWTopo::AddParsers() {
  CParser* const graph[] = {m_pNetSrc.get(),  m_pDmx.get(),    m_pMix.get(),     m_pTee.get(),
                            m_pAudRnd.get(),  m_pAudCap.get(), m_pPrep.get(),    m_pAuxInMix.get(),
                            m_pAutoEnc.get(), m_pFWEnc.get(),  m_pNetSink.get(), m_pFECEncParser.get(),
                            m_pAecmAec.get(), m_pAiNS.get()};
  for (CParser* p : graph) {
    if (p) AddParser(p);
  }
  for (auto& ch : m_vDecChannels) {
    if (!ch) continue;
    CParser* const nodes[] = {ch->FECDec(), ch->FWDec(), ch->Jitter(), ch->AutoDec()};
    for (CParser* p : nodes) {
      if (p) AddParser(p);
    }
  }
  return 0;
}

// Finds the vertex by comparing parser pointers one by one. Null means either that the node was
// never made or that it was not added.
CTopoNode* CFWTopo::VertexOf(CParser* parser) const {
  if (!parser) return nullptr;
  for (CTopoNode* v : GetNodes()) {
    if (v->GetParser() == parser) return v;
  }
  return nullptr;
}

// A missing end is logged with both names and pins and gives -1 instead of reaching Link with a
// null vertex.
int CFWTopo::LinkNodes(CParser* up, int outPin, CParser* down, int inPin, CParStrmType* type) {
  CTopoNode* from = VertexOf(up);
  CTopoNode* to = VertexOf(down);
  if (!from || !to) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][ERROR] Link: missing node %s(%d) ==> %s(%d)\n",
             up ? up->GetParserName() : "null", outPin, down ? down->GetParserName() : "null", inPin);
    return -1;
  }
  return Link(from, outPin, to, inPin, type, STREAM_MODE_NONE);
}

int CFWTopo::LinkParsers() {
  CRefPtr<CPCMStrmType> pcm;
  CPCMStrmType* made = nullptr;
  if (CPCMStrmType::Create(&made, kDefaultSampleRate, kDefaultChannels, kPCMBits, kPCMDuration) != 0 ||
      !made) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error][CFWTopo]: Create new Type Failed\n");
    return -1;
  }
  // Attach hands the reference from Create to the smart pointer, which releases it on leaving the
  // method.
  pcm.Attach(made);
  // Every link is tried even after one has failed, so a single run logs all the missing nodes. Any
  // nonzero result survives the OR and fails the build.
  int r = 0;
  r |= LinkNodes(m_pNetSrc.get(), 0, m_pDmx.get(), 0, nullptr);
  r |= LinkNodes(m_pTee.get(), 0, m_pAudRnd.get(), 0, pcm.get());
  r |= LinkNodes(m_pMix.get(), 0, m_pTee.get(), 0, nullptr);
  // Each talker's chain runs demux pin i, FEC decoder, packet decoder, jitter, decoder, mixer pin
  // i. The order of the calls below does not follow the data, only the arguments do.
  for (size_t i = 0; i < m_vDecChannels.size(); ++i) {
    CFWDecChannel* ch = m_vDecChannels[i].get();
    if (!ch) {
      r |= -1;
      continue;
    }
    const int pin = static_cast<int>(i);
    r |= LinkNodes(ch->AutoDec(), 0, m_pMix.get(), pin, nullptr);
    r |= LinkNodes(ch->Jitter(), 0, ch->AutoDec(), 0, nullptr);
    r |= LinkNodes(m_pDmx.get(), pin, ch->FECDec(), 0, nullptr);
    r |= LinkNodes(ch->FECDec(), 0, ch->FWDec(), 0, nullptr);
    r |= LinkNodes(ch->FWDec(), 0, ch->Jitter(), 0, nullptr);
    // An idle channel's pull then costs the mixer one look at the channel's jitter node.
    if (m_pMix) m_pMix->SetChannelSource(pin, ch);
  }
  r |= LinkNodes(m_pAudCap.get(), 0, m_pAecmAec.get(), 0, pcm.get());
  // The tee's second output gives the echo canceller the same mix that is played, on input pin 1,
  // while the captured audio arrives on pin 0.
  r |= LinkNodes(m_pTee.get(), 1, m_pAecmAec.get(), 1, nullptr);
  r |= LinkNodes(m_pAecmAec.get(), 0, m_pAiNS.get(), 0, nullptr);
  r |= LinkNodes(m_pAiNS.get(), 0, m_pPrep.get(), 0, nullptr);
  r |= LinkNodes(m_pPrep.get(), 0, m_pAuxInMix.get(), 0, nullptr);
  r |= LinkNodes(m_pAuxInMix.get(), 0, m_pAutoEnc.get(), 0, nullptr);
  r |= LinkNodes(m_pAutoEnc.get(), 0, m_pFWEnc.get(), 0, nullptr);
  r |= LinkNodes(m_pFWEnc.get(), 0, m_pFECEncParser.get(), 0, nullptr);
  r |= LinkNodes(m_pFECEncParser.get(), 0, m_pNetSink.get(), 0, nullptr);

  // The demux and the jitter nodes report through the shared notifier, the FEC decoders call the
  // callback directly; both ways end in GRRStatProc with this graph as its context.
  m_oRRStatNotify.RegisterRRStatNotify(&GRRStatProc, this);
  if (m_pDmx) m_pDmx->SetRRStatNotify(&m_oRRStatNotify);
  for (auto& ch : m_vDecChannels) {
    if (!ch) continue;
    if (ch->FECDec()) ch->FECDec()->SetRRStatCallback(&GRRStatProc, this);
    if (ch->Jitter()) {
      ch->Jitter()->SetRRStatNotify(&m_oRRStatNotify);
      ch->Jitter()->SetNackSink(this);
    }
  }
  // Format changes in the renderer reach the mixer through this signal and not through a graph
  // link, so both nodes must exist for the connection to be made.
  if (m_pAudRnd && m_pMix) m_pAudRnd->m_sigFormatChanged.connect(m_pMix.get(), &CMix::OnRndFmtChange);
  return r;
}

int CFWTopo::BuildTopo() {
  // A graph without its capture or renderer node is not linked at all, and the caller gets the
  // device error instead of the general build error.
  if (m_nCreateResult != 0) return m_nCreateResult;
  CSysAutoLock hold(&m_oGraphLock);
  AddParsers();
  return LinkParsers() != 0 ? kFWErrBuildTopo : 0;
}

int CFWTopo::Init() {
  if (m_bInited) {
    PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo] FWTopo -- Already Initialized.\n");
    return 0;
  }
  PyxoWebRtcSpl_Init();
  // Clears what an earlier failed Init may have added, so that a retry builds from an
  // uninitialised topology.
  Uninit();
  CTopo::Init();
  const int r = BuildTopo();
  // Set only after a complete build; after a failure the next Init tries again instead of
  // returning early.
  if (r == 0) m_bInited = true;
  return r;
}

int CFWTopo::Uninit() {
  CTopo::Uninit();
  m_bInited = false;
  return 0;
}

// ---- Starting and stopping ----

void CFWTopo::ApplyFramesPerPacket() {
  if (!m_pAutoEnc || !m_pFWEnc) return;
  // Divides the packet span between two places: frames the encoder puts into one coded block, and
  // coded frames the packer puts into one packet. The split depends on the codec, so it is worked
  // out again at Start and whenever span or redundancy changes.
  const int frames = m_nPacketSpanMs / kFrameMs;
  int inband = 1;
  int perPacket = 1;
  switch (m_pAutoEnc->GetCodec()) {
    case 4102:
    case 4103:
    case 4129:
      // These codecs bundle frames themselves. With a span of three frames the encoder gets 3 and
      // the packer 1.
      inband = frames;
      break;
    case 4106:
    case 4107:
      // Only two bundle sizes are used here: 4 at the largest span and 2 at any shorter one.
      inband = m_nPacketSpanMs < kMaxPacketSpanMs ? 2 : 4;
      break;
    case 4108:
      break;
    default:
      // Here the packer does the bundling: a span of three frames gives the encoder 1 and the
      // packer 3.
      perPacket = frames;
      break;
  }
  m_pAutoEnc->SetPacketSizeInband(inband, false);
  m_pFWEnc->SetFramePerPacket(perPacket);
}

int CFWTopo::Start() {
  if (m_bStarted.load()) {
    PYXO_LOG(PYXO_LOG_INFO, " [CFWTopo] -- Already Started.\n");
    return 0;
  }
  // Done before the nodes run, so the first packet already has the chosen span and codec split.
  ApplyFramesPerPacket();
  int r = CTopo::Start();
  m_oRRStatDetails.ClearRRDetails();
  if (r == 0) {
    m_bStarted = true;
    m_nStartTimeMs = NowMs();
    // The renderer gets the detector's semaphore before the detector starts; Stop undoes the two
    // steps the other way round.
    if (CAudDevExtras* extras = RndExtras())
      extras->RegisterRenderSemaphore(m_pDetector ? m_pDetector->Semaphore() : nullptr);
    // A missing detector counts as a failed start and gives -1, although the topology itself is
    // running by then and m_bStarted is set.
    r = m_pDetector ? m_pDetector->Start() : -1;
  }
  if (CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance()) observer->Start();
  return r;
}

int CFWTopo::Stop() {
  if (CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance()) observer->Stop();
  UnregisterDeviceEvent();
  int r = 0;
  if (CTopo::IsStarted() || m_bStarted.load()) {
    // Read before CTopo::Stop runs, because the clean-up below needs to know whether the topology
    // was running on entry.
    const bool topoStarted = CTopo::IsStarted();
    const uint32_t begin = NowMs();
    // The detector stops first, while the semaphore and the decode channels it works with are
    // still in place. Only then is the semaphore taken from the renderer and the topology stopped.
    if (m_pDetector) m_pDetector->Stop();
    PYXO_LOG(PYXO_LOG_INFO, "[Method - %s] [Target - %s] -- %u (MS).\n", "CFWTopo::Stop", "TimerAbort",
             NowMs() - begin);
    if (CAudDevExtras* extras = RndExtras()) extras->RegisterRenderSemaphore(nullptr);
    r = CTopo::Stop();
    if (topoStarted) {
      m_oRRStatNotify.UnregisterRRStatNotify();
      m_oRRStatDetails.ClearRRDetails();
      // Forgetting the format makes the next SetAudioFormat take effect. If 16000 Hz x 1 stayed
      // remembered, setting the same format after a restart would return early as unchanged.
      m_nSampleRate = 0;
      m_nChannels = 0;
    }
  } else {
    r = CTopo::Stop();
  }
  m_bStarted = false;
  // The collected statistics are cleared last, when neither the detector nor the graph adds to
  // them any more.
  if (m_pDetector) m_pDetector->Clear();
  return r;
}

// ---- Named methods ----

int CFWTopo::_PauseEngine() {
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  const int state = stat->GetEngineRunState();
  // Pausing is allowed only from the started or resumed state. In any other state nothing is
  // touched and the caller gets -1.
  if (state != E_START && state != E_RESUME) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo]PauseEngine failed!! not in Engine ready state, %d", state);
    return -1;
  }
  GetSharedAudioUnitGenericInstance()->ReleaseAudioDevice();
  if (CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance()) observer->Pause();
  stat->OnReportEngineRunState(E_PAUSE);
  return 0;
}

int CFWTopo::_SetScene(int scene) {
  // Scenes 0 to 8 are accepted; 9 or -1 is refused before the statistics or the audio unit see it.
  if (scene < 0 || scene > kMaxSceneIndex) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][%s] error param, scene:%d", "_SetScene", scene);
    return -1;
  }
  CPYXOEngineStat::GetInstance()->OnReportCurrentScene(scene);
  // The same lock BuildTopo holds, so a scene change cannot run while the graph is being added and
  // linked.
  CSysAutoLock hold(&m_oGraphLock);
  return GetSharedAudioUnitGenericInstance()->SetScene(scene);
}

int CFWTopo::_GetScene() { return GetSharedAudioUnitGenericInstance()->GetScene(); }

int CFWTopo::_AcquireAudioDevice() { return GetSharedAudioUnitGenericInstance()->AcquireAudioDevice(false); }

int CFWTopo::_ReleaseAudioDevice() { return GetSharedAudioUnitGenericInstance()->ReleaseAudioDevice(); }

int CFWTopo::ChannelLimit() const {
  int outputs = 0;
  if (m_pDmx) m_pDmx->GetOutputCount(&outputs);
  // The smaller of the two counts keeps an index valid for both the demux and the channel vector:
  // 6 outputs and 4 channels give 4. Without a demux the limit is 0 and the loops do nothing.
  return std::max(0, std::min(outputs, static_cast<int>(m_vDecChannels.size())));
}

int CFWTopo::_ClearAudioRecvState() {
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo]_ClearAudioRecvState\n");
  if (!m_bStarted.load() || !m_pDmx || !m_pNetSrc) return 0;
  const int channels = ChannelLimit();
  for (int i = 0; i < channels; ++i) {
    const CDmxCh* ch = m_pDmx->GetChannel(i);
    if (!ch || ch->GetState() != CDmxCh::kActive) continue;
    const uint64_t uid = ch->GetUID();
    // Ends the stream through the network source, the way a talker's own end of stream comes in.
    // The 64-bit id is passed in halves: 0x0000000200000005 becomes low 5 and high 2.
    m_pNetSrc->ReceiveEOS(static_cast<unsigned>(uid), static_cast<unsigned>(uid >> 32));
    PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo][Info]Clear recv state of uin %ld\n", static_cast<long>(uid));
  }
  return 0;
}

int CFWTopo::_ResetJitterBuffer() {
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo]_ClearAudioRecvState\n");
  if (!m_bStarted.load()) return 0;
  const int channels = ChannelLimit();
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo][Info]Reset DecChannels Jitter Buffer");
  // Resets the jitter node of every channel within the limit, whether or not a talker is active on
  // it; the demux keeps its talkers.
  for (int i = 0; i < channels; ++i) {
    CFWDecChannel* ch = m_vDecChannels[i].get();
    if (ch && ch->Jitter()) ch->Jitter()->Reset();
  }
  return 0;
}

int CFWTopo::_EnableWWise(int value) {
  GetSharedAudioUnitGenericInstance()->EnableWWise(value != 0);
  CPYXOEngineStat::GetInstance()->OnReportWWise(value != 0);
  return 0;
}

// ---- Network and user id ----

int CFWTopo::SetNetworkSink(CNetworkSink* sink) {
  if (!m_pNetSink) return kFWErrNullPointer;
  const int r = m_pNetSink->SetSink(sink);
  // Taking the sink away also resets the sending side: the observer's delay setting is switched
  // off, and the encoder and the queued state are reset, so a later sink does not continue from
  // the old state. The returned value is that of SetSink alone.
  if (!sink) {
    if (CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance())
      observer->SetDelayDisableBitStream(false);
    if (m_pAutoEnc) m_pAutoEnc->ResetEnc();
    if (m_pPrep) m_pPrep->ResetQueuedState();
  }
  return r;
}

int CFWTopo::SetUserID(unsigned uidLow, unsigned uidHigh) {
  if (!m_pNetSink) return kFWErrNullPointer;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // Low 5 and high 2 give 0x0000000200000005. The packer's input, the FEC encoder's output and the
  // sink's input all get this id, so they agree on the stream.
  CParStrmId id((static_cast<uint64_t>(uidHigh) << 32) | uidLow, 0);
  if (m_pFECEncParser) m_pFECEncParser->SetOutputStrmId(0, &id);
  if (m_pFWEnc) m_pFWEnc->SetInputStrmId(0, &id);
  return m_pNetSink->SetInputStrmId(0, &id);
}

// The three forms differ only in what the caller knows about the packet; each passes its arguments
// to the network source unchanged and returns the source's result.
int CFWTopo::ReceiveNetPacket(unsigned char* buf, int len) {
  return m_pNetSrc ? m_pNetSrc->Receive(buf, len) : kFWErrNullPointer;
}

int CFWTopo::ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                              unsigned capTimeStamp, unsigned sendSeq) {
  return m_pNetSrc ? m_pNetSrc->Receive(buf, len, uidLow, uidHigh, playDelay, capTimeStamp, sendSeq)
                   : kFWErrNullPointer;
}

int CFWTopo::ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                              unsigned capTimeStamp) {
  return m_pNetSrc ? m_pNetSrc->Receive(buf, len, uidLow, uidHigh, playDelay, capTimeStamp)
                   : kFWErrNullPointer;
}

int CFWTopo::ReceiveEOS(unsigned uid) { return m_pNetSrc ? m_pNetSrc->ReceiveEOS(uid) : kFWErrNullPointer; }

int CFWTopo::ReceiveEOS(unsigned uidLow, unsigned uidHigh) {
  return m_pNetSrc ? m_pNetSrc->ReceiveEOS(uidLow, uidHigh) : kFWErrNullPointer;
}

int CFWTopo::UpdatePlayDelayRTS(int /*ms*/) { return m_pNetSrc ? 0 : kFWErrNullPointer; }

// ---- Codec and packets ----

int CFWTopo::SetAudioFormat(int rate, int channels) {
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo] Preferred Audio Format -- Sample rate: %d, Channels: %d\n", rate,
           channels);
  // An unchanged format is skipped unless m_bFormatChanged asks for it to be applied again.
  if (rate == m_nSampleRate && channels == m_nChannels && !m_bFormatChanged) return 0;
  // An empty parameter record says 0 Hz x 0: the echo canceller would convert every capture frame
  // to nothing, and nothing would be sent.
  if (rate < 1 || (channels != 1 && channels != 2)) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error][CFWTopo]: unusable audio format %d Hz x %d, %d Hz x %d kept\n", rate,
             channels, m_nSampleRate, m_nChannels);
    return -1;
  }
  m_nSampleRate = rate;
  m_nChannels = channels;
  m_bFormatChanged = false;
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo] Audio Format to be set -- Sample rate: %d, Channels: %d\n", rate,
           channels);
  // The format is already remembered at this point; without both device nodes there is nothing
  // further to apply and the call still succeeds.
  if (!m_pAudCap || !m_pAudRnd) return 0;
  CPCMStrmType* type = nullptr;
  if (CPCMStrmType::Create(&type, rate, channels, kPCMBits, kPCMDuration) != 0 || !type) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error][CFWTopo]: Create new Type Failed\n");
    return -1;
  }
  // The type was made only to learn whether the format can be expressed as a PCM stream type. The
  // reference is dropped at once, and the echo canceller gets the plain numbers.
  type->Release();
  if (m_pAecmAec) m_pAecmAec->SetOutputFormat(rate, channels);
  return 0;
}

// Returns the remembered format, which is 0 Hz x 0 after a running graph has been stopped.
int CFWTopo::GetAudioFormat(int* rate, int* channels) {
  if (!rate || !channels) return kFWErrNullPointer;
  *rate = m_nSampleRate;
  *channels = m_nChannels;
  return 0;
}

int CFWTopo::SetPacketSpan(int ms) {
  if (!m_pFWEnc || !m_pAutoEnc) return kFWErrNullPointer;
  if (ms > kMaxPacketSpanMs) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Warning][CFWTopo]: Packet span is too large, %d.\n", ms);
    ms = kMaxPacketSpanMs;
  } else if (ms <= 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Warning][CFWTopo]: Packet span is Wrong, %d.\n", ms);
    ms = kDefaultPacketSpanMs;
  }
  // Rounds to the nearest whole frame, but to one frame at least. With 20 ms frames, 50 ms gives
  // (50 + 10) / 20 = 3 frames and 60 ms is stored, 45 ms gives 2 frames and 40 ms, and 5 ms gives
  // 1 frame and 20 ms.
  const int frames = std::max(1, (ms + kFrameMs / 2) / kFrameMs);
  m_nPacketSpanMs = frames * kFrameMs;
  ApplyFramesPerPacket();
  return 0;
}

int CFWTopo::SetCodec(int codecId, bool flag) {
  // These two ids are replaced before the check below, so a caller still asking for them gets 4107
  // and not the general fallback 4129.
  if (codecId == 4099 || codecId == 4103) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[CFWTopo]FW_CODEC_CELT_0_11_1 and FW_CODEC_ECELT %d is removed from opensdkpyxo1.8.4 \n",
             codecId);
    codecId = 4107;
  }
  switch (codecId) {
    case 4097:
    case 4102:
    case 4106:
    case 4107:
    case 4108:
    case 4129:
      break;
    default:
      PYXO_LOG(PYXO_LOG_WARNING, "[Warning][CFWTopo]: Codec type is Wrong: %d, use opus by defualt.\n",
               codecId);
      codecId = 4129;
      break;
  }
  // The id after replacement is kept, so GetCodec tells which codec was really chosen: a request
  // for 4099 reads back as 4107.
  m_nCodecId = codecId;
  return m_pAutoEnc ? m_pAutoEnc->SetCodec(codecId, flag) : kFWErrNullPointer;
}

int CFWTopo::SetBitRate(int bitRate, bool isDefault) {
  // Kept before the check, so GetBitRate returns the last value asked for, while the encoder only
  // ever gets values from 1 up.
  m_nBitRate = bitRate;
  if (bitRate < 1) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Warning][CFWTopo]: BitRate is Wrong, %d.\n", bitRate);
    return -1;
  }
  return m_pAutoEnc ? m_pAutoEnc->SetBitRate(bitRate, isDefault) : kFWErrNullPointer;
}

int CFWTopo::SetInternalSampleRate(int rate, bool isDefault) {
  m_nInternalSampleRate = rate;
  if (rate < 1) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Warning][CFWTopo]: InternalSampleRate is Wrong, %d.\n", rate);
    return -1;
  }
  return m_pAutoEnc ? m_pAutoEnc->SetInternalSampleRate(rate, isDefault) : kFWErrNullPointer;
}

int CFWTopo::SetComplexity(int complexity, bool isDefault) {
  m_nComplexity = complexity;
  // The encoder gets only the levels 0, 1 and 2.
  if (complexity < 0 || complexity > 2) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Warning][CFWTopo]: nComplexity is Wrong, %d.\n", complexity);
    return -1;
  }
  return m_pAutoEnc ? m_pAutoEnc->SetComplexity(complexity, isDefault) : kFWErrNullPointer;
}

int CFWTopo::SetPacketSizeInband(int frames, bool isDefault) {
  return m_pAutoEnc ? m_pAutoEnc->SetPacketSizeInband(frames, isDefault) : kFWErrNullPointer;
}

int CFWTopo::SetPacketRedundance(int percent, bool isDefault) {
  if (!m_pAutoEnc) return kFWErrNullPointer;
  // Percentage redundancy and RS redundancy exclude each other, so a nonzero percentage first
  // switches RS off. The nested call passes n = 0 and therefore leaves the percentage alone; a
  // percentage of 0 leaves the RS setting as it is.
  if (percent != 0) SetRSPacketRedundance(0, 0, isDefault);
  m_nPacketRedundance = percent;
  ApplyFramesPerPacket();
  return m_pAutoEnc->SetPacketRedundance(percent, isDefault);
}

int CFWTopo::SetRSPacketRedundance(int n, int m, bool flag) {
  if (!m_pAutoEnc) return kFWErrNullPointer;
  // After these checks 0 <= m <= n holds, and n = 0 means off. For example, n = 2 with m = 3 is
  // refused because n < m. A refused pair switches RS off instead of keeping the earlier setting,
  // and the call still returns 0.
  if (n > kMaxRSN || n < m || n + m >= kRSLimit) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][ERROR][Received From Server]RS FEC N %d M %d\n", n, m);
    n = m = 0;
  } else if (m < 0) {
    PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo][Received From Server]RS FEC N %d M %d\n", n, m);
    n = m = 0;
  }
  // The other half of the exclusion: switching RS on drops the percentage, both in the remembered
  // value and in the encoder.
  if (n != 0) m_nPacketRedundance = 0;
  m_nRSN = n;
  m_nRSM = m;
  if (n != 0) m_pAutoEnc->SetPacketRedundance(0, flag);
  ApplyFramesPerPacket();
  m_pAutoEnc->SetRSPacketRedundance(n, m, flag);
  // The FEC encoder gets the same checked pair as the audio encoder, so the two work with equal
  // numbers.
  if (m_pFECEncParser) m_pFECEncParser->SetRSPacketRedundance(n, m, flag);
  return 0;
}

int CFWTopo::GetCodec(int* codecId) {
  if (!codecId) return kFWErrNullPointer;
  *codecId = m_nCodecId;
  return 0;
}

int CFWTopo::GetBitRate(int* bitRate) {
  if (!bitRate) return kFWErrNullPointer;
  *bitRate = m_nBitRate;
  return 0;
}

int CFWTopo::GetPacketRedundance(int* percent) {
  if (!percent) return kFWErrNullPointer;
  *percent = m_nPacketRedundance;
  return 0;
}

int CFWTopo::GetRSPacketRedundance(int* n, int* m) {
  if (!n || !m) return kFWErrNullPointer;
  *n = m_nRSN;
  *m = m_nRSM;
  return 0;
}

int CFWTopo::SetMergePacketMode(bool on) {
  return m_pFECEncParser ? m_pFECEncParser->SetMergePacketMode(on) : kFWErrNullPointer;
}

int CFWTopo::RequestFEC(int a, int b, int c, int d) {
  return m_pNetSink ? m_pNetSink->RequestFEC(a, b, c, d) : kFWErrNullPointer;
}

int CFWTopo::GetSEAbilityProperty(void* buf, int size) {
  // The caller asks GetSEAbilityPropertySize first and brings a buffer at least that long; a
  // shorter one is refused and nothing is written.
  if (!buf || size <= 0 || size < m_nSendCapabilityLen) return -1;
  // The whole buffer is zeroed, so bytes beyond the capability record hold no old data.
  memset(buf, 0, size);
  memcpy(buf, m_aSendCapability, m_nSendCapabilityLen);
  return 0;
}

int CFWTopo::GetSEAbilityPropertySize(int* size) {
  if (!size) return -1;
  *size = m_nSendCapabilityLen;
  return 0;
}

int CFWTopo::GetSEAbilityPropertyDec(void* buf, int size) {
  // The receiving side's record has a fixed length, so the needed size is a constant here and not
  // a length worked out in the constructor.
  if (!buf || size <= 0 || size < kRecvCapabilityBytes) return -1;
  memset(buf, 0, size);
  memcpy(buf, m_aRecvCapability, kRecvCapabilityBytes);
  return 0;
}

int CFWTopo::GetSEAbilityPropertySizeDec(int* size) {
  if (!size) return -1;
  *size = kRecvCapabilityBytes;
  return 0;
}

}  // namespace PX
