// Every function of the C header, called once outside a room (the context started, on the main
// thread) and once off the main thread, against the code the facades' rules give for each: the
// table also proves every declared function is defined and exported with C linkage.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/support/host_test_env.h"
#include "context/av_context_proxy.h"
#include "kyz/kyz_c_bridge.h"
#include "support/sched_test_support.h"

namespace {

// Turns each exported call into a text through a table of lambdas, so that results of different
// types are compared in the same way. The first test runs a row on the main thread, polls, runs
// the same lambda on a second thread, polls again and then checks both answers; the second test
// runs a table of null and zero arguments once each and checks a chosen few. The rows share one
// started context and the buffers below, so their order counts, and the row that stops the context
// stands last. This id is used for the start and for each row that passes the host's own id.
constexpr const char* kSelf = "1234567";
// A one-entry list for the route setter, which takes a pointer to const char pointers and a
// separate count. The array itself is not const, so it converts to const char** without a cast.
const char* kIds[] = {"101"};
// Shared by the two route getters and the two device list getters. No lock is needed, because the
// main thread waits in join while the other thread runs a row. Its 64 bytes are also written out
// as the entry length in the device list rows, so shrinking the array means changing those rows
// too.
char g_buffer[64];
// Passed both for the own position and for another member's. It is not const because the C
// parameters are plain int position[3], which are pointers to non-const int.
int g_position[3] = {1, 2, 3};
// One vector stands in for forward, right and up alike. The three are therefore not a valid set of
// axes, which is enough here because no row reaches a room.
float g_axis[3] = {0.0f, 0.0f, 1.0f};
// The braces set each field to zero, so the karaoke row passes a defined struct and not stack or
// heap leftovers. The reverb struct below is made the same way.
_tag_IZKW_VOICE_TYPE_EQUALIZER g_equalizer{};
_tag_IZKW_VOICE_TYPE_REVERB g_reverb{};

// Numbers come out bare, 1007 as 1007, while texts go through the overload below. Callers cast to
// long long first, so a bool prints as 0 or 1 and a floating value would lose its fraction.
std::string Show(long long value) { return std::to_string(value); }
// The quotes keep an empty text visible and apart from a number: an empty text becomes two quote
// characters, which the table writes as "\"\"", and a text of 0 would not pass for the number 0.
std::string Show(const std::string& text) { return "\"" + text + "\""; }
// Building a std::string from a null pointer is undefined, so a null is turned into a readable
// word first. A function that returned null would then show as "(null)" in the failed comparison
// and the run would go on.
std::string Text(const char* text) { return text ? text : "(null)"; }
// Replaces the version by a fixed phrase when it equals what the C++ side reports, so the table
// need not be edited for each new version. Otherwise the real text comes back and appears in the
// failure message.
std::string SameAsFacade(const char* version) {
  // The null test comes first and short-circuits, so the std::string is never built from a null
  // pointer. The value compared against is asked afresh at each call, not stored when the table is
  // built.
  return version && std::string(version) == nskyz::av::AVContextProxy::CreateInstance()->GetVersion()
             ? "the facade's"
             : Text(version);
}

// The log folder the test runs with, so that setting it changes nothing.
const char* LogDir() {
  // Static so that the pointer returned stays valid after the function ends; a local string would
  // leave it dangling. Each call assigns the string again, so a pointer from an earlier call must
  // not be kept. The calls from the two threads do not overlap, because the second thread is
  // joined before the next row starts.
  static std::string s_dir;
  s_dir = nskyz::av::AVContextProxy::CreateInstance()->GetLogDir();
  return s_dir.c_str();
}

// One exported function with its call and the two answers expected of it. The lambda is run twice,
// first on the main thread and then on another, so it must be repeatable and must not depend on
// being run once.
struct Row {
  // Names the function in failure messages. Nothing ties it to the function the lambda really
  // calls, so both must be changed together.
  const char* name;
  // The parameter list as text, with "none" for an empty one. It is used only in failure messages
  // and plays no part in the call.
  const char* arguments;
  // Returns the answer already turned into text. The lambdas in the table capture nothing and
  // reach only globals, so they can run on either thread and after the function that built the
  // table has returned.
  std::function<std::string()> call;
  // Compared as text, so it must be spelled exactly as Show prints it: 1201 for a number, "\"\""
  // for an empty text. This call comes first, so it sees the state that earlier rows left.
  const char* outsideRoom;  // on the main thread, the context started, no room
  // The call behind this answer comes second, after the main thread's call has had its effect. In
  // many rows it is 1007 where the main thread gets another answer; where both columns agree, the
  // answer does not depend on the thread.
  const char* offMain;      // the same call from another thread
};

// Builds the table in the order in which it is run, and that order matters. The Stop row is last
// because the other rows expect a started context. The rows that read the PTT mic and speaker
// volume expect 100 and stand before the rows that set a volume of 1. The Destroy row comes early,
// and the row that asks for the started state soon after it still expects 1, so Destroy does not
// end the context here. A new row also needs the count in the test raised.
std::vector<Row> Rows() {
  return {
      {"DIRUDE_Poll", "none", [] { return Show(static_cast<long long>(DIRUDE_Poll())); }, "0", "1007"},
      {"DIRUDE_GetSDKVersion", "none", [] { return Show(SameAsFacade(DIRUDE_GetSDKVersion())); },
       "\"the facade's\"", "\"the facade's\""},
      {"DIRUDE_SetAppVersion", "const char* version",
       [] { return Show(static_cast<long long>(DIRUDE_SetAppVersion("101"))); }, "0", "0"},
      {"DIRUDE_AVContext_Start", "const char* headerVersion, const char* appId, const char* openId",
       [] {
         // The test has already started the context with these same arguments, so this is a second
         // start and is refused: 1003 on the main thread and 1007 off it. The context keeps
         // running, as the later row that expects 1 for the started state shows.
         return Show(
             static_cast<long long>(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", kSelf)));
       },
       "1003", "1007"},
      {"DIRUDE_AVContext_Destroy", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_Destroy())); }, "0", "0"},
      {"DIRUDE_AVContext_SetDelegate",
       "DIRUDE_EnterRoomCompleteCallback enterRoomCompleteCallback, DIRUDE_ExitRoomCompleteCallback "
       "exitRoomCompleteCallback, DIRUDE_RoomDisconnectCallback roomDisconnectCallback, "
       "DIRUDE_EndpointsUpdateInfoCallback endpointsUpdateInfoCallback, DIRUDE_OnRoomEventCallback "
       "onRoomEvent, DIRUDE_DeviceStateChangedCallback onDeviceStateChangedEvent, "
       "DIRUDE_AudioEngineReadyCallback audioEngineReadyCallback, DIRUDE_RoomQualityCallback "
       "roomQualityCallback, DIRUDE_DisableAudioIssueCallback disableAudioIssueCallback, "
       "DIRUDE_OnEventCallback onEventCallback",
       [] {
         // The comma operator runs the call, drops whatever it gives and passes 0 to Show, so this
         // row proves only that the call returns. That 0 is the row's own and not an answer of the
         // bridge. Ten nulls also mean that no host callback is registered for the rows that
         // follow.
         return Show((DIRUDE_AVContext_SetDelegate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr),
                      0));
       },
       "0", "0"},
      {"DIRUDE_AVContext_IsContextStarted", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_IsContextStarted())); }, "1", "1"},
      {"DIRUDE_AVContext_IsRoomEntered", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_IsRoomEntered())); }, "0", "0"},
      {"DIRUDE_AVContext_EnterRoom",
       "const char* roomId, const char* authBuffer, int authBufferLength, int roomType",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_EnterRoom("", "auth", 4, 1))); }, "0", "0"},
      {"DIRUDE_AVContext_ExitRoom", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_ExitRoom())); }, "1003", "1007"},
      {"DIRUDE_AVContext_SetLogLevel", "int levelWrite, int levelPrint",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetLogLevel(3, 3))); }, "0", "0"},
      {"DIRUDE_AVContext_SetLogPath", "const char* dir",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetLogPath(LogDir()))); }, "0", "0"},
      {"DIRUDE_AVContext_SetRegion", "const char* region",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRegion("DEFAULT"))); }, "0", "1007"},
      {"DIRUDE_AVContext_SetHost", "const char* chatHost, const char* pttHost",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetHost(nullptr, nullptr))); }, "1004",
       "1004"},
      {"DIRUDE_AVContext_CheckMic", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_CheckMic())); }, "0", "0"},
      {"DIRUDE_AVContext_CheckMicPermission", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_CheckMicPermission())); }, "0", "0"},
      {"DIRUDE_AVContext_StartRealTimeASR", "const char* language",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_StartRealTimeASR("cmn-Hans-CN"))); }, "1201",
       "1007"},
      {"DIRUDE_AVContext_StopRealTimeASR", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_StopRealTimeASR())); }, "1201", "1007"},
      {"DIRUDE_AVContext_Pause", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_Pause())); }, "0", "0"},
      {"DIRUDE_AVContext_Resume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_Resume())); }, "0", "0"},
      {"DIRUDE_AVContext_InitAgeDectection", "const char* firstModelPath, const char* secondModelPath",
       [] {
         // Both paths name files that do not exist, and the call still answers 0 on either thread:
         // a missing file is not reported in the return code. Null paths are different, as the
         // null test expects 1004 for them.
         return Show(
             static_cast<long long>(DIRUDE_AVContext_InitAgeDectection("/nonexistent/x", "/nonexistent/x")));
       },
       "0", "0"},
      {"DIRUDE_AVContext_EnableAgeDectection", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_EnableAgeDectection(true))); }, "1201",
       "1201"},
      {"DIRUDE_AVContext_SetRecvMixStreamCount", "int count",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRecvMixStreamCount(1))); }, "0", "1007"},
      {"DIRUDE_AVContext_GetAdvanceParams", "const char* key",
       [] { return Show(Text(DIRUDE_AVContext_GetAdvanceParams("RecvMixStreamCount"))); }, "\"\"", "\"\""},
      {"DIRUDE_AVContext_SetAdvanceParams", "const char* key, const char* value",
       [] {
         // Uses the key that the mix count test reads back from the parameter storage. The row
         // just before reads the same key through GetAdvanceParams and expects an empty text,
         // although a count of 1 was set a little earlier, so that getter does not show what the
         // count setter stored.
         return Show(static_cast<long long>(DIRUDE_AVContext_SetAdvanceParams("RecvMixStreamCount", "5")));
       },
       "0", "1007"},
      {"DIRUDE_AVContext_TrackingVolume", "float intervalSeconds",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_TrackingVolume(1.0f))); }, "0", "1001"},
      {"DIRUDE_AVContext_StopTrackingVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_StopTrackingVolume())); }, "0", "0"},
      {"DIRUDE_AVContext_SetAudioRole", "int role",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetAudioRole(1))); }, "0", "0"},
      {"DIRUDE_AVContext_SetRangeAudioMode", "int mode",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRangeAudioMode(1))); }, "0", "1007"},
      {"DIRUDE_AVContext_SetRangeAudioTeamID", "int teamId",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRangeAudioTeamID(1))); }, "0", "1007"},
      {"DIRUDE_AVRoom_GetQualityTips", "none", [] { return Show(Text(DIRUDE_AVRoom_GetQualityTips())); },
       "\"\"", "\"\""},
      {"DIRUDE_AVRoom_GetRoomType", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_GetRoomType())); }, "0", "0"},
      {"DIRUDE_AVRoom_ChangeRoomType", "int roomType, DIRUDE_ChangeRoomTypeCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_ChangeRoomType(1, nullptr))); }, "0", "1007"},
      {"DIRUDE_AVRoom_GetRoomID", "none", [] { return Show(Text(DIRUDE_AVRoom_GetRoomID())); }, "\"\"",
       "\"\""},
      {"DIRUDE_AVRoom_UpdateAudioRecvRange", "int range",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_UpdateAudioRecvRange(1))); }, "1201", "1007"},
      {"DIRUDE_AVRoom_UpdateSpatializerRecvRange", "int range",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_UpdateSpatializerRecvRange(1))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoom_UpdateSelfPosition",
       "int position[3], float axisForward[3], float axisRight[3], float axisUp[3]",
       [] {
         // The same array serves as all three axes. Off the main thread the answer is 1007, while
         // the row for another member's position gives 1201 on both threads, so the two position
         // calls do not treat the thread alike.
         return Show(
             static_cast<long long>(DIRUDE_AVRoom_UpdateSelfPosition(g_position, g_axis, g_axis, g_axis)));
       },
       "1201", "1007"},
      {"DIRUDE_AVRoom_UpdateOtherPosition", "const char* openId, int position[3]",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_UpdateOtherPosition("101", g_position))); },
       "1201", "1201"},
      {"DIRUDE_AVRoom_StartRoomSharing",
       "const char* targetRoomId, const char* targetOpenId, const char* authBuffer, int authBufferLength",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_StartRoomSharing("101", "101", "101", 1))); },
       "1201", "1007"},
      {"DIRUDE_AVRoom_StopRoomSharing", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_StopRoomSharing())); }, "1201", "1007"},
      {"DIRUDE_AVRoom_SwitchRoom", "const char* targetRoomId, const char* authBuffer, int authBufferLength",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_SwitchRoom("101", "101", 1))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoom_SendCustomData", "const char* data, int length, int repeatCount",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_SendCustomData("101", 1, 1))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoom_StopSendCustomData", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_StopSendCustomData())); }, "1201", "1007"},
      {"DIRUDE_AVRoom_SendCustomStreamData", "const char* data, int length",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_SendCustomStreamData("101", 1))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoom_SetCustomStreamDataCallback",
       "DIRUDE_CustomStreamDataCallback callback, void* userData",
       [] {
         // Both the callback and its user data are null, which for this function is the way to
         // pass no callback at all. The answer is 1201 even so, on both threads.
         return Show(static_cast<long long>(DIRUDE_AVRoom_SetCustomStreamDataCallback(nullptr, nullptr)));
       },
       "1201", "1201"},
      {"DIRUDE_AVRoom_SetServerAudioRoute",
       "int sendType, const char** sendOpenIds, int sendCount, int recvType, const char** recvOpenIds, int "
       "recvCount",
       [] {
         // The same shape of route that is accepted inside a room in the conventions test: send
         // type 4 with a list, receive type 2 with none. The 1201 here thus comes from being
         // outside a room and not from the arguments.
         return Show(static_cast<long long>(DIRUDE_AVRoom_SetServerAudioRoute(4, kIds, 1, 2, nullptr, 0)));
       },
       "1201", "1007"},
      {"DIRUDE_AVRoom_GetCurrentSendAudioRoute", "char* buffer, int size",
       [] {
         // sizeof works because g_buffer is an array; for a pointer it would give the pointer's
         // size. The 0 is the answer outside a room, and the conventions test shows that the
         // buffer is cleared even then. Both threads get the same answer.
         return Show(
             static_cast<long long>(DIRUDE_AVRoom_GetCurrentSendAudioRoute(g_buffer, sizeof g_buffer)));
       },
       "0", "0"},
      {"DIRUDE_AVRoom_GetCurrentRecvAudioRoute", "char* buffer, int size",
       [] {
         // Writes into the same buffer as the row before. That is harmless because only the
         // returned number is looked at, not the text, and each call ends before the next begins.
         return Show(
             static_cast<long long>(DIRUDE_AVRoom_GetCurrentRecvAudioRoute(g_buffer, sizeof g_buffer)));
       },
       "0", "0"},
      {"DIRUDE_AVRoomManager_EnableMic", "bool enable, const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableMic(true, "101"))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoomManager_EnableSpeaker", "bool enable, const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableSpeaker(true, "101"))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoomManager_EnableAudioCaptureDevice", "bool enable, const char* openId",
       [] {
         // This function takes a member's id besides the flag, unlike the one of the same ending
         // under AVAudioCtrl, which has a row of its own further down. Both answer 1201 on the
         // main thread and 1007 off it.
         return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioCaptureDevice(true, "101")));
       },
       "1201", "1007"},
      {"DIRUDE_AVRoomManager_EnableAudioPlayDevice", "bool enable, const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioPlayDevice(true, "101"))); },
       "1201", "1007"},
      {"DIRUDE_AVRoomManager_EnableAudioSend", "bool enable, const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioSend(true, "101"))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoomManager_EnableAudioRecv", "bool enable, const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioRecv(true, "101"))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoomManager_GetMicState", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_GetMicState("101"))); }, "1201", "1007"},
      {"DIRUDE_AVRoomManager_GetSpeakerState", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_GetSpeakerState("101"))); }, "1201",
       "1007"},
      {"DIRUDE_AVRoomManager_ForbidUserOperation", "bool forbid, const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_ForbidUserOperation(true, "101"))); },
       "1201", "1007"},
      {"DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice(true))); }, "1201",
       "1007"},
      {"DIRUDE_AVAudioCtrl_EnableAudioPlayDevice", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioPlayDevice(true))); }, "1201",
       "1007"},
      {"DIRUDE_AVAudioCtrl_IsAudioCaptureDeviceEnabled", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioCaptureDeviceEnabled())); }, "0",
       "0"},
      {"DIRUDE_AVAudioCtrl_IsAudioPlayDeviceEnabled", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioPlayDeviceEnabled())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_EnableAudioSend", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioSend(true))); }, "1201", "1007"},
      {"DIRUDE_AVAudioCtrl_EnableAudioRecv", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioRecv(true))); }, "1201", "1007"},
      {"DIRUDE_AVAudioCtrl_IsAudioSendEnabled", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioSendEnabled())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_IsAudioRecvEnabled", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioRecvEnabled())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_EnableLoopBack", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableLoopBack(true))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_EnableMixSystemAudioToSend", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableMixSystemAudioToSend(true))); },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_EnableAudioDispatcher", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioDispatcher(true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_CheckDeviceMuteState", "DIRUDE_DeviceMuteStateCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_CheckDeviceMuteState(nullptr))); }, "0",
       "0"},
      {"DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback", "DIRUDE_AudioRouteChangeCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback(nullptr))); },
       "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetMicListCount", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicListCount())); }, "1", "0"},
      {"DIRUDE_AVAudioCtrl_GetMicList", "char* buffer, int entryLength, int count",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicList(g_buffer, 64, 1))); }, "0",
       "1007"},
      {"DIRUDE_AVAudioCtrl_SelectMic", "const char* deviceId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SelectMic("0"))); }, "0", "1007"},
      {"DIRUDE_AVAudioCtrl_GetSpeakerListCount", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerListCount())); }, "1", "0"},
      {"DIRUDE_AVAudioCtrl_GetSpeakerList", "char* buffer, int entryLength, int count",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerList(g_buffer, 64, 1))); }, "0",
       "1007"},
      {"DIRUDE_AVAudioCtrl_SelectSpeaker", "const char* deviceId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SelectSpeaker("0"))); }, "0", "1007"},
      {"DIRUDE_AVAudioCtrl_GetMicLevel", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicLevel())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetMicVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetMicVolume(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetMicVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicVolume())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetSpeakerLevel", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerLevel())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetSpeakerVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetSpeakerVolume(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetSpeakerVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerVolume())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID", "const char* openId, int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID("101", 1))); },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetSpeakerVolumeByOpenID", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerVolumeByOpenID("101"))); }, "0",
       "0"},
      {"DIRUDE_AVAudioCtrl_SetMicDeviceVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetMicDeviceVolume(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetMicDeviceVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicDeviceVolume())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetSpeakerDeviceVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetSpeakerDeviceVolume(1))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_GetSpeakerDeviceVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerDeviceVolume())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetSendStreamLevel", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSendStreamLevel())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetRecvStreamLevel", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetRecvStreamLevel("101"))); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetVolumeByUin", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetVolumeByUin("101"))); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_AddAudioBlackList", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AddAudioBlackList("101"))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_RemoveAudioBlackList", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RemoveAudioBlackList("101"))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_IsOpenIdInAudioBlackList", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsOpenIdInAudioBlackList("101"))); }, "0",
       "0"},
      {"DIRUDE_AVAudioCtrl_InitSpatializer", "const char* path",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_InitSpatializer("/nonexistent/x"))); },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_EnableSpatializer", "bool enable, bool applyTeam",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableSpatializer(true, true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_IsEnableSpatializer", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsEnableSpatializer())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetAudioMixCount", "int count",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAudioMixCount(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_AddSameTeamSpatializer", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AddSameTeamSpatializer("101"))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_RemoveSameTeamSpatializer", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RemoveSameTeamSpatializer("101"))); },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_AddSpatializerBlacklist", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AddSpatializerBlacklist("101"))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_RemoveSpatializerBlacklist", "const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RemoveSpatializerBlacklist("101"))); },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_ClearSpatializerBlacklist", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ClearSpatializerBlacklist())); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_StartAccompany",
       "const char* filePath, bool loop, int loopCount, int ducker, DIRUDE_AccompanyCompleteCallback "
       "callback",
       [] {
         // No looping, a loop count of 1, a ducker of 0 and no completion callback. The missing
         // file does not show: the answer is the same 1201 that the pause and resume rows get
         // without naming a file. As nothing was started, the play-end row below expects 1.
         return Show(static_cast<long long>(
             DIRUDE_AVAudioCtrl_StartAccompany("/nonexistent/x", false, 1, 0, nullptr)));
       },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_StopAccompany", "int ducker",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopAccompany(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_PauseAccompany", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseAccompany())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_ResumeAccompany", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeAccompany())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_IsAccompanyPlayEnd", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAccompanyPlayEnd())); }, "1", "1"},
      {"DIRUDE_AVAudioCtrl_EnableAccompanyPlay", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAccompanyPlay(true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_EnableAccompanyLoopBack", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAccompanyLoopBack(true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_SetAccompanyKey", "int key",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyKey(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_SetAccompanyVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyVolume(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetAccompanyVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyVolume())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeByMs", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeByMs())); }, "0",
       "0"},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeByMs", "none",
       [] {
         // The getters of this group have no separate error answer in the table: with nothing
         // playing they give 0 on both threads, while the setter for the same position gives 1201.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeByMs()));
       },
       "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeMsById", "const char* filePath",
       [] {
         // Asks by path and not for what is playing now. For a file that does not exist the answer
         // is 0, so a host cannot tell a missing file from one with no length by this number
         // alone.
         return Show(
             static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeMsById("/nonexistent/x")));
       },
       "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeMsById", "const char* filePath",
       [] {
         // The same path as in the row before, with the same 0. Nothing was started from this
         // path, as the row that starts an accompaniment is refused.
         return Show(static_cast<long long>(
             DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeMsById("/nonexistent/x")));
       },
       "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetAccompanyFileCurrentPlayedTimeByMs", "unsigned int timeMs",
       [] {
         // A position of 1 ms, which is refused with 1201 because of the missing room on both
         // threads. The parameter is unsigned, so a negative position cannot be passed as such.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyFileCurrentPlayedTimeByMs(1)));
       },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_PlayEffect",
       "int soundId, const char* filePath, bool loop, double pitch, double pan, int volume",
       [] {
         // Sound id 1, no looping, a pitch of 1.0, a pan of 0.0 and a volume of 100. The call is
         // refused, so the effect rows that follow, which use id 1 too, work on a sound that was
         // never started: their setters answer 1201 and their getters 0.
         return Show(static_cast<long long>(
             DIRUDE_AVAudioCtrl_PlayEffect(1, "/nonexistent/x", false, 1.0, 0.0, 100)));
       },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_PauseEffect", "int soundId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseEffect(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_ResumeEffect", "int soundId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeEffect(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_StopEffect", "int soundId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopEffect(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_PauseAllEffects", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseAllEffects())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_ResumeAllEffects", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeAllEffects())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_StopAllEffects", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopAllEffects())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetEffectsVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetEffectsVolume())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetEffectsVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetEffectsVolume(1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetEffectVolume", "int soundId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetEffectVolume(1))); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetEffectVolume", "int soundId, int volume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetEffectVolume(1, 1))); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_EnableEffectSend", "int soundId, bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableEffectSend(1, true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_SetEffectFileCurrentPlayedTimeByMs", "int soundId, unsigned int timeMs",
       [] {
         // The first 1 is the sound id and the second the time in milliseconds; both are plain
         // integers, so swapped arguments would not be noticed here. The matching getter, in the
         // next row, answers 0.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetEffectFileCurrentPlayedTimeByMs(1, 1)));
       },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_GetEffectFileCurrentPlayedTimeByMs", "int soundId",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetEffectFileCurrentPlayedTimeByMs(1))); },
       "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetVoiceType", "int voiceType",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetVoiceType(1))); }, "1201", "1007"},
      {"DIRUDE_AVAudioCtrl_SetKaraokeType", "int karaokeType",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetKaraokeType(1))); }, "1201", "1007"},
      {"DIRUDE_AVAudioCtrl_SetKaraokeTypeAdv",
       "struct _tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer, struct _tag_IZKW_VOICE_TYPE_REVERB* reverb",
       [] {
         // Passes the addresses of the zeroed globals, which outlive the call on either thread.
         // Off the main thread the answer is still 1201, while the plain voice type and karaoke
         // type rows just above it change to 1007.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetKaraokeTypeAdv(&g_equalizer, &g_reverb)));
       },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_StartRecord",
       "const char* filePath, int sampleRate, int channels, bool recordMic, bool recordRemote, bool "
       "recordAccompany",
       [] {
         // Records the microphone only, one channel at 48000. This is a different function from
         // StartRecording further down: it answers 1201 on both threads, where the other gives
         // 7014 and 1007.
         return Show(static_cast<long long>(
             DIRUDE_AVAudioCtrl_StartRecord("/nonexistent/x", 48000, 1, true, false, false)));
       },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_StopRecord", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopRecord())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_PauseRecord", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseRecord())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_ResumeRecord", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeRecord())); }, "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_EnableRecordLocalMic", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableRecordLocalMic(true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_EnableRecordAccompany", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableRecordAccompany(true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_EnableRecordRemote", "bool enable",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableRecordRemote(true))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_StartRecording",
       "int type, const char* dst, const char* accMix, const char* accPlay, DIRUDE_RecordingCompleteCallback "
       "callback",
       [] {
         // All three paths name the same missing file and no callback is given. Since the start is
         // refused with 7014, there is no recording for the stop, pause and resume rows that
         // follow, and they expect 1002 on the main thread. Off the main thread the whole group
         // answers 1007.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StartRecording(
             1, "/nonexistent/x", "/nonexistent/x", "/nonexistent/x", nullptr)));
       },
       "7014", "1007"},
      {"DIRUDE_AVAudioCtrl_StopRecording", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopRecording())); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_PauseRecording", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseRecording())); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_ResumeRecording", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeRecording())); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_SetAccompanyFile", "const char* accPlay",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyFile("/nonexistent/x"))); },
       "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_GetAccompanyTotalTimeByMs", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyTotalTimeByMs())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_GetRecordTimeByMs", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetRecordTimeByMs())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetRecordTimeByMs", "int timePlay, int timeRecord",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetRecordTimeByMs(1, 1))); }, "1002",
       "1007"},
      {"DIRUDE_AVAudioCtrl_SetRecordKaraokeType", "int type",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetRecordKaraokeType(1))); }, "1002",
       "1007"},
      {"DIRUDE_AVAudioCtrl_GetRecordFileDurationByMs", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetRecordFileDurationByMs())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_StartPreview", "DIRUDE_PreviewCompleteCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StartPreview(nullptr))); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_StopPreview", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopPreview())); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_PausePreview", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PausePreview())); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_ResumePreview", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumePreview())); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_SetPreviewTimeByMs", "int time",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetPreviewTimeByMs(1))); }, "1002", "1007"},
      {"DIRUDE_AVAudioCtrl_GetPreviewTimeByMs", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetPreviewTimeByMs())); }, "0", "0"},
      {"DIRUDE_AVAudioCtrl_SetMixWeights", "float mic, float acc",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetMixWeights(1.0f, 1.0f))); }, "0",
       "1007"},
      {"DIRUDE_AVAudioCtrl_AdjustAudioTimeByMs", "int time",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AdjustAudioTimeByMs(1))); }, "1002",
       "1007"},
      {"DIRUDE_AVAudioCtrl_MixRecordFile", "bool needMicData, DIRUDE_MixRecordCompleteCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_MixRecordFile(true, nullptr))); }, "1002",
       "1007"},
      {"DIRUDE_AVAudioCtrl_CancelMixRecordFile", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_CancelMixRecordFile())); }, "0", "1007"},
      {"DIRUDE_AVAudioCtrl_CleanTask", "none",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_CleanTask())); }, "0", "1007"},
      {"DIRUDE_AVAudioCtrl_InitVoiceChanger", "const char* dataPath",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_InitVoiceChanger("/nonexistent/x"))); },
       "7014", "1007"},
      {"DIRUDE_AVAudioCtrl_FetchVoiceChangerList", "DIRUDE_VoiceChangerListCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_FetchVoiceChangerList(nullptr))); }, "7014",
       "1007"},
      {"DIRUDE_AVAudioCtrl_SetVoiceChangerName", "const char* voiceName",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetVoiceChangerName("101"))); }, "7014",
       "1007"},
      {"DIRUDE_AVAudioCtrl_GetVoiceChangerParams", "none",
       [] { return Show(Text(DIRUDE_AVAudioCtrl_GetVoiceChangerParams())); }, "\"\"", "\"\""},
      {"DIRUDE_AVAudioCtrl_GetVoiceChangerParamValue", "const char* paramName",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetVoiceChangerParamValue("101"))); }, "0",
       "0"},
      {"DIRUDE_AVAudioCtrl_SetVoiceChangerParamValue", "const char* paramName, float value",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetVoiceChangerParamValue("101", 1.0f))); },
       "7014", "1007"},
      {"DIRUDE_AVAudioCtrl_RegisteAudioDataCallback", "int type, DIRUDE_AudioDataCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RegisteAudioDataCallback(0, nullptr))); },
       "1201", "1201"},
      {"DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback", "int type",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback(0))); }, "1201",
       "1201"},
      {"DIRUDE_AVAudioCtrl_SetAudioDataFormat", "int type, int sampleRate, int channelCount",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAudioDataFormat(0, 48000, 1))); },
       "1201", "1201"},
      {"DIRUDE_PTT_ApplyPTTAuthbuffer", "const char* authBuffer, int length",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_ApplyPTTAuthbuffer("auth", 4))); }, "0", "0"},
      {"DIRUDE_PTT_SetAppInfo", "const char* appId, const char* openId",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetAppInfo("1400", kSelf))); }, "0", "0"},
      // An empty path is taken and refused through the completion on the worker task.
      {"DIRUDE_PTT_StartRecording", "const char* filePath, DIRUDE_PTTRecordCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_StartRecording("", nullptr))); }, "0", "0"},
      {"DIRUDE_PTT_StopRecording", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_StopRecording())); }, "4104", "4104"},
      {"DIRUDE_PTT_CancelRecording", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_CancelRecording())); }, "4104", "4104"},
      {"DIRUDE_PTT_PauseRecording", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_PauseRecording())); }, "4104", "4104"},
      {"DIRUDE_PTT_ResumeRecording", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_ResumeRecording())); }, "4104", "4104"},
      {"DIRUDE_PTT_UploadRecordedFile", "const char* filePath, DIRUDE_PTTUploadCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_UploadRecordedFile("/nonexistent/x", nullptr))); },
       "0", "0"},
      {"DIRUDE_PTT_DownloadRecordedFile",
       "const char* fileId, const char* filePath, DIRUDE_PTTDownloadCallback callback",
       [] {
         // The 0 says only that the request was taken. The file id is made up and the path cannot
         // be written, so a failure can come only later, and with a null callback no one is told.
         // The polls and the worker flush after each row give such leftovers time to end.
         return Show(
             static_cast<long long>(DIRUDE_PTT_DownloadRecordedFile("101", "/nonexistent/x", nullptr)));
       },
       "0", "0"},
      {"DIRUDE_PTT_StartPlayFile", "const char* filePath, DIRUDE_PTTPlayCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_StartPlayFile("/nonexistent/x", nullptr))); }, "0",
       "0"},
      {"DIRUDE_PTT_StartPlayFileWithVoiceType",
       "const char* filePath, int voiceType, DIRUDE_PTTPlayCallback callback",
       [] {
         // The same path without a voice type is taken with 0 in the row before, so it is this
         // variant that is refused with 7014. The thread makes no difference.
         return Show(
             static_cast<long long>(DIRUDE_PTT_StartPlayFileWithVoiceType("/nonexistent/x", 1, nullptr)));
       },
       "7014", "7014"},
      {"DIRUDE_PTT_StopPlayFile", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_StopPlayFile())); }, "20485", "20485"},
      {"DIRUDE_PTT_GetMicLevel", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetMicLevel())); }, "0", "0"},
      {"DIRUDE_PTT_GetMicVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetMicVolume())); }, "100", "100"},
      {"DIRUDE_PTT_SetMicVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetMicVolume(1))); }, "0", "1007"},
      {"DIRUDE_PTT_GetSpeakerLevel", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetSpeakerLevel())); }, "0", "0"},
      {"DIRUDE_PTT_GetSpeakerVolume", "none",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetSpeakerVolume())); }, "100", "100"},
      {"DIRUDE_PTT_SetSpeakerVolume", "int volume",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetSpeakerVolume(1))); }, "0", "1007"},
      {"DIRUDE_PTT_SetMaxMessageLength", "int timeMs",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetMaxMessageLength(60000))); }, "0", "0"},
      {"DIRUDE_PTT_SpeechToText",
       "const char* fileId, const char* language, const char* translateLanguage, "
       "DIRUDE_PTTSpeechToTextCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SpeechToText("101", "101", "101", nullptr))); },
       "0", "0"},
      {"DIRUDE_PTT_SetPTTSourceLanguage", "const char* language",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetPTTSourceLanguage("cmn-Hans-CN"))); }, "0", "0"},
      {"DIRUDE_PTT_StartRecordingWithStreamingRecognition",
       "const char* filePath, const char* language, const char* translateLanguage, "
       "DIRUDE_PTTStreamingCallback callback",
       [] {
         // The empty path is used for the same reason as in the StartRecording row above: the call
         // is taken with 0 and no recording begins that would have to be stopped. A usable path
         // could leave a recording running into the rows after it.
         return Show(static_cast<long long>(
             DIRUDE_PTT_StartRecordingWithStreamingRecognition("", "101", "101", nullptr)));
       },
       "0", "0"},
      {"DIRUDE_PTT_TranslateText",
       "const char* text, const char* sourceLanguage, const char* translateLanguage, "
       "DIRUDE_PTTTranslateCallback callback",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_TranslateText("101", "101", "101", nullptr))); },
       "0", "0"},
      {"DIRUDE_PTT_GetFileSize", "const char* filePath",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetFileSize("/nonexistent/x"))); }, "0", "0"},
      {"DIRUDE_PTT_GetVoiceFileDuration", "const char* filePath",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetVoiceFileDuration("/nonexistent/x"))); }, "0",
       "0"},
      {"DIRUDE_PTT_TextToSpeech",
       "const char* text, const char* voiceName, const char* languageCode, float speakingRate, "
       "DIRUDE_PTTTextToSpeechCallback callback",
       [] {
         // The voice and language are not real ones, and the call still answers 0 on both threads,
         // so the values are not judged in the return code. The speaking rate of 1.0 is the only
         // number passed.
         return Show(static_cast<long long>(DIRUDE_PTT_TextToSpeech("101", "101", "101", 1.0f, nullptr)));
       },
       "0", "0"},
      {"RnnNsSetWeightFile", "const char* path",
       [] { return Show(static_cast<long long>(RnnNsSetWeightFile(""))); }, "0", "0"},
      {"DIRUDE_AuthBuffer_GenAuthBuffer",
       "unsigned appId, const char* roomId, const char* openId, const char* key, unsigned char* buffer, "
       "unsigned bufferLength",
       [] {
         // The buffer is null and its length 0, so there is nowhere to write, and the call still
         // answers 56 on both threads. The call works from its arguments and does not need the
         // main thread. With other ids the number may differ, so change the expected text together
         // with the arguments.
         return Show(static_cast<long long>(
             DIRUDE_AuthBuffer_GenAuthBuffer(1400, "room-one", kSelf, "0123456789abcdef", nullptr, 0)));
       },
       "56", "56"},
      {"DIRUDE_AVContext_Stop", "none", [] { return Show(static_cast<long long>(DIRUDE_AVContext_Stop())); },
       "0", "1007"},
  };
}

