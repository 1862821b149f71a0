// izkw_context.h: the game host's interface: the context obtained from IZKWContextGetInstanceInner
// and the objects it hands out (room, room manager, audio control, audio effect control, voice
// messages), with the delegate that receives every event. The order of the virtual functions is the
// binary interface a host is compiled against; functions are only ever added at the end.
// Threads: every call belongs on the host's main thread, the thread that got the context first
// (IZKWContextGetInstanceInner); it stays the main thread for the process.
// - Checked: from another thread these answer IZKW_ERR_NOT_ON_MAIN_THREAD (1007) and change
//   nothing: Init, Uninit, Poll (runs none of the main thread's work), ExitRoom, SetRangeAudioMode,
//   SetRangeAudioTeamID, SetAdvanceParams, StartRealTimeASR and StopRealTimeASR; IZKWRoom's
//   ChangeRoomType, ranges, positions, sharing, SwitchRoom, server audio routes, custom data and
//   chorus; every IZKWRoomManager call; IZKWAudioCtrl's EnableMic, EnableSpeaker and the four
//   EnableAudio* switches, the device lists, GetCurrentMic/GetCurrentSpeaker and SelectMic/
//   SelectSpeaker; IZKWAudioEffectCtrl's SetVoiceType, SetKaraokeType and voice-changer calls.
//   EnterRoom answers 0 as always; its completion, event 1 in a later Poll on the main thread,
//   carries result 1007 and no room is entered.
// - Not checked: the other calls (getters, volumes, loopback, black lists, volume tracking,
//   SetHost, SetRegion, the log settings, SetZKWDelegate, accompaniment, effects and local
//   recording, and the voice messages of IZKWPTT). Call them on the main thread too; their events
//   still come there.
// - Callbacks: IZKWDelegate::DeliverEvent runs on the main thread, inside Poll or inside the call
//   that caused it. The audio-data callback (ZKWSetAudioDataCallback) runs on an audio-engine thread,
//   the custom-stream callback (SetCustomStreamDataCallback) on the room's network task.
#pragma once

#include "kyz/izkw_vision.h"
#include "kyz/kyz_export.h"
#include "kyz/kyz_types.h"

// The host's event receiver: event id and JSON text, the text valid during the call only.
class IZKWDelegate {
 public:
  virtual ~IZKWDelegate() = default;
  virtual void DeliverEvent(int eventId, const char* json) = 0;
};

class IZKWRoom {
 public:
  virtual ~IZKWRoom() = default;
  // Empty text outside a room; valid until the next call.
  virtual const char* GetQualityTips() = 0;
  // The outcome arrives as event 21.
  virtual int ChangeRoomType(IZKW_ROOM_TYPE roomType) = 0;
  virtual int GetRoomType() = 0;
  // Copies the room id without a NUL and returns its length; 0 outside a room or when size is short.
  virtual int GetRoomID(char* buffer, int size) = 0;
  virtual int UpdateAudioRecvRange(int range) = 0;
  virtual int UpdateSpatializerRecvRange(int range) = 0;
  virtual int UpdateSelfPosition(int position[3], float axisForward[3], float axisRight[3],
                                 float axisUp[3]) = 0;
  virtual int UpdateOtherPosition(const char* openId, int position[3]) = 0;
  virtual int StartRoomSharing(const char* targetRoomId, const char* targetOpenId, const char* authBuffer,
                               int authBufferLen) = 0;
  virtual int StopRoomSharing() = 0;
  virtual int SwitchRoom(const char* targetRoomId, const char* authBuffer, int authBufferLen) = 0;
  // Open ids come in rows of 128 characters, each row NUL-terminated.
  virtual int SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType, const char (*sendOpenIds)[128],
                                  int sendCount, IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType,
                                  const char (*recvOpenIds)[128], int recvCount) = 0;
  // Writes up to *count rows (ids of 128 or more characters are skipped), sets *count to the number
  // of ids in the route (at most 10) and returns the type.
  virtual IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE GetCurrentSendAudioRoute(char (*openIds)[128], int* count) = 0;
  virtual IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE GetCurrentRecvAudioRoute(char (*openIds)[128], int* count) = 0;
  virtual int SendCustomData(const void* data, int length, int repeatCount) = 0;
  virtual int StopSendCustomData() = 0;
  virtual int StartChorusWithOpenID(const char* openId) = 0;
  virtual int StopChorus() = 0;
  virtual int StartChorusVocalAccompaniment(const char* openId) = 0;
  virtual int StopChorusVocalAccompaniment() = 0;
  virtual int SendCustomStreamData(const void* data, int length) = 0;
  virtual int SetCustomStreamDataCallback(KYZCustomStreamDataCallback callback, void* userData) = 0;
};

