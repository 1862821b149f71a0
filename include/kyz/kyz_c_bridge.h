/* kyz_c_bridge.h: the flat C interface for hosts that cannot use the library's classes (a C# host
 * through P/Invoke, or plain C). Plain functions with C linkage, grouped by prefix: the top-level
 * DIRUDE_Poll, DIRUDE_GetSDKVersion and DIRUDE_SetAppVersion, then DIRUDE_AVContext_*,
 * DIRUDE_AVRoom_*, DIRUDE_AVRoomManager_*, DIRUDE_AVAudioCtrl_* and DIRUDE_PTT_*, and the room-ticket
 * generator DIRUDE_AuthBuffer_GenAuthBuffer of kyz_auth_buffer.h, included here.
 *
 * Conventions shared by every function:
 * - Texts go in as NUL-terminated UTF-8. A returned const char* belongs to the library and stays
 *   valid until the next call of the same function; never free it. An output buffer comes with its
 *   size in bytes and is cleared before it is written.
 * - Integer results are 0 for success, else an error code (1004 invalid argument, 1007 not on the
 *   main thread, 1101 context not started, 1201 no room, 7015 header and library differ, ...).
 *   A null text where a text is needed is 1004, but for the voice-message requests that take a
 *   completion callback: they read a null path or file id as an empty text, answer 0 and report
 *   the error through the callback. Every text has a maximum length by its kind (kyz_limits.h: ids,
 *   hosts and languages KYZ_MAX_ID_LENGTH and its siblings, paths KYZ_MAX_PATH_LENGTH, advanced
 *   parameter values and texts to translate or speak KYZ_MAX_JSON_LENGTH); a longer one is refused
 *   with 1004 and a log line before it is copied (EnterRoom refuses it through its callback).
 *   Room tickets (auth buffers) are 1 to 511 bytes, the room ids of a switch or a share 1 to 127;
 *   others are refused with 1004 before a byte is read.
 * - The first call of the process fixes the main thread: every later call must come from it. From
 *   another thread the calls that change state answer 1007 and change nothing: DIRUDE_Poll (runs
 *   none of the main thread's work), the context's Init, Uninit, ExitRoom, range, parameter and
 *   real-time recognition calls, the state-changing DIRUDE_AVRoom_* and DIRUDE_AVRoomManager_*
 *   calls, and the audio control's device switches, device lists and selections.
 *   DIRUDE_AVContext_EnterRoom answers 0 and its completion carries 1007 (in a later DIRUDE_Poll on
 *   the main thread); no room is entered. Getters, volumes, the host and log settings and the
 *   DIRUDE_PTT_* calls are not checked; call them on the main thread too.
 * - Registered callbacks run on the main thread, inside DIRUDE_Poll or inside the call that caused
 *   them; the custom-stream callback runs on the room's network task and the audio-data callback on
 *   an audio-engine thread. Texts and arrays handed to a callback are valid during the call only.
 *
 * Threads: the host's main thread (see above). Valid C99 and C++. */
#ifndef KYZ_C_BRIDGE_H
#define KYZ_C_BRIDGE_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "kyz/kyz_auth_buffer.h"
#include "kyz/kyz_export.h"
#include "kyz/kyz_limits.h"
#include "kyz/kyz_result_codes.h"
#include "kyz/kyz_voice_type.h"

/* The version text a C host passes to DIRUDE_AVContext_Start. */
#define KYZ_C_BRIDGE_HEADER_VERSION "2_9_13_452618d5"

/* Records passed by pointer. The custom stream frame: C++ hosts get its definition from
 * kyz_types.h, a C host the same layout here; the karaoke preset's records are kyz_voice_type.h's. */
struct _tag_KYZCustomStreamFrame;
#ifndef __cplusplus
/* A custom stream packet of another member; data is valid during the callback only. */
struct _tag_KYZCustomStreamFrame {
  uint64_t userId; /* the sender's tiny id */
  const uint8_t* data;
  uint32_t size;
  uint64_t timeStamp;
};
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The ten room callbacks of DIRUDE_AVContext_SetDelegate ---- */
typedef void (*DIRUDE_EnterRoomCompleteCallback)(int result, const char* errorInfo);
typedef void (*DIRUDE_ExitRoomCompleteCallback)(void);
typedef void (*DIRUDE_RoomDisconnectCallback)(int result, const char* errorInfo);
/* eventId 1 entered, 2 left, 11 microphone on, 12 microphone off, ...; the array and its texts
 * are valid during the call only. */
