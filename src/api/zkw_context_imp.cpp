/*
 * Hands out one process-wide context object and passes its calls on to the shared AVContextProxy
 * facade, in many cases after checking the host's texts. In the other direction, EnterRoom gives
 * the context to the facade as room delegate, and the On... callbacks turn room results into
 * numbered events with JSON text for the host's delegate. Both directions rely on plain
 * process-wide variables without a lock, so calls belong on the host's main thread. A failed
 * version check does not keep the factory from returning a context; it shows up later as the
 * return code of Init.
 */
#include "api/zkw_context_imp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "api/av_internal_room_events.h"
#include "api/host_text.h"
#include "api/zkw_host_events.h"
#include "context/av_context_proxy.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "vision/zkw_face_renderer_impl.h"
#include "vision/zkw_face_tracker_impl.h"
#include "vision/zkw_pose_tracker_impl.h"

using nskyz::av::AVContextProxy;
using nskyz::av::CheckHostTexts;
using nskyz::av::DeliverHostEvent;
using nskyz::av::HasHostDelegate;
using nskyz::av::HostText;
using nskyz::av::notifyEventResult;
using nskyz::av::WriteHostJsonCompact;
using nskyz::av::WriteHostJsonStyled;
using nskyz::av::ZKWFaceRenderer;
using nskyz::av::ZKWFaceTracker;
using nskyz::av::ZKWPoseTracker;
namespace avjson = nskyz::av::Json;
using namespace nskyz::av::room_events;

extern "C" {
const char DIVUVA_VERSION[] = KYZ_SDK_HEADER_VERSION;
bool DIVUVA_DEBUG = false;
// Starts true so that the first factory call makes the comparison.
bool sdk_match = true;
ZKWContextImp* g_av_context = nullptr;
}

namespace {

// The room events' JSON data; a missing key gives "" or 0.
std::string TextOf(const avjson::Value* data, const char* key) {
  // The object test comes before isMember, which JsonCpp allows only on an object or null. A
  // member of another type also gives "", so a number stored under the key is dropped, not
  // converted to text.
  if (!data || !data->isObject() || !data->isMember(key)) return "";
  const avjson::Value& v = (*data)[key];
  return v.isString() ? v.asString() : "";
}

// A number that fits a signed int, such as 200, is returned as it is. A larger one such as
// 4294967295 passes only isUInt and is cast, which gives -1 in two's complement. A string or a
// fraction such as 1.5 gives 0.
int IntOf(const avjson::Value* data, const char* key) {
  if (!data || !data->isObject() || !data->isMember(key)) return 0;
  const avjson::Value& v = (*data)[key];
  return v.isInt() ? v.asInt() : (v.isUInt() ? static_cast<int>(v.asUInt()) : 0);
}

// The n-th 32-bit field of a record the room hands with an event; 0 without a record.
uint32_t FieldOf(const void* data, int n) {
  if (!data) return 0;
  uint32_t field = 0;
  // Copying the bytes means the record needs no particular alignment; n = 2 reads bytes 8 to 11.
  // The record's length is not known here, so a caller may ask only for fields that its event's
  // record really has.
  std::memcpy(&field, static_cast<const uint8_t*>(data) + 4 * n, sizeof field);
  return field;
}

// Only a null pointer is caught; any other data must be a null-terminated string.
const char* TextData(const void* data) { return data ? static_cast<const char*>(data) : ""; }

// The result is not cached in this file, so the methods rely on CreateInstance giving back the
// live facade when it is called again.
AVContextProxy* Facade() { return AVContextProxy::CreateInstance(); }

bool SameVersion(const char* headerVersion) {
  if (!headerVersion) return false;  // nothing to read: a mismatch
  const size_t length = std::strlen(DIVUVA_VERSION);
  // The bound stops the scan one character past the expected size: against a seven-character
  // version, a nine-character text yields 8, which already differs from 7. Only texts of equal
  // length reach memcmp, so it never reads past the end of either.
  return strnlen(headerVersion, length + 1) == length &&
         std::memcmp(headerVersion, DIVUVA_VERSION, length) == 0;
}

}  // namespace