// Runs the whole table once per thread kind against one context. A row is finished, its leftovers
// included, before the next one starts, so an answer can depend on the rows before it but not on
// timing between the two threads.
TEST(CBridgeExports, EveryFunctionAnswersOutsideARoomAndOffTheMainThreadAsTheFacadesSay) {
  // Declared first so that it is destroyed last, after the table and the started context's
  // leftovers are dealt with.
  hosttest::HostTestEnv env;
  // An ASSERT, because without a started context each later comparison would fail and hide the
  // real cause.
  ASSERT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", kSelf), 0);
  // The start finishes only while polling, so the table must not be run right after the 0 from
  // Start. Polling goes on until the bridge itself reports the context as started.
  ASSERT_TRUE(kyz_test::PollMarked([] { return DIRUDE_AVContext_IsContextStarted(); }));
  // Kept in a local, so that the references taken in the loop stay valid and the table is built
  // only once.
  const std::vector<Row> rows = Rows();
  // A guard against a row lost or added by accident. It counts rows and not distinct names, so two
  // rows for one function would pass here. Raise it with each function added to the header.
  EXPECT_EQ(rows.size(), 201u);
  // Failures inside the loop are EXPECTs, so one wrong row does not hide the ones after it. A row
  // that leaves something behind can still change a later row's answer, so read the first failure
  // first.
  for (const Row& row : rows) {
    // Called on the test's own thread, which is also the one that started the context and polls,
    // and so counts as the main thread.
    const std::string outside = row.call();
    // Handles what the first call queued before the second call is made. The refusal of an enter,
    // for example, arrives only in a poll and would otherwise mix with the second call's effects.
    kyz_test::PollAll();
    std::string offMain;
    // The lambda holds references to row and offMain. Both outlive the thread because it is joined
    // in the same pass of the loop.
    std::thread other([&] { offMain = row.call(); });
    // Waits before offMain is read, which makes the write on the other thread visible here and
    // keeps the two from touching the string at once. It also keeps the shared buffers free of
    // races. Since the main thread does not poll while it waits, a call that needed a poll to
    // return would hang here.
    other.join();
    // Polls a second time for whatever the other thread's call queued, so that the next row starts
    // without it.
    kyz_test::PollAll();
    // Some calls answer 0 at once and are refused later on the worker task, such as the PTT
    // recording with an empty path. Flushing the worker inside the loop keeps such work from
    // piling up over 201 rows.
    kyz_test::FlushWorker();
    // Checked only after both calls are done, so a mismatch on the main thread does not keep the
    // second call from running. The message joins name and arguments into something like
    // DIRUDE_AVContext_CheckMic(none).
    EXPECT_EQ(outside, row.outsideRoom) << row.name << "(" << row.arguments << ")";
    // The added words tell this failure from the one above, as both print the same function and
    // arguments.
    EXPECT_EQ(offMain, row.offMain) << row.name << "(" << row.arguments << ") off the main thread";
  }
  // Runs after the Stop row and before env is destroyed at the end of the scope, so that work
  // still queued does not outlive what it uses.
  kyz_test::SettleMainAndWorker();
}

