// av_core_context.h: the core context's interface, in its slot order. The operations of the room
// road (entering and leaving, parameters, role lookups, room-time settings) join it in their places
// as they are built.
// Threads: the host's main thread, except GetAVCoreRoomMulti(out) and the vision operations, which
// any thread may call.
#pragma once

#include <map>
#include <string>

#include "context/av_context_types.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/sched/av_main_thread_object.h"
#include "room/av_core_room_multi.h"
#include "roomlogic/sdk/dwk_sdk.h"
#include "signalling/roomstate/i_core_room_logic.h"
#include "vision/av_vision_operations.h"

namespace nskyz {
namespace av {

class AVCoreAudioCtrl;
class AVAudioDeviceMgr;
class AVRoomMultiInfo;

// The vision pass-throughs (the face-tracker, face-renderer and pose-tracker operations) come after
// the context's own operations.
class AVCoreContext : public AVMainThreadObjectRefCount, public IAVVisionOperations {
 public:
  // The process's context, made at the first call (on the main thread) and never destroyed.
  static AVCoreContext* GetInstance();

  // Without a reference: the audio control and room object only while started (2).
  virtual AVCoreAudioCtrl* GetAVCoreAudioCtrl() = 0;
  virtual AVAudioDeviceMgr* GetAVAudioDeviceMgr() = 0;
  virtual AVCoreRoomMulti* GetAVCoreRoomMulti() = 0;
  // Under the context's lock, with a reference for the caller; true when there is a room object.
  virtual bool GetAVCoreRoomMulti(AVCoreRoomMulti** out) = 0;
  virtual AVRoomMultiInfo* GetAVRoomMultiInfo() = 0;
  // Keeps the 3D model path for the room; AV_ERR_ROOM_NOT_EXIST without a session, else the session's result.
  virtual int InitSpatializer(const std::string& modelPath) = 0;
  // `callback` is required; it is completed once (or dropped uncalled by Stop).
  virtual int Start(const AVContext::StartParam& param, AVCallback* callback) = 0;
  virtual int Stop() = 0;
  // 0 when the main-thread queue was drained, 0x10000 when work was carried over.
  virtual int Poll() = 0;
  virtual AVContext::State GetState() = 0;
  virtual int GetRoomID(std::string& out) = 0;
  virtual void SetState(AVContext::State state) = 0;
  // The outcome reaches the delegate, possibly inside the call.
  virtual void EnterRoom(IAVCoreRoomMultiDelegate* delegate, AVCoreRoomMulti::EnterParam param) = 0;
  // 0 when the exit started (its completion comes in a later poll); AV_ERR_NOT_ON_MAIN_THREAD,
  // AV_ERR_HAS_IN_THE_STATE, AV_ERR_REPETITIVE_OPERATION otherwise.
  virtual int ExitRoom() = 0;
  // The range-voice mode and team id for the room logic: AV_ERR_NOT_ON_MAIN_THREAD off the main thread; the
  // team id once entered AV_ERR_INVALID_ARGUMENT (unchanged), AV_ERR_ROOM_NOT_EXIST (no room logic),
  // AV_ERR_SERVER_FAIL (refused).
  virtual int SetRangeAudioMode(int mode) = 0;
  virtual int SetRangeAudioTeamID(int teamId) = 0;
  // 5 before the first start, else 0 (the microphone needs no permission here).
  virtual int CheckMic() = 0;
  virtual int CheckMicPermission() = 0;
  // Speaker age detection: AV_ERR_ROOM_NOT_EXIST without a room session's audio logic,
  // AV_ERR_PLUGIN_NOT_AVAILABLE without the inference library, the audio logic's code when it refuses the
  // microphone format or callback, else 0.
  virtual int EnableAgeDectection(bool enable) = 0;
  // Keeps both model paths for the next detection; always 0.
  virtual int InitAgeDectection(const std::string& modelPath1, const std::string& modelPath2) = 0;
  // The vision kits' common library version; "unKnown" without it.
  virtual std::string WOCommonGetVersion() = 0;
  virtual void SetAppVersion(std::string version) = 0;
  // 0 none, 1 entering, 2 entered, 3 exiting.
  virtual int GetRoomState() = 0;
  virtual void SetRoomState(int state) = 0;
  virtual bool GetSession(IDWKSession** out) = 0;
  // The session's room logic and audio logic with a reference; false without a session.
  virtual bool GetRoomLogic(IDWKRoomLogic** out) = 0;
  virtual bool GetAudioLogic(IDWKAudioLogic** out) = 0;
  virtual void AddSessionSink(IDWKSessionSink* sink) = 0;
  virtual void RemoveSessionSink(IDWKSessionSink* sink) = 0;
  virtual int SetLogLevel(int fileLevel, int consoleLevel) = 0;
  virtual int SetLogDir(std::string dir) = 0;
  virtual std::string GetLogDir() = 0;
  virtual int AsynStartAudioEngine(bool speakerOn) = 0;
  virtual int AsynStopAudioEngine() = 0;
  virtual bool IsStringOpenID() = 0;

  // Advanced parameters: 0, AV_ERR_INVALID_ARGUMENT for a bad key or value, AV_ERR_NOT_ON_MAIN_THREAD off the
  // main thread, or the result of the component the key tunes. The getters answer on any thread; empty for
  // keys they do not answer.
  virtual int SetParameter(const std::string& key, const std::string& value) = 0;
  virtual std::string GetParameter(const std::string& key) = 0;
  virtual std::string GetParameterStorage(const std::string& key) = 0;

  // The role configuration of a room type: the role information map, the role name, and the codec
  // the room object checks the server's choice against.
  virtual std::map<std::string, int> GetRoleInfoByAVControlRole(std::string roleName) = 0;
  virtual std::string GetRoleNameByRoomType(int roomType) = 0;
  virtual std::map<std::string, int> GetRoleInfoByRoomType(int roomType) = 0;
  virtual int GetCodecTypeFromRoomType(int roomType) = 0;

 protected:
  ~AVCoreContext() override = default;
};

}  // namespace av
}  // namespace nskyz