// Asks another member (or "ALL") to switch its audio; answers arrive as event 6000.
class IZKWRoomManager {
 public:
  virtual ~IZKWRoomManager() = default;
  virtual int EnableMic(bool enable, const char* receiverId) = 0;
  virtual int EnableSpeaker(bool enable, const char* receiverId) = 0;
  virtual int EnableAudioCaptureDevice(bool enable, const char* receiverId) = 0;
  virtual int EnableAudioPlayDevice(bool enable, const char* receiverId) = 0;
  virtual int EnableAudioSend(bool enable, const char* receiverId) = 0;
  virtual int EnableAudioRecv(bool enable, const char* receiverId) = 0;
  virtual int GetMicState(const char* receiverId) = 0;
  virtual int GetSpeakerState(const char* receiverId) = 0;
  virtual int ForbidUserOperation(bool forbid, const char* receiverId) = 0;
};

class IZKWAudioCtrl {
 public:
  // The texts belong to the library: list entries while the device list stays, the current device
  // until the next query of the same direction.
  typedef struct _tag_ZKWAudioDeviceInfo {
    const char* pDeviceID;
    const char* pDeviceName;
  } ZKWAudioDeviceInfo;

  virtual ~IZKWAudioCtrl() = default;
  virtual int EnableMic(bool enable) = 0;
  virtual int GetMicState() = 0;
  virtual int EnableSpeaker(bool enable) = 0;
  virtual int GetSpeakerState() = 0;
  virtual int EnableAudioCaptureDevice(bool enable) = 0;
  virtual int EnableAudioPlayDevice(bool enable) = 0;
  virtual bool IsAudioCaptureDeviceEnabled() = 0;
  virtual bool IsAudioPlayDeviceEnabled() = 0;
  virtual int EnableAudioSend(bool enable) = 0;
  virtual int EnableAudioRecv(bool enable) = 0;
  virtual bool IsAudioSendEnabled() = 0;
  virtual bool IsAudioRecvEnabled() = 0;
  virtual int GetMicLevel() = 0;
  virtual int SetMicVolume(int volume) = 0;
  virtual int GetMicVolume() = 0;
  virtual int GetSpeakerLevel() = 0;
  virtual int SetSpeakerVolume(int volume) = 0;
  virtual int GetSpeakerVolume() = 0;
  virtual int SetSpeakerVolumeByOpenID(const char* openId, int volume) = 0;
  virtual int GetSpeakerVolumeByOpenID(const char* openId) = 0;
  virtual int GetMicListCount() = 0;
  virtual int GetMicList(ZKWAudioDeviceInfo* devices, int count) = 0;
  virtual int GetCurrentMic(ZKWAudioDeviceInfo& device) = 0;
  virtual int SelectMic(const char* deviceId) = 0;
  virtual int GetSpeakerListCount() = 0;
  virtual int GetSpeakerList(ZKWAudioDeviceInfo* devices, int count) = 0;
  virtual int GetCurrentSpeaker(ZKWAudioDeviceInfo& device) = 0;
  virtual int SelectSpeaker(const char* deviceId) = 0;
  virtual int EnableLoopBack(bool enable) = 0;
  virtual int EnableMixSystemAudioToSend(bool enable) = 0;
  virtual int AddAudioBlackList(const char* openId) = 0;
  virtual int RemoveAudioBlackList(const char* openId) = 0;
  virtual bool IsOpenIdInAudioBlackList(const char* openId) = 0;
  virtual int GetSendStreamLevel() = 0;
  virtual int GetRecvStreamLevel(const char* openId) = 0;
  virtual int InitSpatializer(const char* modelPath) = 0;
  virtual int EnableSpatializer(bool enable, bool applyTeam) = 0;
  virtual bool IsEnableSpatializer() = 0;
  virtual int SetAudioMixCount(int count) = 0;
  virtual int AddSameTeamSpatializer(const char* openId) = 0;
  virtual int RemoveSameTeamSpatializer(const char* openId) = 0;
  virtual int AddSpatializerBlacklist(const char* openId) = 0;
  virtual int RemoveSpatializerBlacklist(const char* openId) = 0;
  virtual int ClearSpatializerBlacklist() = 0;
  virtual int CheckDeviceMuteState() = 0;
  // Event 1020 at once and then every interval seconds while in a room.
  virtual int TrackingVolume(float interval) = 0;
  virtual int StopTrackingVolume() = 0;
  virtual int EnableAccompanyPlay(bool enable) = 0;
  virtual int EnableAccompanyLoopBack(bool enable) = 0;
};