typedef void (*DIRUDE_EndpointsUpdateInfoCallback)(int eventId, int count, const char** openIds);
/* The room type changed. Without this callback no room event of any kind is delivered. */
typedef void (*DIRUDE_OnRoomEventCallback)(int newRoomType);
typedef void (*DIRUDE_DeviceStateChangedCallback)(int type, const char* deviceId, bool state);
typedef void (*DIRUDE_AudioEngineReadyCallback)(void);
/* The room quality of each heartbeat: weight, loss in percent, delay in ms. */
typedef void (*DIRUDE_RoomQualityCallback)(int weight, float loss, int delay);
/* Called with 2000, 65536 and 0. */
typedef void (*DIRUDE_DisableAudioIssueCallback)(int, int, int);
/* Every other event: its public id, a result or sub type, and a JSON or plain text (or null). */
typedef void (*DIRUDE_OnEventCallback)(int eventId, int result, const char* text);

/* ---- Completion callbacks passed with a request ---- */
typedef void (*DIRUDE_ChangeRoomTypeCallback)(int result, const char* message);
typedef void (*DIRUDE_CustomStreamDataCallback)(struct _tag_KYZCustomStreamFrame* frame, void* userData);
typedef void (*DIRUDE_AccompanyCompleteCallback)(int result, bool isFinished, const char* filePath);
typedef void (*DIRUDE_VoiceChangerListCallback)(int result, const char* json);
typedef void (*DIRUDE_DeviceMuteStateCallback)(bool muteSwitchIsOn);
typedef void (*DIRUDE_AudioRouteChangeCallback)(int route);
typedef void (*DIRUDE_RecordingCompleteCallback)(int code, const char* text, int duration);
typedef void (*DIRUDE_PreviewCompleteCallback)(int code);
typedef void (*DIRUDE_MixRecordCompleteCallback)(int code, const char* first, const char* second,
                                                 int duration);
/* type is an AUDIO_DATA_TYPE (0 microphone, 1 mix to send, 2 sent, 3 mix to play, 4 played); data
 * holds length bytes of PCM, valid during the call only. Runs on an audio-engine thread. */
typedef void (*DIRUDE_AudioDataCallback)(int type, uint64_t timeStamp, int sampleRate, int channelCount,
                                         int bits, int length, void* data);
typedef void (*DIRUDE_PTTRecordCallback)(int code, const char* filePath);
typedef void (*DIRUDE_PTTUploadCallback)(int code, const char* filePath, const char* fileId);
typedef void (*DIRUDE_PTTDownloadCallback)(int code, const char* filePath, const char* fileId,
                                           const char* auditResult);
typedef void (*DIRUDE_PTTPlayCallback)(int code, const char* filePath);
typedef void (*DIRUDE_PTTSpeechToTextCallback)(int code, const char* fileId, const char* text,
                                               const char* auditResult, const char* targetText);
/* final is false for intermediate results and true for the last one. */
typedef void (*DIRUDE_PTTStreamingCallback)(int code, const char* filePath, const char* fileId,
                                            const char* text, bool final);
/* stored: the file id names a file in the service's object storage. */
typedef void (*DIRUDE_PTTTextToSpeechCallback)(int code, bool stored, const char* fileId);
typedef void (*DIRUDE_PTTTranslateCallback)(int code, const char* translatedText);

/* ---- Top level ---- */
/* 0 when the main-thread queue was drained, 0x10000 when work was left for the next call. */
KYZ_EXPORT int DIRUDE_Poll(void);
KYZ_EXPORT const char* DIRUDE_GetSDKVersion(void);
KYZ_EXPORT int DIRUDE_SetAppVersion(const char* version);

/* ---- Context ---- */
/* 7015 when headerVersion is not this library's (the context is started all the same), 1004 for a
 * null headerVersion; else the start's result. */
