// av_audio_ctrl_impl.h: the context's audio control, made when the context starts and dropped when
// it stops. It holds the settings the facade gives (hardware delay, pause state, the recognition
// channel fed with the microphone, the forbid flag) and drives the entered room's audio logic: the
// local device and stream switches and their states, the microphone-state report to the room and
// the chorus accompaniment.
// Threads: the switches, queries, flag and microphone-state calls on any thread; the chorus
// accompaniment on the host's main thread. m_lock guards the settings; the flags are atomic.
#pragma once

#include <atomic>
#include <string>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "room/av_core_audio_ctrl.h"
#include "session/audiologic/i_core_audio_logic.h"
#include "voicemsg/av_asr_channel.h"

class IDWKReportMicStatusCallback;

namespace nskyz {
namespace av {

class AVAudioCtrlImpl : public AVCoreAudioCtrl {
 public:
  // False when `out` is null; otherwise a new control with one reference in `out` (and, without a
  // further reference, in `impl` when given).
  static bool CreateInstance(AVCoreAudioCtrl** out, AVAudioCtrlImpl** impl);
  // Controls alive in the process (tests).
  static int LiveCount();

  // ---- AVCoreAudioCtrl ----
  int EnableAudioCaptureDevice(bool enable) override;
  int EnableAudioPlayDevice(bool enable) override;
  int EnableAudioSend(bool enable) override;
  int EnableAudioRecv(bool enable) override;
  bool IsAudioCaptureDeviceEnabled() override;
  bool IsAudioPlayDeviceEnabled() override;
  bool IsAudioSendEnabled() override;
  bool IsAudioRecvEnabled() override;
  bool getForbidOperator() override { return m_forbidOperator.load(std::memory_order_acquire); }
  void setForbidOperator(bool forbid) override;
  void ForceSyncMicState() override;
  void CheckAudioMicState() override;
  int StartChorusVocalAccompaniment(const std::string& tinyIdText) override;
  int StopChorusVocalAccompaniment() override;

  int PauseAudio();
  int ResumeAudio();
  bool IsPaused();
  void SetHardWareDelay(int delayMs);
  int GetHardWareDelay();
  // Registers AudioMicDataCallback for the entered room's captured microphone (data type 0), so
  // every block reaches the channel; AV_ERR_ROOM_NOT_EXIST without a room audio logic, else the
  // registration's code.
  int StartRealTimeASR(AVASRChannel* channel);
  // Unregisters the callback and forgets the channel; the unregistration's code (0 without a room).
  int StopRealTimeASR();
  bool FeedsRealTimeASR();
  // The engine's microphone observer: copies the block and hands it to the channel. Observer thread.
  static int AudioMicDataCallback(int type, char* data, int* length, CPYXODataInterface::audio_param* format,
                                  CPYXODataInterface::usr_data* user);

 protected:
  AVAudioCtrlImpl();
  ~AVAudioCtrlImpl() override;

  // The entered room's audio logic with a reference, through the room object; false without an
  // entered room (`roomEntered` false) or without an audio logic.
  virtual bool RoomAudioLogic(AVScopePtr<ICoreAudioLogic>& out, bool& roomEntered);
  // Hands the microphone state to the entered room's room logic; false when it was not sent.
  virtual bool ReportMicStatus(bool micOn, IDWKReportMicStatusCallback* callback);

 private:
  // The audio logic's switch `apply`, or the failure code: AV_ERR_ROOM_NOT_EXIST without a room,
  // AV_ERR_UNKNOWN without an audio logic.
  template <class Apply>
  int Switch(const char* name, bool enable, Apply apply);
  template <class Query>
  bool State(Query query);

  static std::atomic<int> s_live;

  nskyz::av::CXPLock m_lock;  // guards the settings below
  bool m_paused KYZ_GUARDED_BY(m_lock) = false;
  int m_hardwareDelayMs KYZ_GUARDED_BY(m_lock) = 0;
  // The channel the microphone feeds; its own lock, so the observer thread never waits on a
  // settings call.
  nskyz::av::CXPLock m_asrLock;
  AVScopePtr<AVASRChannel> m_asr KYZ_GUARDED_BY(m_asrLock);
  AVScopePtr<IDWKReportMicStatusCallback> m_micReportCallback;  // set by the constructor

  std::atomic<bool> m_forbidOperator{false};
  std::atomic<bool> m_micCheck{false};  // a microphone-state report is owed
};

}  // namespace av
}  // namespace nskyz