// Null for every pointer and 0 for every number: each function answers without crashing, and a
// null text where a text is needed is refused.
struct NullRow {
  // Also the key under which the answer is stored, so it must be unique in the table: a repeated
  // name would overwrite the earlier answer and lower the count the test checks.
  const char* name;
  std::function<std::string()> call;
};

// Holds 198 of the functions in the table above. The three without a row are RnnNsSetWeightFile,
// DIRUDE_AuthBuffer_GenAuthBuffer and DIRUDE_AVContext_Stop. There is no expected value here,
// because for many rows it is enough that the call returns; the answers that matter are listed in
// the test. Flags are passed as false, and pointers as nullptr.
std::vector<NullRow> NullRows() {
  return {
      {"DIRUDE_Poll", [] { return Show(static_cast<long long>(DIRUDE_Poll())); }},
      {"DIRUDE_GetSDKVersion", [] { return Show(Text(DIRUDE_GetSDKVersion())); }},
      {"DIRUDE_SetAppVersion", [] { return Show(static_cast<long long>(DIRUDE_SetAppVersion(nullptr))); }},
      {"DIRUDE_AVContext_Start",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_Start(nullptr, nullptr, nullptr))); }},
      {"DIRUDE_AVContext_Destroy", [] { return Show(static_cast<long long>(DIRUDE_AVContext_Destroy())); }},
      {"DIRUDE_AVContext_SetDelegate",
       [] {
         // The comma expression again gives Show a 0 of its own. The first table passes the same
         // ten nulls, so this row repeats that call on a context that has not had the other table
         // run on it.
         return Show((DIRUDE_AVContext_SetDelegate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr),
                      0));
       }},
      {"DIRUDE_AVContext_IsContextStarted",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_IsContextStarted())); }},
      {"DIRUDE_AVContext_IsRoomEntered",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_IsRoomEntered())); }},
      {"DIRUDE_AVContext_EnterRoom",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_EnterRoom(nullptr, nullptr, 0, 0))); }},
      {"DIRUDE_AVContext_ExitRoom", [] { return Show(static_cast<long long>(DIRUDE_AVContext_ExitRoom())); }},
      {"DIRUDE_AVContext_SetLogLevel",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetLogLevel(0, 0))); }},
      {"DIRUDE_AVContext_SetLogPath",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetLogPath(nullptr))); }},
      {"DIRUDE_AVContext_SetRegion",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRegion(nullptr))); }},
      {"DIRUDE_AVContext_SetHost",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetHost(nullptr, nullptr))); }},
      {"DIRUDE_AVContext_CheckMic", [] { return Show(static_cast<long long>(DIRUDE_AVContext_CheckMic())); }},
      {"DIRUDE_AVContext_CheckMicPermission",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_CheckMicPermission())); }},
      {"DIRUDE_AVContext_StartRealTimeASR",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_StartRealTimeASR(nullptr))); }},
      {"DIRUDE_AVContext_StopRealTimeASR",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_StopRealTimeASR())); }},
      {"DIRUDE_AVContext_Pause", [] { return Show(static_cast<long long>(DIRUDE_AVContext_Pause())); }},
      {"DIRUDE_AVContext_Resume", [] { return Show(static_cast<long long>(DIRUDE_AVContext_Resume())); }},
      {"DIRUDE_AVContext_InitAgeDectection",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_InitAgeDectection(nullptr, nullptr))); }},
      {"DIRUDE_AVContext_EnableAgeDectection",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_EnableAgeDectection(false))); }},
      {"DIRUDE_AVContext_SetRecvMixStreamCount",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRecvMixStreamCount(0))); }},
      {"DIRUDE_AVContext_GetAdvanceParams",
       [] { return Show(Text(DIRUDE_AVContext_GetAdvanceParams(nullptr))); }},
      {"DIRUDE_AVContext_SetAdvanceParams",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetAdvanceParams(nullptr, nullptr))); }},
      {"DIRUDE_AVContext_TrackingVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_TrackingVolume(0.0f))); }},
      {"DIRUDE_AVContext_StopTrackingVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_StopTrackingVolume())); }},
      {"DIRUDE_AVContext_SetAudioRole",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetAudioRole(0))); }},
      {"DIRUDE_AVContext_SetRangeAudioMode",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRangeAudioMode(0))); }},
      {"DIRUDE_AVContext_SetRangeAudioTeamID",
       [] { return Show(static_cast<long long>(DIRUDE_AVContext_SetRangeAudioTeamID(0))); }},
      {"DIRUDE_AVRoom_GetQualityTips", [] { return Show(Text(DIRUDE_AVRoom_GetQualityTips())); }},
      {"DIRUDE_AVRoom_GetRoomType", [] { return Show(static_cast<long long>(DIRUDE_AVRoom_GetRoomType())); }},
      {"DIRUDE_AVRoom_ChangeRoomType",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_ChangeRoomType(0, nullptr))); }},
      {"DIRUDE_AVRoom_GetRoomID", [] { return Show(Text(DIRUDE_AVRoom_GetRoomID())); }},
      {"DIRUDE_AVRoom_UpdateAudioRecvRange",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_UpdateAudioRecvRange(0))); }},
      {"DIRUDE_AVRoom_UpdateSpatializerRecvRange",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_UpdateSpatializerRecvRange(0))); }},
      {"DIRUDE_AVRoom_UpdateSelfPosition",
       [] {
         // No position and no axes. Each parameter is declared as an array of three, which in C is
         // only a pointer, so null can be passed and the compiler does not object.
         return Show(
             static_cast<long long>(DIRUDE_AVRoom_UpdateSelfPosition(nullptr, nullptr, nullptr, nullptr)));
       }},
      {"DIRUDE_AVRoom_UpdateOtherPosition",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_UpdateOtherPosition(nullptr, nullptr))); }},
      {"DIRUDE_AVRoom_StartRoomSharing",
       [] {
         // The target room, the target member and the auth data are all null, and the auth length
         // is 0 to match. A length above 0 with a null pointer is not tried here.
         return Show(static_cast<long long>(DIRUDE_AVRoom_StartRoomSharing(nullptr, nullptr, nullptr, 0)));
       }},
      {"DIRUDE_AVRoom_StopRoomSharing",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_StopRoomSharing())); }},
      {"DIRUDE_AVRoom_SwitchRoom",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_SwitchRoom(nullptr, nullptr, 0))); }},
      {"DIRUDE_AVRoom_SendCustomData",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_SendCustomData(nullptr, 0, 0))); }},
      {"DIRUDE_AVRoom_StopSendCustomData",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_StopSendCustomData())); }},
      {"DIRUDE_AVRoom_SendCustomStreamData",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_SendCustomStreamData(nullptr, 0))); }},
      {"DIRUDE_AVRoom_SetCustomStreamDataCallback",
       [] {
         // The same call as in the first table, where it answers 1201 outside a room. Null is that
         // row's normal argument too, so nothing new is expected.
         return Show(static_cast<long long>(DIRUDE_AVRoom_SetCustomStreamDataCallback(nullptr, nullptr)));
       }},
      {"DIRUDE_AVRoom_SetServerAudioRoute",
       [] {
         // Both types are 0 and both lists are null with a count of 0. The conventions test covers
         // the neighbouring case inside a room, a null list with a count of 3, which is taken as
         // an empty list and refused.
         return Show(static_cast<long long>(DIRUDE_AVRoom_SetServerAudioRoute(0, nullptr, 0, 0, nullptr, 0)));
       }},
      {"DIRUDE_AVRoom_GetCurrentSendAudioRoute",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_GetCurrentSendAudioRoute(nullptr, 0))); }},
      {"DIRUDE_AVRoom_GetCurrentRecvAudioRoute",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoom_GetCurrentRecvAudioRoute(nullptr, 0))); }},
      {"DIRUDE_AVRoomManager_EnableMic",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableMic(false, nullptr))); }},
      {"DIRUDE_AVRoomManager_EnableSpeaker",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableSpeaker(false, nullptr))); }},
      {"DIRUDE_AVRoomManager_EnableAudioCaptureDevice",
       [] {
         // A null member id together with false, so this is a request to switch off for no one in
         // particular. Its answer is stored but not among those the test compares.
         return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioCaptureDevice(false, nullptr)));
       }},
      {"DIRUDE_AVRoomManager_EnableAudioPlayDevice",
       [] {
         // As with the capture device, the first table covers the case of true with a real id.
         // Only the return of the call is checked here.
         return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioPlayDevice(false, nullptr)));
       }},
      {"DIRUDE_AVRoomManager_EnableAudioSend",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioSend(false, nullptr))); }},
      {"DIRUDE_AVRoomManager_EnableAudioRecv",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_EnableAudioRecv(false, nullptr))); }},
      {"DIRUDE_AVRoomManager_GetMicState",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_GetMicState(nullptr))); }},
      {"DIRUDE_AVRoomManager_GetSpeakerState",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_GetSpeakerState(nullptr))); }},
      {"DIRUDE_AVRoomManager_ForbidUserOperation",
       [] { return Show(static_cast<long long>(DIRUDE_AVRoomManager_ForbidUserOperation(false, nullptr))); }},
      {"DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice(false))); }},
      {"DIRUDE_AVAudioCtrl_EnableAudioPlayDevice",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioPlayDevice(false))); }},
      {"DIRUDE_AVAudioCtrl_IsAudioCaptureDeviceEnabled",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioCaptureDeviceEnabled())); }},
      {"DIRUDE_AVAudioCtrl_IsAudioPlayDeviceEnabled",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioPlayDeviceEnabled())); }},
      {"DIRUDE_AVAudioCtrl_EnableAudioSend",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioSend(false))); }},
      {"DIRUDE_AVAudioCtrl_EnableAudioRecv",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioRecv(false))); }},
      {"DIRUDE_AVAudioCtrl_IsAudioSendEnabled",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioSendEnabled())); }},
      {"DIRUDE_AVAudioCtrl_IsAudioRecvEnabled",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAudioRecvEnabled())); }},
      {"DIRUDE_AVAudioCtrl_EnableLoopBack",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableLoopBack(false))); }},
      {"DIRUDE_AVAudioCtrl_EnableMixSystemAudioToSend",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableMixSystemAudioToSend(false))); }},
      {"DIRUDE_AVAudioCtrl_EnableAudioDispatcher",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAudioDispatcher(false))); }},
      {"DIRUDE_AVAudioCtrl_CheckDeviceMuteState",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_CheckDeviceMuteState(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_GetMicListCount",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicListCount())); }},
      {"DIRUDE_AVAudioCtrl_GetMicList",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicList(nullptr, 0, 0))); }},
      {"DIRUDE_AVAudioCtrl_SelectMic",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SelectMic(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_GetSpeakerListCount",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerListCount())); }},
      {"DIRUDE_AVAudioCtrl_GetSpeakerList",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerList(nullptr, 0, 0))); }},
      {"DIRUDE_AVAudioCtrl_SelectSpeaker",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SelectSpeaker(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_GetMicLevel",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicLevel())); }},
      {"DIRUDE_AVAudioCtrl_SetMicVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetMicVolume(0))); }},
      {"DIRUDE_AVAudioCtrl_GetMicVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicVolume())); }},
      {"DIRUDE_AVAudioCtrl_GetSpeakerLevel",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerLevel())); }},
      {"DIRUDE_AVAudioCtrl_SetSpeakerVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetSpeakerVolume(0))); }},
      {"DIRUDE_AVAudioCtrl_GetSpeakerVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerVolume())); }},
      {"DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID(nullptr, 0))); }},
      {"DIRUDE_AVAudioCtrl_GetSpeakerVolumeByOpenID",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerVolumeByOpenID(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_SetMicDeviceVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetMicDeviceVolume(0))); }},
      {"DIRUDE_AVAudioCtrl_GetMicDeviceVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetMicDeviceVolume())); }},
      {"DIRUDE_AVAudioCtrl_SetSpeakerDeviceVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetSpeakerDeviceVolume(0))); }},
      {"DIRUDE_AVAudioCtrl_GetSpeakerDeviceVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSpeakerDeviceVolume())); }},
      {"DIRUDE_AVAudioCtrl_GetSendStreamLevel",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetSendStreamLevel())); }},
      {"DIRUDE_AVAudioCtrl_GetRecvStreamLevel",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetRecvStreamLevel(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_GetVolumeByUin",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetVolumeByUin(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_AddAudioBlackList",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AddAudioBlackList(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_RemoveAudioBlackList",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RemoveAudioBlackList(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_IsOpenIdInAudioBlackList",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsOpenIdInAudioBlackList(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_InitSpatializer",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_InitSpatializer(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_EnableSpatializer",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableSpatializer(false, false))); }},
      {"DIRUDE_AVAudioCtrl_IsEnableSpatializer",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsEnableSpatializer())); }},
      {"DIRUDE_AVAudioCtrl_SetAudioMixCount",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAudioMixCount(0))); }},
      {"DIRUDE_AVAudioCtrl_AddSameTeamSpatializer",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AddSameTeamSpatializer(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_RemoveSameTeamSpatializer",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RemoveSameTeamSpatializer(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_AddSpatializerBlacklist",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AddSpatializerBlacklist(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_RemoveSpatializerBlacklist",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RemoveSpatializerBlacklist(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_ClearSpatializerBlacklist",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ClearSpatializerBlacklist())); }},
      {"DIRUDE_AVAudioCtrl_StartAccompany",
       [] {
         // No path, no callback, and 0 for both the loop count and the ducker. The first table's
         // row differs in more than the path: it passes a loop count of 1.
         return Show(
             static_cast<long long>(DIRUDE_AVAudioCtrl_StartAccompany(nullptr, false, 0, 0, nullptr)));
       }},
      {"DIRUDE_AVAudioCtrl_StopAccompany",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopAccompany(0))); }},
      {"DIRUDE_AVAudioCtrl_PauseAccompany",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseAccompany())); }},
      {"DIRUDE_AVAudioCtrl_ResumeAccompany",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeAccompany())); }},
      {"DIRUDE_AVAudioCtrl_IsAccompanyPlayEnd",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_IsAccompanyPlayEnd())); }},
      {"DIRUDE_AVAudioCtrl_EnableAccompanyPlay",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAccompanyPlay(false))); }},
      {"DIRUDE_AVAudioCtrl_EnableAccompanyLoopBack",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableAccompanyLoopBack(false))); }},
      {"DIRUDE_AVAudioCtrl_SetAccompanyKey",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyKey(0))); }},
      {"DIRUDE_AVAudioCtrl_SetAccompanyVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyVolume(0))); }},
      {"DIRUDE_AVAudioCtrl_GetAccompanyVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyVolume())); }},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeByMs())); }},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeByMs",
       [] {
         // Takes no argument, so this is the same call as in the first table. It is listed so that
         // the two tables cover the same functions, bar the three left out.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeByMs()));
       }},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeMsById",
       [] {
         // A null path and not a missing file. The first table's row covers the missing file and
         // gets 0; for null only the return of the call is checked.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeMsById(nullptr)));
       }},
      {"DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeMsById",
       [] {
         // The second of the two getters that look up by path. Null has to be caught before it is
         // used as a text, since reading through it would end the whole test program and not just
         // this row.
         return Show(
             static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeMsById(nullptr)));
       }},
      {"DIRUDE_AVAudioCtrl_SetAccompanyFileCurrentPlayedTimeByMs",
       [] {
         // Position 0 is the start of the file and so an ordinary value, not an empty one. It is
         // the zero case only because the function has no pointer to pass as null.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyFileCurrentPlayedTimeByMs(0)));
       }},
      {"DIRUDE_AVAudioCtrl_PlayEffect",
       [] {
         // Each number is 0, which includes the sound id, the pitch and the volume. A pitch of 0.0
         // is the value most likely to matter in a division, where the first table uses 1.0.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PlayEffect(0, nullptr, false, 0.0, 0.0, 0)));
       }},
      {"DIRUDE_AVAudioCtrl_PauseEffect",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseEffect(0))); }},
      {"DIRUDE_AVAudioCtrl_ResumeEffect",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeEffect(0))); }},
      {"DIRUDE_AVAudioCtrl_StopEffect",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopEffect(0))); }},
      {"DIRUDE_AVAudioCtrl_PauseAllEffects",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseAllEffects())); }},
      {"DIRUDE_AVAudioCtrl_ResumeAllEffects",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeAllEffects())); }},
      {"DIRUDE_AVAudioCtrl_StopAllEffects",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopAllEffects())); }},
      {"DIRUDE_AVAudioCtrl_GetEffectsVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetEffectsVolume())); }},
      {"DIRUDE_AVAudioCtrl_SetEffectsVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetEffectsVolume(0))); }},
      {"DIRUDE_AVAudioCtrl_GetEffectVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetEffectVolume(0))); }},
      {"DIRUDE_AVAudioCtrl_SetEffectVolume",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetEffectVolume(0, 0))); }},
      {"DIRUDE_AVAudioCtrl_EnableEffectSend",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableEffectSend(0, false))); }},
      {"DIRUDE_AVAudioCtrl_SetEffectFileCurrentPlayedTimeByMs",
       [] {
         // Sound id 0 at time 0. As with the other effect rows here, no sound with this id has
         // been started.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetEffectFileCurrentPlayedTimeByMs(0, 0)));
       }},
      {"DIRUDE_AVAudioCtrl_GetEffectFileCurrentPlayedTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetEffectFileCurrentPlayedTimeByMs(0))); }},
      {"DIRUDE_AVAudioCtrl_SetVoiceType",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetVoiceType(0))); }},
      {"DIRUDE_AVAudioCtrl_SetKaraokeType",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetKaraokeType(0))); }},
      {"DIRUDE_AVAudioCtrl_SetKaraokeTypeAdv",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetKaraokeTypeAdv(nullptr, nullptr))); }},
      {"DIRUDE_AVAudioCtrl_StartRecord",
       [] {
         // A sample rate of 0 and 0 channels, with all three sources off, so there is nothing to
         // record and no format to record it in. A division by either number would show here.
         return Show(
             static_cast<long long>(DIRUDE_AVAudioCtrl_StartRecord(nullptr, 0, 0, false, false, false)));
       }},
      {"DIRUDE_AVAudioCtrl_StopRecord",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopRecord())); }},
      {"DIRUDE_AVAudioCtrl_PauseRecord",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseRecord())); }},
      {"DIRUDE_AVAudioCtrl_ResumeRecord",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeRecord())); }},
      {"DIRUDE_AVAudioCtrl_EnableRecordLocalMic",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableRecordLocalMic(false))); }},
      {"DIRUDE_AVAudioCtrl_EnableRecordAccompany",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableRecordAccompany(false))); }},
      {"DIRUDE_AVAudioCtrl_EnableRecordRemote",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_EnableRecordRemote(false))); }},
      {"DIRUDE_AVAudioCtrl_StartRecording",
       [] {
         // Type 0 with no target, no accompaniment paths and no callback. The first table passes
         // type 1 with paths and gets 7014, so this row differs in the type as well as in the
         // nulls.
         return Show(static_cast<long long>(
             DIRUDE_AVAudioCtrl_StartRecording(0, nullptr, nullptr, nullptr, nullptr)));
       }},
      {"DIRUDE_AVAudioCtrl_StopRecording",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopRecording())); }},
      {"DIRUDE_AVAudioCtrl_PauseRecording",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PauseRecording())); }},
      {"DIRUDE_AVAudioCtrl_ResumeRecording",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumeRecording())); }},
      {"DIRUDE_AVAudioCtrl_SetAccompanyFile",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAccompanyFile(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_GetAccompanyTotalTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetAccompanyTotalTimeByMs())); }},
      {"DIRUDE_AVAudioCtrl_GetRecordTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetRecordTimeByMs())); }},
      {"DIRUDE_AVAudioCtrl_SetRecordTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetRecordTimeByMs(0, 0))); }},
      {"DIRUDE_AVAudioCtrl_SetRecordKaraokeType",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetRecordKaraokeType(0))); }},
      {"DIRUDE_AVAudioCtrl_GetRecordFileDurationByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetRecordFileDurationByMs())); }},
      {"DIRUDE_AVAudioCtrl_StartPreview",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StartPreview(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_StopPreview",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_StopPreview())); }},
      {"DIRUDE_AVAudioCtrl_PausePreview",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_PausePreview())); }},
      {"DIRUDE_AVAudioCtrl_ResumePreview",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_ResumePreview())); }},
      {"DIRUDE_AVAudioCtrl_SetPreviewTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetPreviewTimeByMs(0))); }},
      {"DIRUDE_AVAudioCtrl_GetPreviewTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetPreviewTimeByMs())); }},
      {"DIRUDE_AVAudioCtrl_SetMixWeights",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetMixWeights(0.0f, 0.0f))); }},
      {"DIRUDE_AVAudioCtrl_AdjustAudioTimeByMs",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_AdjustAudioTimeByMs(0))); }},
      {"DIRUDE_AVAudioCtrl_MixRecordFile",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_MixRecordFile(false, nullptr))); }},
      {"DIRUDE_AVAudioCtrl_CancelMixRecordFile",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_CancelMixRecordFile())); }},
      {"DIRUDE_AVAudioCtrl_CleanTask",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_CleanTask())); }},
      {"DIRUDE_AVAudioCtrl_InitVoiceChanger",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_InitVoiceChanger(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_FetchVoiceChangerList",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_FetchVoiceChangerList(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_SetVoiceChangerName",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetVoiceChangerName(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_GetVoiceChangerParams",
       [] { return Show(Text(DIRUDE_AVAudioCtrl_GetVoiceChangerParams())); }},
      {"DIRUDE_AVAudioCtrl_GetVoiceChangerParamValue",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_GetVoiceChangerParamValue(nullptr))); }},
      {"DIRUDE_AVAudioCtrl_SetVoiceChangerParamValue",
       [] {
         // A null parameter name with a value of 0.0. The getter for the same null name is called
         // in the row before, so both directions are covered.
         return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetVoiceChangerParamValue(nullptr, 0.0f)));
       }},
      {"DIRUDE_AVAudioCtrl_RegisteAudioDataCallback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_RegisteAudioDataCallback(0, nullptr))); }},
      {"DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback(0))); }},
      {"DIRUDE_AVAudioCtrl_SetAudioDataFormat",
       [] { return Show(static_cast<long long>(DIRUDE_AVAudioCtrl_SetAudioDataFormat(0, 0, 0))); }},
      {"DIRUDE_PTT_ApplyPTTAuthbuffer",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_ApplyPTTAuthbuffer(nullptr, 0))); }},
      {"DIRUDE_PTT_SetAppInfo",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetAppInfo(nullptr, nullptr))); }},
      {"DIRUDE_PTT_StartRecording",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_StartRecording(nullptr, nullptr))); }},
      {"DIRUDE_PTT_StopRecording", [] { return Show(static_cast<long long>(DIRUDE_PTT_StopRecording())); }},
      {"DIRUDE_PTT_CancelRecording",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_CancelRecording())); }},
      {"DIRUDE_PTT_PauseRecording", [] { return Show(static_cast<long long>(DIRUDE_PTT_PauseRecording())); }},
      {"DIRUDE_PTT_ResumeRecording",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_ResumeRecording())); }},
      {"DIRUDE_PTT_UploadRecordedFile",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_UploadRecordedFile(nullptr, nullptr))); }},
      {"DIRUDE_PTT_DownloadRecordedFile",
       [] {
         // File id, path and callback are all null. Anything this call leaves for later is handled
         // by the poll after the row or by the worker flush after the loop, while the context is
         // still running.
         return Show(static_cast<long long>(DIRUDE_PTT_DownloadRecordedFile(nullptr, nullptr, nullptr)));
       }},
      {"DIRUDE_PTT_StartPlayFile",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_StartPlayFile(nullptr, nullptr))); }},
      {"DIRUDE_PTT_StartPlayFileWithVoiceType",
       [] {
         // Voice type 0 with a null path. With type 1 and a real text for the path the first table
         // expects 7014; no answer is fixed for this pair.
         return Show(static_cast<long long>(DIRUDE_PTT_StartPlayFileWithVoiceType(nullptr, 0, nullptr)));
       }},
      {"DIRUDE_PTT_StopPlayFile", [] { return Show(static_cast<long long>(DIRUDE_PTT_StopPlayFile())); }},
      {"DIRUDE_PTT_GetMicLevel", [] { return Show(static_cast<long long>(DIRUDE_PTT_GetMicLevel())); }},
      {"DIRUDE_PTT_GetMicVolume", [] { return Show(static_cast<long long>(DIRUDE_PTT_GetMicVolume())); }},
      {"DIRUDE_PTT_SetMicVolume", [] { return Show(static_cast<long long>(DIRUDE_PTT_SetMicVolume(0))); }},
      {"DIRUDE_PTT_GetSpeakerLevel",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetSpeakerLevel())); }},
      {"DIRUDE_PTT_GetSpeakerVolume",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetSpeakerVolume())); }},
      {"DIRUDE_PTT_SetSpeakerVolume",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetSpeakerVolume(0))); }},
      {"DIRUDE_PTT_SetMaxMessageLength",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetMaxMessageLength(0))); }},
      {"DIRUDE_PTT_SpeechToText",
       [] {
         // The file id, both languages and the callback are null. A completion that comes later
         // would have no callback to reach, so the implementation must cope with that as well as
         // with the missing texts.
         return Show(static_cast<long long>(DIRUDE_PTT_SpeechToText(nullptr, nullptr, nullptr, nullptr)));
       }},
      {"DIRUDE_PTT_SetPTTSourceLanguage",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_SetPTTSourceLanguage(nullptr))); }},
      {"DIRUDE_PTT_StartRecordingWithStreamingRecognition",
       [] {
         // All four are null. In the first table the path is an empty text and not null; the two
         // are kept apart because an empty text can be read and a null one cannot.
         return Show(static_cast<long long>(
             DIRUDE_PTT_StartRecordingWithStreamingRecognition(nullptr, nullptr, nullptr, nullptr)));
       }},
      {"DIRUDE_PTT_TranslateText",
       [] {
         // The text to translate is null too, not just the languages. As in the rows around it,
         // the answer is stored and not compared.
         return Show(static_cast<long long>(DIRUDE_PTT_TranslateText(nullptr, nullptr, nullptr, nullptr)));
       }},
      {"DIRUDE_PTT_GetFileSize",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetFileSize(nullptr))); }},
      {"DIRUDE_PTT_GetVoiceFileDuration",
       [] { return Show(static_cast<long long>(DIRUDE_PTT_GetVoiceFileDuration(nullptr))); }},
      {"DIRUDE_PTT_TextToSpeech",
       [] {
         // A speaking rate of 0.0 comes with the nulls, where the first table uses 1.0. This is
         // the last row, so whatever it leaves is handled by one poll and the worker flush that
         // follows the loop.
         return Show(
             static_cast<long long>(DIRUDE_PTT_TextToSpeech(nullptr, nullptr, nullptr, 0.0f, nullptr)));
       }},
  };
}