extern "C" IZKWContext* IZKWContextGetInstanceInner(const char* headerVersion) {
  // After one mismatch sdk_match is false, so the comparison and the log block are skipped from
  // then on, and a later call with the right version does not set it back. DIVUVA_DEBUG skips the
  // comparison but does not undo an earlier mismatch.
  if (sdk_match && !DIVUVA_DEBUG && !SameVersion(headerVersion)) {
    KYZ_LOGE("*****************************Critical Error*************************");
    // A null pointer for a %s conversion is undefined behaviour, hence the substitute text.
    KYZ_LOGE("header file do not match the bin file. h_version=%s, bin_version=%s",
             headerVersion ? headerVersion : "(null)", DIVUVA_VERSION);
    KYZ_LOGE("********************************************************************");
    sdk_match = false;
  }
  if (!g_av_context) {
    // The thread that gets the context is the main thread, as the first call of the C bridge is.
    Facade();
    g_av_context = new ZKWContextImp();
  }
  return g_av_context;
}

// The delegate is cleared first, so an event raised while the facade goes down finds no receiver
// and is dropped. The member objects are destroyed after this body, that is, after DestroyInstance
// has returned.
ZKWContextImp::~ZKWContextImp() {
  g_zkwDelegate = nullptr;
  AVContextProxy::DestroyInstance();
}

int ZKWContextImp::Poll() { return Facade()->Poll(); }

int ZKWContextImp::Pause() { return Facade()->Pause(); }

int ZKWContextImp::Resume() { return Facade()->Resume(); }

int ZKWContextImp::SetLogLevel(IZKW_LOG_LEVEL levelWrite, IZKW_LOG_LEVEL levelPrint) {
  // The static call needs no instance, so the levels are handed over before the next line can
  // bring a facade into being. The second call gives them to the instance and supplies the return
  // code.
  AVContextProxy::SetLogLevelBeforeFacade(levelWrite, levelPrint);
  return Facade()->SetLogLevel(levelWrite, levelPrint);
}

int ZKWContextImp::SetLogPath(const char* logDir) {
  // A result of 0 lets the call go on; any other value is an error code that goes straight back to
  // the host before the facade is touched. The same pattern opens many of the methods below.
  if (const int ret = CheckHostTexts("SetLogPath", {{"logDir", logDir, HostText::kPath}})) return ret;
  return Facade()->SetLogDir(logDir);
}

const char* ZKWContextImp::GetLogPath() {
  // The static string keeps the characters alive after the return. The next call overwrites it, so
  // a pointer from an earlier call must not be used after that; a host that needs the text for
  // longer has to copy it.
  static std::string s_logPath;
  s_logPath = Facade()->GetLogDir();
  return s_logPath.c_str();
}

// Replaces any earlier delegate at once; null turns delivery off. Only the pointer is stored, so
// the host keeps ownership and has to unregister the delegate before destroying it.
void ZKWContextImp::SetZKWDelegate(IZKWDelegate* delegate) {
  KYZ_LOGI("[API]delegate=%p", static_cast<void*>(delegate));
  g_zkwDelegate = delegate;
}

const char* ZKWContextImp::GetSDKVersion() { return Facade()->GetVersion(); }

void ZKWContextImp::SetAppVersion(const char* appVersion) {
  // With no return value to carry the code, a rejected text just ends the call and the facade is
  // not told.
  if (CheckHostTexts("SetAppVersion", {{"appVersion", appVersion, HostText::kId}}) != 0) return;
  Facade()->SetAppVersion(appVersion);
}

int ZKWContextImp::SetRegion(const char* region) {
  if (const int ret = CheckHostTexts("SetRegion", {{"region", region, HostText::kId}})) return ret;
  return Facade()->SetRegion(region);
}

void ZKWContextImp::SetHost(const char* chatHost, const char* pttHost) {
  // Both names are checked together, so one rejected name keeps the other from being set too.
  if (CheckHostTexts("SetHost",
                     {{"chatHost", chatHost, HostText::kHost}, {"pttHost", pttHost, HostText::kHost}}))
    return;
  Facade()->SetHost(chatHost, pttHost);
}

int ZKWContextImp::Init(const char* appId, const char* openId) {
  if (const int ret =
          CheckHostTexts("Init", {{"appId", appId, HostText::kId}, {"openId", openId, HostText::kId}}))
    return ret;
  m_ptt.SetAppInfo(appId, openId);
  // The start result is kept for later because the audio control is told after the start whatever
  // the outcome was.
  const int started = Facade()->Start(appId, openId);
  m_audioCtrl.OnInit();
  // A version mismatch takes the place of the start result: the host gets IZKW_ERR_SDK_NOT_MATCH
  // whatever Start returned, although Start has already run by then.
  return sdk_match ? started : IZKW_ERR_SDK_NOT_MATCH;
}

int ZKWContextImp::Uninit() {
  // The reverse order of Init: the audio control is told while the facade has not yet been
  // stopped.
  m_audioCtrl.OnUinit();
  return Facade()->Stop();
}

