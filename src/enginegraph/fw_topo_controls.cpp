// The engine graph's settings that forward to one node, the microphone and speaker switches, the
// white list and the statistics getters.
#include <algorithm>
#include <cstring>

#include "dsp/agc/agc.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/fw_eng_err_str.h"
#include "enginegraph/fw_topo.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"

namespace PX {

namespace {

// These three stand in together for the caller's values in SetJitterMaxDelayThreshold when at
// least one of those is 0.
constexpr int kDefaultMaxDelayA = 1600;
constexpr int kDefaultMaxDelayB = 2000;
constexpr int kDefaultMaxDelayC = 100;
// Upper bound on the channel count that GetEngineStat reports; the graph itself may hold more
// channels.
constexpr int kMaxEngineStatChannels = 20;

}  // namespace

// ---- Microphone, speaker, receive channels ----

int CFWTopo::EnableMic(bool on) {
  // Held to the end of the method, so the stored switch and the pre-processing node's output
  // change as one step and two concurrent calls cannot leave them disagreeing.
  CSysAutoLock hold(&m_oMicLock);
  if (!m_pPrep || !m_pAudCap) return kFWErrNullPointer;
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo]EnableMic: %s\n", OnOffLowercase(on));
  if (m_pAuxInMix) m_pAuxInMix->SetMicOpen(on);
  // Read before the overwrite below; the delayed bit-stream stop further down depends on the
  // previous state.
  const bool wasOn = m_bMicEnabled;
  m_bMicEnabled = on;
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  // The node's output stays open with the microphone off while the data observer still needs the
  // bit stream. m_bMicEnabled is already false by then, so IsMicEnabled answers with the caller's
  // choice and not with the state of the node's output.
  if (on || (observer && observer->NeedEnableBitStream())) {
    m_pPrep->EnableOutput(true);
    return 0;
  }
  m_pPrep->EnableOutput(false);
  // Both times are 32-bit milliseconds and the subtraction is unsigned, so the result survives a
  // wrap of the clock: a start at 4294967000 and a present time of 500 give 796.
  const uint32_t sinceStart = static_cast<uint32_t>(xc_get_timestamp_msec()) - m_nStartTimeMs.load();
  // Only a real change from on to off counts, and only on a started engine more than 2000 ms after
  // the start time; exactly 2000 is still within the grace period. A repeated EnableMic(false)
  // finds wasOn false and does not signal the observer again.
  if (wasOn && m_bStarted.load() && sinceStart > static_cast<uint32_t>(kMicOffGraceMs)) {
    PYXO_LOG(PYXO_LOG_INFO, "SetDelayDisableBitStream true\n");
    if (observer) observer->SetDelayDisableBitStream(true);
  }
  return 0;
}

bool CFWTopo::IsMicEnabled() {
  CSysAutoLock hold(&m_oMicLock);
  return m_pPrep && m_bMicEnabled;
}

int CFWTopo::EnableSpeaker(bool on) {
  // Without decode channels the call ends before the switch is stored, so IsSpeakerEnabled keeps
  // its former value.
  if (m_vDecChannels.empty()) return kFWErrNullPointer;
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo]EnableSpeaker: %s\n", OnOffLowercase(on));
  m_bSpeakerEnabled = on;
  int r = kFWErrNullPointer;
  if (m_pMix) r = m_pMix->EnableMixMute(!on);
  // The observer's loopback mute follows the switch whatever the mixer answered; the returned code
  // is the mixer's alone.
  if (CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance())
    observer->mute(eLoopback, !on);
  return r;
}

int CFWTopo::EnableSpeakerByUid(bool on, unsigned uidLow, unsigned uidHigh) {
  if (m_vDecChannels.empty()) return kFWErrNullPointer;
  for (auto& ch : m_vDecChannels) {
    // The setting goes to every channel's decoder, not just to the one carrying the user. The
    // decoders' answers are not collected, so the result is 0 even if none of them knows the user.
    if (ch && ch->FWDec()) ch->FWDec()->EnableOutputByUid(on, uidLow, uidHigh);
  }
  return 0;
}