KYZ_EXPORT int DIRUDE_AVContext_Start(const char* headerVersion, const char* appId, const char* openId);
KYZ_EXPORT int DIRUDE_AVContext_Stop(void);
/* Forgets the ten callbacks; the context is not stopped. Always 0. */
KYZ_EXPORT int DIRUDE_AVContext_Destroy(void);
KYZ_EXPORT void DIRUDE_AVContext_SetDelegate(DIRUDE_EnterRoomCompleteCallback enterRoomCompleteCallback,
                                             DIRUDE_ExitRoomCompleteCallback exitRoomCompleteCallback,
                                             DIRUDE_RoomDisconnectCallback roomDisconnectCallback,
                                             DIRUDE_EndpointsUpdateInfoCallback endpointsUpdateInfoCallback,
                                             DIRUDE_OnRoomEventCallback onRoomEvent,
                                             DIRUDE_DeviceStateChangedCallback onDeviceStateChangedEvent,
                                             DIRUDE_AudioEngineReadyCallback audioEngineReadyCallback,
                                             DIRUDE_RoomQualityCallback roomQualityCallback,
                                             DIRUDE_DisableAudioIssueCallback disableAudioIssueCallback,
                                             DIRUDE_OnEventCallback onEventCallback);
KYZ_EXPORT bool DIRUDE_AVContext_IsContextStarted(void);
KYZ_EXPORT bool DIRUDE_AVContext_IsRoomEntered(void);
/* Always 0; the outcome, refusals included, arrives through enterRoomCompleteCallback. */
KYZ_EXPORT int DIRUDE_AVContext_EnterRoom(const char* roomId, const char* authBuffer, int authBufferLength,
                                          int roomType);
KYZ_EXPORT int DIRUDE_AVContext_ExitRoom(void);
/* Levels as IZKW_LOG_LEVEL: 0 none, 1 error, 2 info, 3 debug, 4 verbose. Print level 0 prints
 * nothing; write level 0 keeps only the file's most important lines. */
KYZ_EXPORT int DIRUDE_AVContext_SetLogLevel(int levelWrite, int levelPrint);
KYZ_EXPORT int DIRUDE_AVContext_SetLogPath(const char* dir);
KYZ_EXPORT int DIRUDE_AVContext_SetRegion(const char* region);
/* The hosts as "name:port", without a scheme: one with "://" is refused with 1004. Hosts set
 * before DIRUDE_AVContext_Start are kept by it (the app id picks the region only when no hosts
 * were set); set after it, the start's log upload check is asked again of them. */
KYZ_EXPORT int DIRUDE_AVContext_SetHost(const char* chatHost, const char* pttHost);
KYZ_EXPORT int DIRUDE_AVContext_CheckMic(void);
KYZ_EXPORT int DIRUDE_AVContext_CheckMicPermission(void);
KYZ_EXPORT int DIRUDE_AVContext_StartRealTimeASR(const char* language);
KYZ_EXPORT int DIRUDE_AVContext_StopRealTimeASR(void);
KYZ_EXPORT int DIRUDE_AVContext_Pause(void);
KYZ_EXPORT int DIRUDE_AVContext_Resume(void);
KYZ_EXPORT int DIRUDE_AVContext_InitAgeDectection(const char* firstModelPath, const char* secondModelPath);
KYZ_EXPORT int DIRUDE_AVContext_EnableAgeDectection(bool enable);
/* 1004 above 20. */
KYZ_EXPORT int DIRUDE_AVContext_SetRecvMixStreamCount(int count);
/* The empty text for a null or unknown key; valid until the next call. */
KYZ_EXPORT const char* DIRUDE_AVContext_GetAdvanceParams(const char* key);
KYZ_EXPORT int DIRUDE_AVContext_SetAdvanceParams(const char* key, const char* value);
/* Event 1020 through onEventCallback at once and then every intervalSeconds. */
KYZ_EXPORT int DIRUDE_AVContext_TrackingVolume(float intervalSeconds);
KYZ_EXPORT int DIRUDE_AVContext_StopTrackingVolume(void);
KYZ_EXPORT int DIRUDE_AVContext_SetAudioRole(int role);
KYZ_EXPORT int DIRUDE_AVContext_SetRangeAudioMode(int mode);
KYZ_EXPORT int DIRUDE_AVContext_SetRangeAudioTeamID(int teamId);

/* ---- Room ---- */
/* Valid until the next call. */
KYZ_EXPORT const char* DIRUDE_AVRoom_GetQualityTips(void);
KYZ_EXPORT int DIRUDE_AVRoom_GetRoomType(void);
KYZ_EXPORT int DIRUDE_AVRoom_ChangeRoomType(int roomType, DIRUDE_ChangeRoomTypeCallback callback);
/* The room id while a room is entered, else the empty text; valid until the next call. */
KYZ_EXPORT const char* DIRUDE_AVRoom_GetRoomID(void);
KYZ_EXPORT int DIRUDE_AVRoom_UpdateAudioRecvRange(int range);
KYZ_EXPORT int DIRUDE_AVRoom_UpdateSpatializerRecvRange(int range);
KYZ_EXPORT int DIRUDE_AVRoom_UpdateSelfPosition(int position[3], float axisForward[3], float axisRight[3],
                                                float axisUp[3]);