int ZKWContextImp::EnterRoom(const char* roomId, IZKW_ROOM_TYPE roomType, const char* authBuffer,
                             int bufferLen) {
  // Passing this as the delegate is what brings the room callbacks below to this object. The
  // context therefore has to live as long as the facade may call it; besides the code returned
  // here, the host gets an event from OnEnterRoomComplete.
  return Facade()->EnterRoom(roomId, roomType, authBuffer, bufferLen, this);
}

int ZKWContextImp::ExitRoom() { return Facade()->ExitRoom(); }

bool ZKWContextImp::IsRoomEntered() { return nskyz::av::util::IsAVCoreRoomMultiEntered(); }

int ZKWContextImp::SetRecvMixStreamCount(int count) {
  // At most eight characters, as the parameter has always been written.
  char text[10] = {};
  // The size of 9 includes the terminator: 12345678 fits whole, while 123456789 is cut to 12345678
  // and -12345678 to -1234567.
  std::snprintf(text, 9, "%d", count);
  return SetAdvanceParams("RecvMixStreamCount", text);
}

int ZKWContextImp::SetRangeAudioMode(IZKW_RANGE_AUDIO_MODE rangeAudioMode) {
  return Facade()->SetRangeAudioMode(rangeAudioMode);
}

int ZKWContextImp::SetRangeAudioTeamID(int teamId) { return Facade()->SetRangeAudioTeamID(teamId); }

int ZKWContextImp::SetAudioRole(IZKW_AUDIO_MEMBER_ROLE role) {
  // This is the facade's own audio control, not m_audioCtrl, which is what the host gets from
  // GetAudioCtrl.
  return Facade()->GetAudioCtrl()->SetAudioMemberRole(role);
}

int ZKWContextImp::SetAdvanceParams(const char* key, const char* value) {
  if (const int ret = CheckHostTexts("SetAdvanceParams",
                                     {{"key", key, HostText::kId}, {"value", value, HostText::kJson}}))
    return ret;
  return Facade()->SetParameter(key, value);
}

const char* ZKWContextImp::GetAdvanceParams(const char* key) {
  // A rejected key gives an empty text, not an error code, so the host cannot tell it from a
  // parameter whose value is empty.
  if (CheckHostTexts("GetAdvanceParams", {{"key", key, HostText::kId}}) != 0) return "";
  return Facade()->GetParameter(key);
}

// Goes through the overload with a language, so the default tag is checked and forwarded like one
// from the host.
int ZKWContextImp::StartRealTimeASR() { return StartRealTimeASR(kDefaultASRLanguage); }

int ZKWContextImp::StartRealTimeASR(const char* language) {
  if (const int ret = CheckHostTexts("StartRealTimeASR", {{"language", language, HostText::kLanguage}}))
    return ret;
  return Facade()->StartRealTimeASR(language);
}

int ZKWContextImp::StopRealTimeASR() { return Facade()->StopRealTimeASR(); }

int ZKWContextImp::EnableAgeDectection(bool enable) { return Facade()->EnableAgeDectection(enable); }

int ZKWContextImp::InitAgeDectection(const char* modelPath1, const char* modelPath2) {
  if (const int ret = CheckHostTexts("InitAgeDectection", {{"modelPath1", modelPath1, HostText::kPath},
                                                           {"modelPath2", modelPath2, HostText::kPath}}))
    return ret;
  // A missing path is an empty one.
  return Facade()->InitAgeDectection(modelPath1 ? modelPath1 : "", modelPath2 ? modelPath2 : "");
}

int ZKWContextImp::CheckMic() {
  const int state = Facade()->CheckMic();
  // States 0 to 5 pass unchanged; -1 or 6 becomes 1. A negative code from the facade is therefore
  // never seen by the host.
  return state < 0 || state > kMaxCheckMic ? 1 : state;
}

int ZKWContextImp::CheckMicPermission() {
  const int state = Facade()->CheckMicPermission();
  // Anything outside 0 to 2 becomes 3, which lies beyond the accepted states and so stays distinct
  // from them. In CheckMic the fallback 1 is also a regular state.
  return state < 0 || state > kMaxCheckMicPermission ? 3 : state;
}

// The objects reach the kits through the facade; without a kit every call answers its load failure.
IZKWFaceTracker* ZKWContextImp::CreateFaceTracker(const char* modelDir, const char* licensePath) {
  // The caller receives the only pointer to the new object. The context keeps none, so its
  // destructor does not release trackers or renderers; this holds for the two methods below as
  // well.
  return new ZKWFaceTracker(Facade(), modelDir, licensePath);
}