// Runs the null table once, on the main thread only. The chief check is that the loop reaches its
// end: a crash in any row stops the whole program, and the last row run is then the one to look
// at.
TEST(CBridgeExports, NullTextsAndZeroSizesAreAnsweredNeverACrash) {
  hosttest::HostTestEnv env;
  // Started with proper arguments before the table's own start with nulls. That second start is
  // expected to give 1004, while the first table gets 1003 for a second start with good arguments,
  // so the arguments are looked at before the state of the context.
  ASSERT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", kSelf), 0);
  // Waits for the start to finish, so that the rows meet a running context and are not turned away
  // merely because it is not yet up.
  ASSERT_TRUE(kyz_test::PollMarked([] { return DIRUDE_AVContext_IsContextStarted(); }));
  // Keyed by function name, so the few answers that matter can be looked up later without
  // depending on the order of the table.
  std::map<std::string, std::string> answers;
  // The table is a temporary here, and the range-for keeps it alive until the loop ends, so the
  // references to its rows stay valid.
  for (const NullRow& row : NullRows()) {
    // Each answer is stored and not judged at once, which lets the whole table run before the
    // first comparison.
    answers[row.name] = row.call();
    // Gives completions of this row a chance to run before the next call. A null callback would be
    // called here and not inside the row, so a crash at this line belongs to the row just run.
    kyz_test::PollAll();
  }
  // One flush for the whole table, unlike the first test, which flushes after each row. It comes
  // before the comparisons so that work with null arguments that reached the worker has also been
  // run.
  kyz_test::FlushWorker();
  // Counts distinct names, so it catches a repeated name as well as a missing row. It must be
  // checked before the loop below, because operator[] adds an entry for a name that is not there.
  EXPECT_EQ(answers.size(), 198u);
  // The answers that are fixed for null. Most are the 1004 that the conventions test shows as an
  // invalid argument. The device lists give -1 in place of a code, where a real buffer gets 0 in
  // the first table; functions that return a text give an empty one, written with its quotes; and
  // the route getter gives 0. Functions not listed may answer anything.
  const std::map<std::string, std::string> refused = {
      {"DIRUDE_AVContext_Start", "1004"},
      {"DIRUDE_AVContext_SetAdvanceParams", "1004"},
      {"DIRUDE_AVContext_GetAdvanceParams", "\"\""},
      {"DIRUDE_AVContext_InitAgeDectection", "1004"},
      {"DIRUDE_AVContext_SetLogPath", "1004"},
      {"DIRUDE_PTT_SetAppInfo", "1004"},
      {"DIRUDE_PTT_ApplyPTTAuthbuffer", "1004"},
      {"DIRUDE_AVAudioCtrl_GetMicList", "-1"},
      {"DIRUDE_AVAudioCtrl_GetSpeakerList", "-1"},
      {"DIRUDE_AVRoom_GetRoomID", "\"\""},
      {"DIRUDE_AVRoom_GetCurrentSendAudioRoute", "0"},
  };
  // A name misspelt in the list above would find an empty text and fail the comparison, since none
  // of the expected texts is empty, so a typing error cannot pass unnoticed.
  for (const auto& r : refused) EXPECT_EQ(answers[r.first], r.second) << r.first;
  // This table has no Stop row, so the context is still running here. Queued work is brought to an
  // end before env goes out of scope.
  kyz_test::SettleMainAndWorker();
}

}  // namespace
