// The room object's handlers of the room logic's connection, heartbeat and count notifications.
#include <sys/time.h>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "room/multi/av_room_multi_impl.h"

namespace nskyz {
namespace av {

namespace {
constexpr int kEventUserCount = 450;
constexpr int kEventAudioStreams = 451;
constexpr int kEventRedirectConnected = 1001;
constexpr int kRefusedOveruse = 1000;
constexpr int kReasonOveruse = 10007;
constexpr int kReasonServerResponse = 10003;
constexpr uint16_t kFullCpu = 10000;
}  // namespace

// Hundredths of a percent, both at most 10000 and the application's never above the system's.
void AVRoomMultiImpl::ClampCpu(uint16_t& appCpu, uint16_t& systemCpu) {
  // An application figure above the maximum is replaced by an estimate: 12000 with a system value
  // of 9000 gives 7000, with 11000 it gives 8000. With 1500 the subtraction wraps to 65036 and the
  // last line brings it down to 1500, so that line must stay last.
  if (appCpu > kFullCpu) appCpu = systemCpu > kFullCpu ? 8000 : static_cast<uint16_t>(systemCpu - 2000);
  if (systemCpu > kFullCpu) systemCpu = kFullCpu;
  if (appCpu > systemCpu) appCpu = systemCpu;
}

void AVRoomMultiImpl::RoomLogic_OnStateChanged(EDWKROOM_STATE oldState, EDWKROOM_STATE newState) {
  KYZ_LOGI("eStateOld = %d, eStateNew = %d", static_cast<int>(oldState), static_cast<int>(newState));
}

// Fills in what the heartbeat reports, then uses its rhythm to refresh the room quality and check
// the audio route. If one of the three pointers is null, nothing is done, those two steps
// included.
void AVRoomMultiImpl::RoomLogic_OnHelloBegin(uint32_t* clientTimeMs, uint16_t* appCpu, uint16_t* systemCpu) {
  if (clientTimeMs == nullptr || appCpu == nullptr || systemCpu == nullptr) return;
  *clientTimeMs = 0;
  *appCpu = static_cast<uint16_t>(static_cast<int>(m_cpuMonitor.get_cpu_usage() * 100));
  *systemCpu = static_cast<uint16_t>(static_cast<int>(m_cpuMonitor.get_cpu_rate() * 100));
  // Milliseconds since 1970 cut to 32 bits, so the value wraps about every 49.7 days.
  timeval now{};
  gettimeofday(&now, nullptr);
  *clientTimeMs = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000);
  ClampCpu(*appCpu, *systemCpu);
  UpdateRoomQuality();
  CheckAudioRouteState();  // posts itself to the main thread
}

void AVRoomMultiImpl::RoomLogic_OnServerRefused(uint16_t subCmd, EDWKCSRET_CODE code) {
  KYZ_LOGE("ERROR. AV_ERR_SERVER_NO_PERMISSION. SubCmd = %d retCode = %d", subCmd, static_cast<int>(code));
  // State 3 goes in before the exit, because OnRoomRequestCallback drops a reply that finds it; a
  // late enter reply then does not report a completion as well.
  if (IAVRoomContextServices* context = GetAVRoomContextServices()) context->SetRoomState(3);
  ExitRoom(static_cast<int>(code) == kRefusedOveruse ? kReasonOveruse : kReasonServerResponse);
}

void AVRoomMultiImpl::RoomLogic_OnConnectResume() {
  KYZ_LOGI("Room Redirect Break because of resume");
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventRedirectConnected, 0, nullptr);
}

void AVRoomMultiImpl::RoomLogic_OnRoomUserUpdate(uint32_t allUsers, uint32_t accUsers, uint32_t proxyUsers) {
  // Kept in a member because the event passes its address, which for a local would be dead after
  // the return.
  m_userCount = UserCount{allUsers, accUsers, proxyUsers};
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventUserCount, 0, &m_userCount);
}

void AVRoomMultiImpl::RoomLogic_OnAudioStreamsNumUpdate() {
  AVScopePtr<CDWKSession> s;
  if (!Session(s)) return;
  // The session keeps the count and says whether it changed (or a report is owed).
  if (!s->SetaudioStreamsNum(static_cast<uint32_t>(GetNumberofAudioStreams()))) return;
  // Read back from the session, which keeps the count, and stored in a member for the event's
  // pointer.
  m_audioStreams = s->GetaudioStreamsNumber();
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventAudioStreams, 0, &m_audioStreams);
}

// Acts on changes only. A call from another thread posts itself to the main thread and runs again
// there from the top, before m_selfAudioSelected is touched.
void AVRoomMultiImpl::RoomLogic_OnSelfAudioBeSelected(bool selected) {
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(
        MakeAsynCall<tag_ac_AVRoomMultiImplRoomLogic_OnSelfAudioBeSelected>(
            this, "RoomLogic_OnSelfAudioBeSelected", selected));
    return;
  }
  KYZ_LOGI("OnSelfAudioBeSelected bSelected[%d]", selected ? 1 : 0);
  if (selected == m_selfAudioSelected) return;
  m_selfAudioSelected = selected;
  const uint64_t self = AVContextInfo::selfTinyId();
  // The first list holds who starts speaking, the second who stops, in the same order as in
  // AudioLogic_OnUserSwitchInternal.
  if (selected)
    UpdateSpeakingEndpointList({self}, {});
  else
    UpdateSpeakingEndpointList({}, {self});
}
void AVRoomMultiImpl::AudioLogic_OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                                              std::vector<uint64_t> third, std::vector<uint64_t> fourth) {
  AudioLogic_OnUserSwitchInternal(std::move(started), std::move(stopped), std::move(third),
                                  std::move(fourth));
}

void AVRoomMultiImpl::AudioLogic_OnUserSwitchInternal(std::vector<uint64_t> started,
                                                      std::vector<uint64_t> stopped,
                                                      std::vector<uint64_t> third,
                                                      std::vector<uint64_t> fourth) {
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    // The lists are moved into the task, which then owns them, so they must not be read here
    // afterwards.
    MainThreadHelp::GetInstance()->PushTask(
        MakeAsynCall<tag_ac_AVRoomMultiImplAudioLogic_OnUserSwitchInternal>(
            this, "AudioLogic_OnUserSwitchInternal", std::move(started), std::move(stopped), std::move(third),
            std::move(fourth)));
    return;
  }
  UpdateSpeakingEndpointList(std::move(started), std::move(stopped));
}
void AVRoomMultiImpl::AudioLogic_OnDetectAudioDataIssue(uint32_t kind) {
  KYZ_LOGI("AudioLogic_OnDetectAudioDataIssue issueType = %u", kind);
  // Kind 0 alone reaches the host; other kinds are only logged.
  if (kind == 0 && MainThreadDelegate()) MainThreadDelegate()->OnDisableAudioIssue();
}

}  // namespace av
}  // namespace nskyz