IZKWFaceRenderer* ZKWContextImp::CreateFaceRenderer(const char* modelDir, const char* licensePath) {
  return new ZKWFaceRenderer(Facade(), modelDir, licensePath);
}

IZKWPoseTracker* ZKWContextImp::CreatePoseTracker(const char* path1, const char* path2, const char* path3,
                                                  const char* path4, const char* path5, const char* path6) {
  return new ZKWPoseTracker(Facade(), path1, path2, path3, path4, path5, path6);
}

void ZKWContextImp::OnEnterRoomComplete(int result, const std::string& message) {
  // The text need only last for this call, as notifyEventResult copies it into its payload before
  // delivery.
  notifyEventResult(IZKW_EVENTID_ENTER_ROOM, result, message.c_str());
}

// The callback brings no result, so a fixed 0 and "" keep the payload in the same form as that of
// the enter event.
void ZKWContextImp::OnExitRoomComplete() { notifyEventResult(IZKW_EVENTID_EXIT_ROOM, 0, ""); }

void ZKWContextImp::OnRoomDisconnect(int result, const std::string& message) {
  notifyEventResult(IZKW_EVENTID_ROOM_DISCONNECT, result, message.c_str());
}

void ZKWContextImp::OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) {
  if (!HasHostDelegate()) return;
  avjson::Value payload(::Json::objectValue);
  payload["event_id"] = eventId;
  avjson::Value& list = payload["user_list"];  // stays null for an empty list
  // The first append turns the null into an array. Without ids the host therefore reads
  // "user_list":null, not an empty array.
  for (const std::string& id : ids) list.append(id);
  DeliverHostEvent(IZKW_EVENTID_ENDPOINTS_UPDATE_INFO, WriteHostJsonCompact(payload));
}

// Device changes that arrive through the room delegate produce no host event.
void ZKWContextImp::OnDeviceStateChangedEvent(int, const std::string&, bool) {}

void ZKWContextImp::OnDisableAudioIssue() {
  if (!HasHostDelegate()) return;
  avjson::Value payload(::Json::objectValue);
  payload["reason"] = kDisableAudioReason;
  DeliverHostEvent(IZKW_EVENTID_AUDIO_DISABLED, WriteHostJsonCompact(payload));
}