int CFWTopo::WhiteListClearAudioRecvState(unsigned* uidLow, unsigned* uidHigh, unsigned count) {
  static const char* const kName = "WhiteListClearAudioRecvState";
  if (!m_pDmx) return -1;
  int outputs = 0;
  m_pDmx->GetOutputCount(&outputs);
  // A list longer than the demultiplexer's output count is logged and ignored with result 0, and
  // no stream is cleared. The negative test comes first because the cast would turn -1 into a huge
  // unsigned number and let the list pass.
  if (outputs < 0 || static_cast<unsigned>(outputs) < count) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo]%s, nListNum: %d > nStrmCnt: %d", kName, static_cast<int>(count),
             outputs);
    return 0;
  }
  // Null arrays are accepted only with a count of 0. Such an empty list matches nobody, so every
  // active channel within the limit is cleared.
  if (!m_bStarted.load() || !m_pNetSrc || (count > 0 && (!uidLow || !uidHigh))) return 0;
  const int channels = ChannelLimit();
  for (int i = 0; i < channels; ++i) {
    const CDmxCh* ch = m_pDmx->GetChannel(i);
    if (!ch || ch->GetState() != CDmxCh::kActive) continue;
    const uint64_t uid = ch->GetUID();
    PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo]%s, UID:%llu, DCS_STRM", kName, static_cast<unsigned long long>(uid));
    bool listed = false;
    for (unsigned k = 0; k < count && !listed; ++k) {
      // The high half is widened before the shift, since shifting a 32-bit value by 32 is
      // undefined. High 1 and low 5 make 4294967301, the same form as the channel's id.
      listed = ((static_cast<uint64_t>(uidHigh[k]) << 32) | uidLow[k]) == uid;
    }
    if (listed) continue;
    // The stream is ended through the network receive node, as an end-of-stream for that user, and
    // the channel is not changed here. The first cast keeps the low 32 bits of the id, the shift
    // yields the high ones.
    m_pNetSrc->ReceiveEOS(static_cast<unsigned>(uid), static_cast<unsigned>(uid >> 32));
    PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo][Info]%s, Clear recv state of uin %ld\n", kName,
             static_cast<long>(uid));
  }
  return 0;
}

int CFWTopo::SetSpeechMixCount(int count) {
  // The count is bounded twice: by the decode channels here and by the mixer's own stream count
  // below. 0 passes both checks.
  if (count < 0 || count > static_cast<int>(m_vDecChannels.size())) return kFWErrInvalidArgument;
  PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][Mix] SetStreamCountMixLimit: %d", count);
  if (!m_pMix) return kFWErrNullPointer;
  if (m_pMix->GetStrmCnt() < count) return kFWErrInvalidArgument;
  return m_pMix->SetMixLimit(count);
}

// ---- Send processing ----

int CFWTopo::EnableVAD(bool on) {
  if (!m_pPrep) return kFWErrNullPointer;
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  // While the observer needs the bit stream, a request to switch detection on is turned into off.
  // The caller's wish is not kept in this class, so IsVADEnabled reports the node's state and not
  // the request.
  if (observer && observer->NeedEnableBitStream()) {
    on = false;
    PYXO_LOG(PYXO_LOG_INFO,
             "[CFWTopo][Info] now vad force set to false,when CPYXODataObserver don't need bitstream,it will "
             "emit a "
             "signal to recover vad setting\n");
  }
  return m_pPrep->EnableVAD(on);
}

int CFWTopo::SetVADKind(int /*kind*/) { return m_pPrep ? 0 : kFWErrNullPointer; }

bool CFWTopo::IsVADEnabled() { return m_pPrep && m_pPrep->IsVADEnabled(); }

int CFWTopo::EnableAGC(bool on) { return m_pPrep ? m_pPrep->EnableAGC(on) : kFWErrNullPointer; }

bool CFWTopo::IsAGCEnabled() { return m_pPrep && m_pPrep->IsAGCEnabled(); }

int CFWTopo::ResetAGC() {
  if (!m_pPrep) return kFWErrNullPointer;
  // The node resets its gain control on the capture thread, at the next frame.
  return m_pPrep->ResetAGC();
}

int CFWTopo::EnableHLS(bool /*on*/) { return m_pPrep ? 0 : kFWErrNullPointer; }

int CFWTopo::EnableNS(bool on) {
  // Noise suppression is switched in the echo canceller's node, which is also where IsNSEnabled
  // reads it back.
  if (m_pAecmAec) m_pAecmAec->EnableANS(on);
  CPYXOEngineStat::GetInstance()->onReportRunStat(PYXO_RUN_NS, on);
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo][Info][Warning]  HighQuality scene  support NS,%s\n", OnOffLowercase(on));
  return 0;
}

bool CFWTopo::IsNSEnabled() { return m_pAecmAec && m_pAecmAec->IsANSEnabled(); }

// A graph without this node treats the setting as accepted and answers 0, unlike most of the
// forwarding calls here, which report a null pointer.
int CFWTopo::EnableAiNS(bool on) { return m_pAiNS ? m_pAiNS->EnableNS(on) : 0; }

bool CFWTopo::IsAiNSEnabled() { return m_pAiNS && m_pAiNS->IsNSEnable(); }