class IZKWAudioEffectCtrl {
 public:
  virtual ~IZKWAudioEffectCtrl() = default;
  // The end arrives as event 1090.
  virtual int StartAccompany(const char* filePath, bool loopBack, int loopCount, int duckerTimeMs) = 0;
  virtual int StopAccompany(int duckerTimeMs) = 0;
  virtual bool IsAccompanyPlayEnd() = 0;
  virtual int EnableAccompanyPlay(bool enable) = 0;
  virtual int EnableAccompanyLoopBack(bool enable) = 0;
  virtual int PauseAccompany() = 0;
  virtual int ResumeAccompany() = 0;
  virtual int SetAccompanyVolume(int volume) = 0;
  virtual int GetAccompanyVolume() = 0;
  virtual uint32_t GetAccompanyFileTotalTimeByMs() = 0;
  virtual uint32_t GetAccompanyFileCurrentPlayedTimeByMs() = 0;
  virtual uint32_t GetAccompanyFileTotalTimeByMs(const char* filePath) = 0;
  virtual uint32_t GetAccompanyFileCurrentPlayedTimeByMs(const char* filePath) = 0;
  virtual int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t timeMs) = 0;
  virtual int SetAccompanyKey(int key) = 0;
  virtual int SetVoiceType(IZKW_VOICE_TYPE voiceType) = 0;
  virtual int SetKaraokeType(IZKW_KARAOKE_TYPE karaokeType) = 0;
  virtual int SetKaraokeType(_tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer,
                             _tag_IZKW_VOICE_TYPE_REVERB* reverb) = 0;
  virtual int GetEffectsVolume() = 0;
  virtual int SetEffectsVolume(int volume) = 0;
  virtual int GetEffectVolume(int soundId) = 0;
  virtual int SetEffectVolume(int soundId, int volume) = 0;
  // Pitch 1.0, pan 0.0, volume 100.
  virtual int PlayEffect(int soundId, const char* filePath, bool loop) = 0;
  virtual int PlayEffect(int soundId, const char* filePath, bool loop, double pitch, double pan,
                         int volume) = 0;
  virtual int PauseEffect(int soundId) = 0;
  virtual int PauseAllEffects() = 0;
  virtual int ResumeEffect(int soundId) = 0;
  virtual int ResumeAllEffects() = 0;
  virtual int StopEffect(int soundId) = 0;
  virtual int StopAllEffects() = 0;
  virtual int EnableEffectSend(int soundId, bool enable) = 0;
  virtual int SetEffectFileCurrentPlayedTimeByMs(int soundId, uint32_t timeMs) = 0;
  virtual int GetEffectFileCurrentPlayedTimeByMs(int soundId) = 0;
  virtual int StartRecord(const char* filePath, int sampleRate, int channels, bool recordLocalMic,
                          bool recordRemote, bool recordAccompany) = 0;
  virtual int StopRecord() = 0;
  virtual int PauseRecord() = 0;
  virtual int ResumeRecord() = 0;
  virtual int EnableRecordLocalMic(bool enable) = 0;
  virtual int EnableRecordAccompany(bool enable) = 0;
  virtual int EnableRecordRemote(bool enable) = 0;
  // The end arrives as event 2001.
  virtual int StartRecordForHardwareDelayTest() = 0;
  virtual int StopRecordForHardwareDelayTest() = 0;
  // The end arrives as event 2002.
  virtual int StartPreviewDelayTest() = 0;
  virtual int StopPreviewDelayTest() = 0;
  virtual int SetHardWareDelay(int delayMs) = 0;
  virtual int GetHardWareDelay() = 0;
  virtual int InitVoiceChanger(const char* dataPath) = 0;
  // The list arrives as event 7000.
  virtual int FetchVoiceChangerList() = 0;
  virtual int SetVoiceChangerName(const char* voiceName) = 0;
  // Empty text on failure; valid until the next call.
  virtual const char* GetVoiceChangerParams() = 0;
  virtual float GetVoiceChangerParamValue(const char* paramName) = 0;
  virtual int SetVoiceChangerParamValue(const char* paramName, float value) = 0;
};