KYZ_EXPORT int DIRUDE_AVRoom_UpdateOtherPosition(const char* openId, int position[3]);
/* The ticket may be left out (null and 0). */
KYZ_EXPORT int DIRUDE_AVRoom_StartRoomSharing(const char* targetRoomId, const char* targetOpenId,
                                              const char* authBuffer, int authBufferLength);
KYZ_EXPORT int DIRUDE_AVRoom_StopRoomSharing(void);
KYZ_EXPORT int DIRUDE_AVRoom_SwitchRoom(const char* targetRoomId, const char* authBuffer,
                                        int authBufferLength);
KYZ_EXPORT int DIRUDE_AVRoom_SendCustomData(const char* data, int length, int repeatCount);
KYZ_EXPORT int DIRUDE_AVRoom_StopSendCustomData(void);
KYZ_EXPORT int DIRUDE_AVRoom_SendCustomStreamData(const char* data, int length);
KYZ_EXPORT int DIRUDE_AVRoom_SetCustomStreamDataCallback(DIRUDE_CustomStreamDataCallback callback,
                                                         void* userData);
/* At most 10 open ids a direction, none null; 1004 for more, before the array is read. */
KYZ_EXPORT int DIRUDE_AVRoom_SetServerAudioRoute(int sendType, const char** sendOpenIds, int sendCount,
                                                 int recvType, const char** recvOpenIds, int recvCount);
/* Writes the route's open ids, each followed by ",", into buffer (ids of more than 20 characters
 * are left out) and returns the type; 0 with a cleared buffer when there is no route. */
KYZ_EXPORT int DIRUDE_AVRoom_GetCurrentSendAudioRoute(char* buffer, int size);
KYZ_EXPORT int DIRUDE_AVRoom_GetCurrentRecvAudioRoute(char* buffer, int size);