int CFWTopo::SetAiNSModelFilePath(const char* path) {
  return m_pAiNS ? m_pAiNS->SetAiNSModelFilePath(path) : 0;
}

int CFWTopo::EnableAEC(bool on) {
  return m_pAecmAec ? m_pAecmAec->SetExSetParam(on ? 1 : 0) : kFWErrNullPointer;
}

bool CFWTopo::IsAECEnabled() { return !m_pAecmAec || m_pAecmAec->GetExSetParam() == 1; }

int CFWTopo::EnableAGCW(bool /*on*/) {
  PYXO_LOG(PYXO_LOG_WARNING, "[CFWTopo]Not Support AgcW\n");
  return -1;
}

int CFWTopo::SetDSPOption(const char* name, void* value, int len) {
  if (!m_pMix) return -1;
  // The mixer signals success with 1 or more; this maps it to the facade's 0 and -1.
  return m_pMix->SetDSPOption(name, value, len) < 1 ? -1 : 0;
}

int CFWTopo::SetDSPParameter(const char* version, const char* name, float value, int flag) {
  // The pre-processing node is asked first, and the mixer sees the parameter only if that node did
  // not answer 1. A name known to both therefore takes effect in pre-processing alone.
  if (m_pPrep && m_pPrep->SetDSPParameter(version, name, value, flag) == 1) return 0;
  if (m_pMix && m_pMix->SetDSPParameter(version, name, value, flag) == 1) return 0;
  return -1;
}

int CFWTopo::GetDSPParameter(const char* name, void* out, int len) {
  if (m_pPrep && m_pPrep->GetDSPParameter(name, out, len) == 1) return 0;
  if (m_pMix && m_pMix->GetDSPParameter(name, out, len) == 1) return 0;
  // Neither node answered 1 for the name. The code differs from the setter's -1, so callers should
  // compare with 0 and not test for a negative value.
  return 1;
}

int CFWTopo::GetPESVinfo(char* a, char* b, int len, float* value) {
  return m_pPrep ? m_pPrep->GetPESVinfo(a, b, len, value) : -1;
}

int CFWTopo::SetFB(int value) { return m_pPrep ? m_pPrep->SetFB(value) : kFWErrNullPointer; }

int CFWTopo::SetDY(int value) { return m_pPrep ? m_pPrep->SetDY(value) : kFWErrNullPointer; }

int CFWTopo::EnableEnergyReport(bool on) {
  return m_pAutoEnc ? m_pAutoEnc->EnableEnergyReport(on) : kFWErrNullPointer;
}

int CFWTopo::GetFrameEnergy() { return m_pAutoEnc ? m_pAutoEnc->GetFrameEnergy() : 0; }

int CFWTopo::SetSoftwareStereoMix(bool on) {
  m_bSoftwareStereoMix = on;
  return 0;
}

int CFWTopo::ForceSetStereoMixByHook(bool on) {
  m_bStereoMixByHook = on;
  return 0;
}

// ---- Spatializer ----

int CFWTopo::EnableSpatializer(bool on) {
  if (m_vDecChannels.empty() || !m_pMix) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][ERROR] EnableSpatializer null");
    return -1;
  }
  return m_pMix->EnableSpatializer(on);
}

bool CFWTopo::IsEnableSpatializer() {
  if (m_vDecChannels.empty() || !m_pMix) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][ERROR] EnableSpatializer null");
    return false;
  }
  return m_pMix->IsEnableSpatializer();
}

int CFWTopo::UpdateSpatializer(unsigned uidLow, unsigned uidHigh, float azimuth, float elevation,
                               float distance) {
  if (m_vDecChannels.empty() || !m_pMix) {
    PYXO_LOG(PYXO_LOG_ERROR, "[CFWTopo][ERROR] EnableSpatializer null");
    return -1;
  }
  return m_pMix->UpdateSpatializer(uidLow, uidHigh, azimuth, elevation, distance);
}

int CFWTopo::UpdateSpatializer_xyz(unsigned uidLow, unsigned uidHigh, float x, float y, float z) {
  if (m_vDecChannels.empty() || !m_pMix) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] UpdateSpatializer_xyz null");
    return -1;
  }
  return m_pMix->UpdateSpatializer_xyz(uidLow, uidHigh, x, y, z);
}

// ---- Echo canceller ----

int CFWTopo::GetAecInfoStatistic(tagAECInfo_t* info) {
  return m_pAecmAec ? m_pAecmAec->GetAecInfoStatistic(info) : kFWErrNullPointer;
}

int CFWTopo::SetAecOption(const char* name, void* value, int len) {
  return m_pAecmAec ? m_pAecmAec->SetAecOption(name, value, len) : kFWErrNullPointer;
}