// Voice messages; each request's outcome arrives as one of the events 5001 to 5009.
class IZKWPTT {
 public:
  virtual ~IZKWPTT() = default;
  virtual int ApplyPTTAuthbuffer(const char* authBuffer, int authBufferLen) = 0;
  virtual int SetMaxMessageLength(int msTime) = 0;
  virtual int StartRecording(const char* filePath) = 0;
  virtual int StopRecording() = 0;
  virtual int CancelRecording() = 0;
  virtual int UploadRecordedFile(const char* filePath) = 0;
  virtual int DownloadRecordedFile(const char* fileId, const char* filePath) = 0;
  virtual int PlayRecordedFile(const char* filePath) = 0;
  virtual int PlayRecordedFile(const char* filePath, IZKW_VOICE_TYPE voiceType) = 0;
  virtual int StopPlayFile() = 0;
  virtual int GetMicLevel() = 0;
  virtual int SetMicVolume(int volume) = 0;
  virtual int GetMicVolume() = 0;
  virtual int GetSpeakerLevel() = 0;
  virtual int SetSpeakerVolume(int volume) = 0;
  virtual int GetSpeakerVolume() = 0;
  // Language "cmn-Hans-CN" unless given; the translation language defaults to the language.
  virtual int SpeechToText(const char* fileId) = 0;
  virtual int SpeechToText(const char* fileId, const char* language) = 0;
  virtual int SpeechToText(const char* fileId, const char* speechLanguage, const char* translateLanguage) = 0;
  virtual int TranslateText(const char* text, const char* sourceLanguage, const char* targetLanguage) = 0;
  virtual int GetFileSize(const char* filePath) = 0;
  virtual int GetVoiceFileDuration(const char* filePath) = 0;
  virtual int StartRecordingWithStreamingRecognition(const char* filePath) = 0;
  virtual int StartRecordingWithStreamingRecognition(const char* filePath, const char* language) = 0;
  virtual int StartRecordingWithStreamingRecognition(const char* filePath, const char* speechLanguage,
                                                     const char* translateLanguage) = 0;
  virtual int PauseRecording() = 0;
  virtual int ResumeRecording() = 0;
  virtual int SetPTTSourceLanguage(const char* sourceLanguage) = 0;
  virtual int TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                           float speakingRate) = 0;
  virtual int SetAppInfo(const char* appId, const char* openId) = 0;
};

