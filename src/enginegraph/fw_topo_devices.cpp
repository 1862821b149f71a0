// The engine graph's device and volume operations behind the speaker and microphone controls.
#include <cstring>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/observer/volume_manager.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/fw_eng_err_str.h"
#include "enginegraph/fw_topo.h"
#include "engineos/pyxo_log.h"

namespace PX {

namespace {

// Top of the client's volume scale. The conversions below scale by kPercent in 64 bits, so even
// the largest unsigned volume can't overflow the product.
constexpr unsigned kFullVolume = 65535;
constexpr int kPercent = 100;

// The position in these lists is the number that GetCapDeviceManager and GetRndDeviceManager
// return, so reordering or inserting entries changes what callers see.
const char* const kCapManagers[] = {"WinWasapiCapture", "DSIn", "WaveIn", "InDevWrap"};
const char* const kRndManagers[] = {"WinWasapiRender", "DSOut", "WaveOut", "OutDevWrap"};

// N is deduced from the array, so a list can grow without a separate count. The comparison is
// exact and case-sensitive; a null or unknown name gives -1.
template <int N>
int ManagerIndex(const char* name, const char* const (&names)[N]) {
  if (!name) return -1;
  for (int i = 0; i < N; ++i) {
    if (strcmp(name, names[i]) == 0) return i;
  }
  return -1;
}

}  // namespace

int CFWTopo::VolumeToPercent(unsigned volume) {
  // Adding half of the divisor rounds to the nearest percent: 32768 gives (3276800 + 32767) /
  // 65535 = 50. Nothing is clamped, so 131070 gives 200.
  return static_cast<int>((static_cast<uint64_t>(volume) * kPercent + kFullVolume / 2) / kFullVolume);
}

unsigned CFWTopo::PercentToVolume(int percent) {
  // Truncates, so 50 percent becomes 32767. The lost fraction is less than one step of 65535, and
  // the rounding in VolumeToPercent therefore brings back the same percent. Negative input gives
  // 0, while input over 100 goes past 65535.
  return percent <= 0 ? 0u : static_cast<unsigned>(static_cast<uint64_t>(percent) * kFullVolume / kPercent);
}

// ---- Capture node ----

int CFWTopo::SetVirtual_Mic_Kind(int kind) {
  // The capture node may be absent. The capture calls below that return a node's result follow
  // this pattern: the node's own code when it exists, kFWErrNullPointer when it doesn't.
  return m_pAudCap ? m_pAudCap->SetVirtual_Mic_Kind(kind) : kFWErrNullPointer;
}

int CFWTopo::SetVirtual_Mic_Gain(unsigned gain) {
  return m_pAudCap ? m_pAudCap->SetVirtual_Mic_Gain(gain) : kFWErrNullPointer;
}

int CFWTopo::GetCapMicBoost(bool* on) {
  return m_pAudCap ? m_pAudCap->GetDevMicBoost(on) : kFWErrNullPointer;
}

int CFWTopo::SetCapMicBoost(bool on) { return m_pAudCap ? m_pAudCap->SetDevMicBoost(on) : kFWErrNullPointer; }

// A bool has no room for an error code, so a missing node reads as a device that isn't started.
bool CFWTopo::IsInDevStarted() { return m_pAudCap && m_pAudCap->IsDevStarted(); }

int CFWTopo::GetCapDevCnt(int* count) { return m_pAudCap ? m_pAudCap->GetDevCnt(count) : kFWErrNullPointer; }

int CFWTopo::GetCapDevName(int index, char* name, int nameLen, char* id, int idLen) {
  return m_pAudCap ? m_pAudCap->GetDevName(index, name, nameLen, id, idLen) : kFWErrNullPointer;
}

int CFWTopo::SelCapDev(int index) { return m_pAudCap ? m_pAudCap->SelDev(index) : kFWErrNullPointer; }

int CFWTopo::GetSelCapDev(int* index) { return m_pAudCap ? m_pAudCap->GetSelDev(index) : kFWErrNullPointer; }

int CFWTopo::GetCapDevLvl(unsigned* level) {
  // Cleared before the node is checked, so a meter shows 0 rather than an old value when there is
  // no capture node.
  if (level) *level = 0;
  return m_pAudCap ? m_pAudCap->GetDevLvl(level) : kFWErrNullPointer;
}

int CFWTopo::GetHardwareCapDevVol(unsigned* /*volume*/) { return m_pAudCap ? 0 : kFWErrNullPointer; }

int CFWTopo::SetHardwareCapDevVol(unsigned /*volume*/) { return m_pAudCap ? -1 : kFWErrNullPointer; }

int CFWTopo::GetCapMuteState(bool* /*mute*/) { return m_pAudCap ? 0 : kFWErrNullPointer; }

int CFWTopo::IsCapDeviceUseable() { return m_pAudCap ? 0 : kFWErrNullPointer; }

int CFWTopo::GetCurrentCapDeviceInfo(char* name, int nameLen, char* id, int idLen) {
  if (!m_pAudCap) return kFWErrNullPointer;
  // The node's call yields no status here; the 0 below says only that a capture node exists.
  m_pAudCap->GetCurrentDeviceInfo(name, nameLen, id, idLen);
  return 0;
}

int CFWTopo::StartMicCapture() { return m_pAudCap ? 0 : kFWErrNullPointer; }

int CFWTopo::StopMicCapture() { return m_pAudCap ? 0 : kFWErrNullPointer; }

int CFWTopo::GetCapDeviceManager() {
  // dynamic_cast of a null pointer gives null, so -1 covers three cases: no capture node, a node
  // without the extras interface, and a manager name that isn't in the list.
  CAudDevExtras* extras = dynamic_cast<CAudDevExtras*>(m_pAudCap.get());
  return extras ? ManagerIndex(extras->GetDeviceManagerName(), kCapManagers) : -1;
}

// Turns a gain back into a volume by searching the level table from the bottom. The first level
// whose gain reaches the given one wins, so a gain between two entries is reported as the later
// one. A gain above the whole table gives the volume of kMaxVolumeLevel.
unsigned CFWTopo::CapVolumeOfGain(float gain) {
  if (gain <= 0.0f) return 0;
  for (int k = 0; k < kVolumeLevels; ++k) {
    if (Myvolumes[k] >= gain) return PercentToVolume(k);
  }
  return PercentToVolume(kMaxVolumeLevel);
}

int CFWTopo::GetDigtalCapDevVol(unsigned* volume) {
  // The volume is worked out from the gain the preprocessing node holds now, not from the last
  // value set, so it comes back in whole percent steps and can differ from what SetDigtalCapDevVol
  // was given.
  if (!volume) return kFWErrNullPointer;
  if (!m_pPrep) return kFWErrNullPointer;
  *volume = CapVolumeOfGain(m_pPrep->GetGain());
  return 0;
}

int CFWTopo::SetDigtalCapDevVol(unsigned volume) {
  const int percent = VolumeToPercent(volume);
  PYXO_LOG(PYXO_LOG_INFO, "SetDevVol nVol = %d ---> nVolDbLevel = %d\n", static_cast<int>(volume), percent);
  // Reported before the node is checked, so the statistics also record a request that then fails
  // for want of m_pPrep.
  CPYXOEngineStat::GetInstance()->OnReportDigtalMicVolume(static_cast<uint32_t>(percent));
  // m_pPrep is only tested here. The new level travels through the data observer, and the
  // observer's result becomes the return value.
  if (!m_pPrep) return kFWErrNullPointer;
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  return observer ? observer->SetMicVolumeDB(percent) : kFWErrNullPointer;
}

// ---- Render node ----

bool CFWTopo::IsOutDevStarted() { return m_pAudRnd && m_pAudRnd->IsDevStarted(); }

int CFWTopo::GetOutDevCnt(int* count) { return m_pAudRnd ? m_pAudRnd->GetDevCnt(count) : kFWErrNullPointer; }

int CFWTopo::GetOutDevName(int index, char* name, int nameLen, char* id, int idLen) {
  return m_pAudRnd ? m_pAudRnd->GetDevName(index, name, nameLen, id, idLen) : kFWErrNullPointer;
}

int CFWTopo::SelOutDev(int index) {
  // Held until the node's SelDev has returned, so a device switch can't overlap other work done
  // under the graph lock.
  CSysAutoLock hold(&m_oGraphLock);
  return m_pAudRnd ? m_pAudRnd->SelDev(index) : kFWErrNullPointer;
}

int CFWTopo::GetSelOutDev(int* index) { return m_pAudRnd ? m_pAudRnd->GetSelDev(index) : kFWErrNullPointer; }

int CFWTopo::GetOutDevLvl(unsigned* level) {
  return m_pAudRnd ? m_pAudRnd->GetDevLvl(level) : kFWErrNullPointer;
}

int CFWTopo::GetDigtalOutDevVol(unsigned* volume) {
  if (!volume || !m_pAudRnd) return kFWErrNullPointer;
  // Starts at 0 because *volume is written whatever GetDevVol returns; a failing call that leaves
  // percent alone then yields volume 0 along with its error code.
  uint32_t percent = 0;
  const int r = m_pAudRnd->GetDevVol(&percent);
  *volume = PercentToVolume(static_cast<int>(percent));
  return r;
}

int CFWTopo::SetDigtalOutDevVol(unsigned volume) {
  // Checked before the report, unlike in SetDigtalCapDevVol, so a request without a render node
  // leaves no trace in the statistics.
  if (!m_pAudRnd) return kFWErrNullPointer;
  const int percent = VolumeToPercent(volume);
  PYXO_LOG(PYXO_LOG_INFO, "SetDevVol nVol = %d ---> nVolDbLevel = %d\n", static_cast<int>(volume), percent);
  CPYXOEngineStat::GetInstance()->OnReportDigtalSpkVolume(static_cast<uint32_t>(percent));
  return m_pAudRnd->SetDevVol(static_cast<uint32_t>(percent));
}

int CFWTopo::GetHardwareOutDevVol(unsigned* volume) { return volume ? 0 : -1; }

int CFWTopo::IsRndDeviceUseable() { return m_pAudRnd ? 0 : kFWErrNullPointer; }

int CFWTopo::GetCurrentRndDeviceInfo(char* name, int nameLen, char* id, int idLen) {
  if (!m_pAudRnd) return kFWErrNullPointer;
  m_pAudRnd->GetCurrentDeviceInfo(name, nameLen, id, idLen);
  return 0;
}

int CFWTopo::StartSpeakerCapture() { return m_pAudRnd ? 0 : kFWErrNullPointer; }

int CFWTopo::StopSpeakerCapture() { return m_pAudRnd ? 0 : kFWErrNullPointer; }

int CFWTopo::GetRndDeviceManager() {
  CAudDevExtras* extras = RndExtras();
  return extras ? ManagerIndex(extras->GetDeviceManagerName(), kRndManagers) : -1;
}

int CFWTopo::_GetBufSizeToPlay() {
  // A missing node gives the error code and a graph that isn't started gives 0, so a caller has to
  // tell the error apart from a size.
  if (!m_pAudRnd) return kFWErrNullPointer;
  return m_bStarted.load() ? m_pAudRnd->GetBufSizetoPlayout() : 0;
}

// ---- Talker volumes ----

int CFWTopo::SetSpeakerVolumeByOpenID(unsigned long long uid, int volume) {
  int r = 0;
  // User id 0 stands for the whole mix and goes to the mixer. Any other id is offered to every
  // channel's jitter buffer, whose results are ignored, so that branch returns 0 even if no
  // channel took it.
  if (uid == 0) {
    r = m_pMix ? m_pMix->SetVolume(volume) : kFWErrNullPointer;
  } else {
    for (auto& ch : m_vDecChannels) {
      if (ch && ch->Jitter()) ch->Jitter()->SetSpeakerVolumeByOpenID(uid, volume);
    }
  }
  // The lock covers only the map, not the loop above. The volume is stored even when the mixer was
  // missing, so GetSpeakerVolumeByOpenID and JitterUpdateVolume still find it later.
  CSysAutoLock hold(&m_oVolumeLock);
  m_mVolumes[uid] = volume;
  return r;
}

int CFWTopo::GetSpeakerVolumeByOpenID(unsigned long long uid) {
  CSysAutoLock hold(&m_oVolumeLock);
  // find, unlike operator[], adds no entry for an unknown user; such a user gets kDefaultVolume.
  const auto it = m_mVolumes.find(uid);
  return it == m_mVolumes.end() ? kDefaultVolume : it->second;
}

// ---- Device changes ----

int CFWTopo::RegisterDeviceEvent(IDeviceNotification* notification) {
  // The registration lives in the shared listener manager, not in this graph, and the fixed 0 says
  // nothing about whether it took effect.
  AudioObjectPropertyListenerManager::SharedInstance()->RegisterAudioDeviceNotification(notification);
  return 0;
}

int CFWTopo::UnregisterDeviceEvent() {
  AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
  return 0;
}

int CFWTopo::RegisterAudioDeviceNotification(IDeviceNotification* notification) {
  // The old registration is dropped first, so the new notification replaces it.
  UnregisterDeviceEvent();
  return RegisterDeviceEvent(notification);
}

}  // namespace PX