int CFWTopo::GetAecOption(const char* name, void* out, int len) {
  return m_pAecmAec ? m_pAecmAec->GetAecOption(name, out, len) : kFWErrNullPointer;
}

// ---- Statistics ----

int CFWTopo::GetRRStatisticsSize(int* size) { return m_oRRStatDetails.GetRRDetailsSize(size); }

// Same size query as for the reception statistics, so the two sizes agree as long as the table
// does not change between the calls.
int CFWTopo::GetFECStatisticsSize(int* size) { return m_oRRStatDetails.GetRRDetailsSize(size); }

int CFWTopo::GetJitterInfoSize(int* size) { return m_oRRStatDetails.GetJitterStatSize(size); }

int CFWTopo::GetJitterInfoStatistic(JITTERInfo_t* out, int* n) {
  return m_oRRStatDetails.GetJitterStatisticInfo(out, n);
}

int CFWTopo::GetPyxoArqInfoSize(int* size) { return m_oRRStatDetails.GetPyxoArqInfoSize(size); }

int CFWTopo::GetPyxoArqStat(ArqReport_t* out, int* n) { return m_oRRStatDetails.GetPyxoArqStat(out, n); }

int CFWTopo::GetRRStatistics(SERReport_t* out, int* n) {
  // On entry n holds the room in out, on return the number of records; no room at all is an error.
  // The two FEC getters below keep the same contract.
  if (!out || !n || *n == 0) return -1;
  // Switched-off statistics are not an error: the caller gets success with zero records.
  if (!m_bRRStatEnabled.load()) {
    *n = 0;
    return 0;
  }
  // On failure the count is cleared as well, so a caller that ignores the result does not read
  // records that were not filled in.
  if (m_oRRStatDetails.GetRRDetails(out, n) != 0) {
    *n = 0;
    return -1;
  }
  return 0;
}

int CFWTopo::GetFECStatistics(RSFECReport_t* out, int* n, unsigned* rate) {
  if (!out || !n || !rate || *n == 0) return -1;
  if (!m_bRRStatEnabled.load()) {
    *n = 0;
    return 0;
  }
  if (m_oRRStatDetails.GetFECStatistics(out, n, rate) != 0) {
    *n = 0;
    return -1;
  }
  return 0;
}

int CFWTopo::GetFECStatisticsUID(unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n) {
  if (!out || !n || *n == 0) return -1;
  if (!m_bRRStatEnabled.load()) {
    *n = 0;
    return 0;
  }
  if (m_oRRStatDetails.GetFECStatisticsUID(uidLow, uidHigh, out, n) != 0) {
    *n = 0;
    return -1;
  }
  return 0;
}

int CFWTopo::GetJitterStat(FWTJitterStat_t* out) {
  if (!out) return kFWErrNullPointer;
  memset(out, 0, sizeof(*out));
  return 0;
}

int CFWTopo::GetEngineStat(tagEngineStat_t* out) {
  if (!out) return kFWErrNullPointer;
  // Cleared first, so fields not assigned below read as 0.
  memset(out, 0, sizeof(*out));
  out->nSentPackets = m_pNetSink ? static_cast<uint32_t>(m_pNetSink->GetSentCount()) : 0;
  // With 24 decode channels this reports 20, with 6 it reports 6.
  out->nDecChannels =
      static_cast<uint32_t>(std::min(static_cast<int>(m_vDecChannels.size()), kMaxEngineStatChannels));
  return 0;
}

int CFWTopo::SetJitterMinDelay(int ms) {
  // Raises the request to the 80 ms floor: 30 becomes 80, 200 stays 200. Zero and negative values
  // end up at 80 too.
  const int delay = ms > kMinJitterDelayMs ? ms : kMinJitterDelayMs;
  for (auto& ch : m_vDecChannels) {
    if (ch && ch->Jitter()) ch->Jitter()->JSetJitterMinDelay(delay);
  }
  return 0;
}

int CFWTopo::SetJitterMaxDelayThreshold(int a, int b, int c) {
  // One zero replaces the whole set, so the caller's values are never mixed with defaults: 1200,
  // 0, 50 becomes 1600, 2000, 100.
  if (a == 0 || b == 0 || c == 0) {
    a = kDefaultMaxDelayA;
    b = kDefaultMaxDelayB;
    c = kDefaultMaxDelayC;
  }
  for (auto& ch : m_vDecChannels) {
    if (ch && ch->Jitter()) ch->Jitter()->JSetJitterMaxDelayThreshold(a, b, c);
  }
  return 0;
}

}  // namespace PX