// Text arguments of every interface longer than kyz_limits.h allows for their kind are refused with
// 1004 (and a log line) before they are copied.
class IZKWContext {
 public:
  virtual ~IZKWContext() = default;
  // 0, or 0x10000 when work was left for the next poll.
  virtual int Poll() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  // Print level IZKW_LOG_LEVEL_NONE prints nothing; write level NONE keeps only the file's most
  // important lines.
  virtual int SetLogLevel(IZKW_LOG_LEVEL levelWrite, IZKW_LOG_LEVEL levelPrint) = 0;
  virtual int SetLogPath(const char* logDir) = 0;
  virtual const char* GetLogPath() = 0;
  // Null delivers no events.
  virtual void SetZKWDelegate(IZKWDelegate* delegate) = 0;
  virtual const char* GetSDKVersion() = 0;
  virtual void SetAppVersion(const char* appVersion) = 0;
  virtual int SetRegion(const char* region) = 0;
  // Hosts as "name:port", without a scheme (one with "://" is refused with a log line and
  // changes nothing). Set before Init they are kept by it; set after it, the start's log upload
  // check asks them again.
  virtual void SetHost(const char* chatHost, const char* pttHost) = 0;
  // IZKW_ERR_SDK_NOT_MATCH when the header this host was built with is of another version.
  virtual int Init(const char* appId, const char* openId) = 0;
  virtual int Uninit() = 0;
  // Always 0; the outcome arrives as event 1.
  virtual int EnterRoom(const char* roomId, IZKW_ROOM_TYPE roomType, const char* authBuffer,
                        int bufferLen) = 0;
  virtual int ExitRoom() = 0;
  virtual bool IsRoomEntered() = 0;
  virtual IZKWRoom* GetRoom() = 0;
  virtual IZKWRoomManager* GetRoomManager() = 0;
  virtual IZKWAudioCtrl* GetAudioCtrl() = 0;
  virtual IZKWAudioEffectCtrl* GetAudioEffectCtrl() = 0;
  virtual IZKWPTT* GetPTT() = 0;
  virtual int SetRecvMixStreamCount(int count) = 0;
  virtual int SetRangeAudioMode(IZKW_RANGE_AUDIO_MODE rangeAudioMode) = 0;
  virtual int SetRangeAudioTeamID(int teamId) = 0;
  virtual int SetAudioRole(IZKW_AUDIO_MEMBER_ROLE role) = 0;
  virtual int SetAdvanceParams(const char* key, const char* value) = 0;
  virtual const char* GetAdvanceParams(const char* key) = 0;
  virtual int StartRealTimeASR() = 0;
  virtual int StartRealTimeASR(const char* language) = 0;
  virtual int StopRealTimeASR() = 0;
  virtual int EnableAgeDectection(bool enable) = 0;
  virtual int InitAgeDectection(const char* modelPath1, const char* modelPath2) = 0;
  virtual int CheckMic() = 0;
  virtual int CheckMicPermission() = 0;
  // A new object on every call; the host owns it and ends it with its Destroy. Without the vision
  // kit its calls answer the kit's load-failure code.
  virtual IZKWFaceTracker* CreateFaceTracker(const char* modelDir, const char* licensePath) = 0;
  virtual IZKWFaceRenderer* CreateFaceRenderer(const char* modelDir, const char* licensePath) = 0;
  virtual IZKWPoseTracker* CreatePoseTracker(const char* path1, const char* path2, const char* path3,
                                             const char* path4, const char* path5, const char* path6) = 0;
};

// The one context of the process; pass KYZ_SDK_HEADER_VERSION.
extern "C" KYZ_EXPORT IZKWContext* IZKWContextGetInstanceInner(const char* headerVersion);

// Plain functions beside the interface objects.
extern "C" KYZ_EXPORT int ZKWSendCustomStreamData(const void* data, int length);
extern "C" KYZ_EXPORT int ZKWSetAudioDataCallback(AUDIO_DATA_TYPE type, KYZAudioDataCallback callback,
                                                  void* userData);
extern "C" KYZ_EXPORT int ZKWSetCustomStreamDataCallback(KYZCustomStreamDataCallback callback,
                                                         void* userData);