/* ---- Room manager: requests to another member; answers arrive as event 6000 ---- */
KYZ_EXPORT int DIRUDE_AVRoomManager_EnableMic(bool enable, const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_EnableSpeaker(bool enable, const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_EnableAudioCaptureDevice(bool enable, const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_EnableAudioPlayDevice(bool enable, const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_EnableAudioSend(bool enable, const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_EnableAudioRecv(bool enable, const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_GetMicState(const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_GetSpeakerState(const char* openId);
KYZ_EXPORT int DIRUDE_AVRoomManager_ForbidUserOperation(bool forbid, const char* openId);

/* ---- Audio control: devices, switches and device lists ---- */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableAudioPlayDevice(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_IsAudioCaptureDeviceEnabled(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_IsAudioPlayDeviceEnabled(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableAudioSend(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableAudioRecv(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_IsAudioSendEnabled(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_IsAudioRecvEnabled(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableLoopBack(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableMixSystemAudioToSend(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableAudioDispatcher(bool enable);
/* 0; this platform has no mute switch to report, the callback is never called. */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_CheckDeviceMuteState(DIRUDE_DeviceMuteStateCallback callback);
/* 0; the callback is not used on this platform. */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback(DIRUDE_AudioRouteChangeCallback callback);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetMicListCount(void);
/* Writes "id$name" for each device, joined by the character U+00A5, into buffer (at most
 * count * entryLength - 1 bytes and a NUL). -1 for a null buffer, a count below 1 or an entry
 * length below 1. Pass at most GetMicListCount() as count. */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetMicList(char* buffer, int entryLength, int count);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SelectMic(const char* deviceId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetSpeakerListCount(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetSpeakerList(char* buffer, int entryLength, int count);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SelectSpeaker(const char* deviceId);

/* ---- Audio control: volumes and levels ---- */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetMicLevel(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetMicVolume(int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetMicVolume(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetSpeakerLevel(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetSpeakerVolume(int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetSpeakerVolume(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID(const char* openId, int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetSpeakerVolumeByOpenID(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetMicDeviceVolume(int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetMicDeviceVolume(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetSpeakerDeviceVolume(int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetSpeakerDeviceVolume(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetSendStreamLevel(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetRecvStreamLevel(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetVolumeByUin(const char* openId);

/* ---- Audio control: black list and spatializer ---- */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_AddAudioBlackList(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_RemoveAudioBlackList(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_IsOpenIdInAudioBlackList(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_InitSpatializer(const char* path);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableSpatializer(bool enable, bool applyTeam);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_IsEnableSpatializer(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetAudioMixCount(int count);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_AddSameTeamSpatializer(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_RemoveSameTeamSpatializer(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_AddSpatializerBlacklist(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_RemoveSpatializerBlacklist(const char* openId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_ClearSpatializerBlacklist(void);

/* ---- Audio control: accompaniment ---- */
/* The end of the accompaniment arrives through callback. */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StartAccompany(const char* filePath, bool loop, int loopCount, int ducker,
                                                 DIRUDE_AccompanyCompleteCallback callback);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StopAccompany(int ducker);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_PauseAccompany(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_ResumeAccompany(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_IsAccompanyPlayEnd(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableAccompanyPlay(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableAccompanyLoopBack(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetAccompanyKey(int key);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetAccompanyVolume(int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetAccompanyVolume(void);
KYZ_EXPORT uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeByMs(void);
KYZ_EXPORT uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeByMs(void);
KYZ_EXPORT uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeMsById(const char* filePath);
KYZ_EXPORT uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeMsById(const char* filePath);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetAccompanyFileCurrentPlayedTimeByMs(unsigned int timeMs);

/* ---- Audio control: sound effects ---- */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_PlayEffect(int soundId, const char* filePath, bool loop, double pitch,
                                             double pan, int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_PauseEffect(int soundId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_ResumeEffect(int soundId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StopEffect(int soundId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_PauseAllEffects(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_ResumeAllEffects(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StopAllEffects(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetEffectsVolume(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetEffectsVolume(int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetEffectVolume(int soundId);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetEffectVolume(int soundId, int volume);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableEffectSend(int soundId, bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetEffectFileCurrentPlayedTimeByMs(int soundId, unsigned int timeMs);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetEffectFileCurrentPlayedTimeByMs(int soundId);

/* ---- Audio control: voice and karaoke presets ---- */
/* 0 to 12 (0 leaves the voice unchanged). */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetVoiceType(int voiceType);
/* 0 to 8. */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetKaraokeType(int karaokeType);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetKaraokeTypeAdv(struct _tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer,
                                                    struct _tag_IZKW_VOICE_TYPE_REVERB* reverb);

/* ---- Audio control: recording to a file ---- */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StartRecord(const char* filePath, int sampleRate, int channels,
                                              bool recordMic, bool recordRemote, bool recordAccompany);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StopRecord(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_PauseRecord(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_ResumeRecord(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableRecordLocalMic(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableRecordAccompany(bool enable);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_EnableRecordRemote(bool enable);

/* ---- Audio control: accompaniment recording, preview and mixing ---- */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StartRecording(int type, const char* dst, const char* accMix,
                                                 const char* accPlay,
                                                 DIRUDE_RecordingCompleteCallback callback);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StopRecording(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_PauseRecording(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_ResumeRecording(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetAccompanyFile(const char* accPlay);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetAccompanyTotalTimeByMs(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetRecordTimeByMs(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetRecordTimeByMs(int timePlay, int timeRecord);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetRecordKaraokeType(int type);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetRecordFileDurationByMs(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StartPreview(DIRUDE_PreviewCompleteCallback callback);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_StopPreview(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_PausePreview(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_ResumePreview(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetPreviewTimeByMs(int time);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_GetPreviewTimeByMs(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetMixWeights(float mic, float acc);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_AdjustAudioTimeByMs(int time);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_MixRecordFile(bool needMicData, DIRUDE_MixRecordCompleteCallback callback);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_CancelMixRecordFile(void);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_CleanTask(void);

/* ---- Audio control: voice changer ---- */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_InitVoiceChanger(const char* dataPath);
/* The list arrives through callback as {"result":..,"voice_list":[..]} (null for none). */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_FetchVoiceChangerList(DIRUDE_VoiceChangerListCallback callback);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetVoiceChangerName(const char* voiceName);
/* The empty text on failure; valid until the next call. */
KYZ_EXPORT const char* DIRUDE_AVAudioCtrl_GetVoiceChangerParams(void);
KYZ_EXPORT float DIRUDE_AVAudioCtrl_GetVoiceChangerParamValue(const char* paramName);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetVoiceChangerParamValue(const char* paramName, float value);

/* ---- Audio control: audio data ---- */
/* One function serves every registered type: registering another function for one type changes
 * what all registered types call. */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_RegisteAudioDataCallback(int type, DIRUDE_AudioDataCallback callback);
KYZ_EXPORT int DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback(int type);
/* Frames of that type come at sampleRate and channelCount, 16 bits per sample. */
KYZ_EXPORT int DIRUDE_AVAudioCtrl_SetAudioDataFormat(int type, int sampleRate, int channelCount);

/* ---- Voice messages; each callback is called once per request on the main thread ---- */
KYZ_EXPORT int DIRUDE_PTT_ApplyPTTAuthbuffer(const char* authBuffer, int length);
KYZ_EXPORT int DIRUDE_PTT_SetAppInfo(const char* appId, const char* openId);
KYZ_EXPORT int DIRUDE_PTT_StartRecording(const char* filePath, DIRUDE_PTTRecordCallback callback);
KYZ_EXPORT int DIRUDE_PTT_StopRecording(void);
KYZ_EXPORT int DIRUDE_PTT_CancelRecording(void);
KYZ_EXPORT int DIRUDE_PTT_PauseRecording(void);
KYZ_EXPORT int DIRUDE_PTT_ResumeRecording(void);
KYZ_EXPORT int DIRUDE_PTT_UploadRecordedFile(const char* filePath, DIRUDE_PTTUploadCallback callback);
KYZ_EXPORT int DIRUDE_PTT_DownloadRecordedFile(const char* fileId, const char* filePath,
                                               DIRUDE_PTTDownloadCallback callback);
/* Plays without a voice effect (voice type 0). */
KYZ_EXPORT int DIRUDE_PTT_StartPlayFile(const char* filePath, DIRUDE_PTTPlayCallback callback);
KYZ_EXPORT int DIRUDE_PTT_StartPlayFileWithVoiceType(const char* filePath, int voiceType,
                                                     DIRUDE_PTTPlayCallback callback);
KYZ_EXPORT int DIRUDE_PTT_StopPlayFile(void);
KYZ_EXPORT int DIRUDE_PTT_GetMicLevel(void);
KYZ_EXPORT int DIRUDE_PTT_GetMicVolume(void);
KYZ_EXPORT int DIRUDE_PTT_SetMicVolume(int volume);
KYZ_EXPORT int DIRUDE_PTT_GetSpeakerLevel(void);
KYZ_EXPORT int DIRUDE_PTT_GetSpeakerVolume(void);
KYZ_EXPORT int DIRUDE_PTT_SetSpeakerVolume(int volume);
KYZ_EXPORT int DIRUDE_PTT_SetMaxMessageLength(int timeMs);
/* The languages are passed on as given: no default is filled in. */
KYZ_EXPORT int DIRUDE_PTT_SpeechToText(const char* fileId, const char* language,
                                       const char* translateLanguage,
                                       DIRUDE_PTTSpeechToTextCallback callback);
KYZ_EXPORT int DIRUDE_PTT_SetPTTSourceLanguage(const char* language);
KYZ_EXPORT int DIRUDE_PTT_StartRecordingWithStreamingRecognition(const char* filePath, const char* language,
                                                                 const char* translateLanguage,
                                                                 DIRUDE_PTTStreamingCallback callback);
KYZ_EXPORT int DIRUDE_PTT_TranslateText(const char* text, const char* sourceLanguage,
                                        const char* translateLanguage, DIRUDE_PTTTranslateCallback callback);
KYZ_EXPORT int DIRUDE_PTT_GetFileSize(const char* filePath);
KYZ_EXPORT int DIRUDE_PTT_GetVoiceFileDuration(const char* filePath);
KYZ_EXPORT int DIRUDE_PTT_TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                                       float speakingRate, DIRUDE_PTTTextToSpeechCallback callback);

/* ---- Noise suppressor ---- */
/* Names the weight file of the noise suppressor's network stage (87,502 signed bytes; null or ""
 * clears the setting), read when a suppressor is made; without one the stage stays off. 0, or -1
 * for a path longer than KYZ_MAX_PATH_LENGTH. Any thread. */
KYZ_EXPORT int RnnNsSetWeightFile(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* KYZ_C_BRIDGE_H */