// The type decides what data points to: a JSON value, a record of 32-bit fields or a
// null-terminated text. Nothing can verify this at run time, so a case must use the reader that
// fits its event: TextOf and IntOf, FieldOf, or TextData.
void ZKWContextImp::OnRoomEvent(int type, int subType, void* data) {
  if (!HasHostDelegate()) return;
  // The cast happens before the type is known, so json may be read only in cases whose event
  // carries a JSON value.
  const auto* json = static_cast<avjson::Value*>(data);
  avjson::Value payload(::Json::objectValue);
  switch (type) {
    case kSystemAudioOnEvent:
    case kSystemAudioOffEvent:
      payload["result"] = subType;
      // Compact or styled form is chosen per event. Changing the writer leaves the data equal but
      // alters the white space and line breaks of the text the host receives.
      DeliverHostEvent(type == kSystemAudioOnEvent ? IZKW_EVENTID_SYSTEM_AUDIO_CAPTURE_START
                                                   : IZKW_EVENTID_SYSTEM_AUDIO_CAPTURE_STOP,
                       WriteHostJsonStyled(payload));
      return;
    case kRoomTypeEvent:
      // The cast keeps the sign: a field with all bits set is written as -1, not as 4294967295.
      payload["new_room_type"] = static_cast<int>(FieldOf(data, 0));
      payload["sub_event_type"] = subType;
      payload["result"] = 0;
      payload["error_info"] = "";
      DeliverHostEvent(IZKW_EVENTID_CHANGE_ROOM_TYPE, WriteHostJsonCompact(payload));
      return;
    case kSharingStartEvent:
    case kSharingStopEvent:
      payload["result"] = static_cast<int>(FieldOf(data, 0));
      DeliverHostEvent(
          type == kSharingStartEvent ? IZKW_EVENTID_ROOM_SHARING_START : IZKW_EVENTID_ROOM_SHARING_STOP,
          WriteHostJsonCompact(payload));
      return;
    case kAudioRouteEvent:
      payload["error_info"] = TextOf(json, "error_info");
      payload["sub_type"] = subType;
      // The room's key ErrorCode becomes the host's key result; if it is missing, the host reads
      // 0.
      payload["result"] = IntOf(json, "ErrorCode");
      DeliverHostEvent(IZKW_EVENTID_SERVER_AUDIO_ROUTE, WriteHostJsonCompact(payload));
      return;
    case kCustomDataEvent: {
      avjson::Value parsed;
      // Malformed text, or valid JSON that is an array or a number, ends here without an event,
      // since a named key can be set only on an object. A sub_type already in the object is
      // overwritten below; its other keys are passed on.
      if (!avjson::ParseJsonText(TextData(data), parsed) || !parsed.isObject()) return;
      parsed["sub_type"] = subType;
      DeliverHostEvent(IZKW_EVENTID_CUSTOM_DATA, WriteHostJsonCompact(parsed));
      return;
    }
    case kChorusEvent:
      payload["error_info"] = TextOf(json, "error_info");
      payload["result"] = IntOf(json, "ErrorCode");
      payload["Accompanier_Openid"] = TextOf(json, "Accompanier_Openid");
      payload["sub_type"] = subType;
      DeliverHostEvent(IZKW_EVENTID_CHORUS, WriteHostJsonStyled(payload));
      return;
    case kASREvent:
      // The text is passed on as received, neither parsed nor wrapped in a payload; null becomes
      // an empty text.
      DeliverHostEvent(IZKW_EVENTID_REALTIME_ASR, TextData(data));
      return;
    case kAgeEvent:
      payload["age_detected_result"] = IntOf(json, "age_detected_result");
      payload["result"] = IntOf(json, "result");
      DeliverHostEvent(IZKW_EVENTID_AGE_DETECTED, WriteHostJsonStyled(payload));
      return;
    case kUserCountEvent:
      // These counts stay unsigned, so a value above 2147483647 is not written as a negative
      // number.
      payload["AllUser"] = FieldOf(data, 0);
      payload["AccUser"] = FieldOf(data, 1);
      payload["ProxyUser"] = FieldOf(data, 2);
      DeliverHostEvent(IZKW_EVENTID_USER_COUNT, WriteHostJsonCompact(payload));
      return;
    case kAudioStreamsEvent:
      payload["AudioStreams"] = FieldOf(data, 0);
      DeliverHostEvent(IZKW_EVENTID_AUDIO_STREAMS, WriteHostJsonCompact(payload));
      return;
    case kTeamIdEvent:
      payload["error_info"] = TextOf(json, "error_info");
      payload["result"] = IntOf(json, "ErrorCode");
      payload["teamid"] = IntOf(json, "teamid");
      payload["sub_type"] = subType;
      DeliverHostEvent(IZKW_EVENTID_CHANGE_TEAMID, WriteHostJsonStyled(payload));
      return;
    case kQualityEvent: {
      float loss = 0.0f;
      const uint32_t lossBits = FieldOf(data, 1);
      // The field holds the bits of a float, so they are copied and not converted: 0x3E800000
      // becomes 0.25, while a cast would give 1048576000.
      std::memcpy(&loss, &lossBits, sizeof loss);
      payload["weight"] = FieldOf(data, 0);
      payload["loss"] = static_cast<double>(loss);
      payload["delay"] = FieldOf(data, 2);
      DeliverHostEvent(IZKW_EVENTID_QUALITY_STATE, WriteHostJsonCompact(payload));
      return;
    }
    case kRedirectStartEvent:
      notifyEventResult(IZKW_EVENTID_RECONNECT_START, 0, "");
      return;
    case kReconnectedEvent:
      notifyEventResult(IZKW_EVENTID_RECONNECT_SUCCESS, 0, "");
      return;
    case kSwitchRoomEvent:
      // Here subType serves as the result and the room's text as the error text.
      notifyEventResult(IZKW_EVENTID_SWITCH_ROOM, subType, TextData(data));
      return;
    case kEngineReadyEvent:
      notifyEventResult(IZKW_EVENTID_AUDIO_READY, subType, "");
      return;
    case kRoomOperatorEvent: {
      // The room's own value is extended in place, so the caller finds OperateType in it after the
      // return. The const pointer json would not allow that.
      auto* message = static_cast<avjson::Value*>(data);
      // Unlike the cases that fall back to "" and 0, a missing or non-object message sends no
      // event at all.
      if (!message || !message->isObject()) return;
      (*message)["OperateType"] = subType;
      DeliverHostEvent(IZKW_EVENTID_ROOM_MANAGEMENT_OPERATOR, WriteHostJsonStyled(*message));
      return;
    }
    // An unlisted type is dropped silently, so a new room event reaches the host only once it has
    // a case here.
    default:
      return;
  }
}
