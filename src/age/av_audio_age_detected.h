// av_audio_age_detected.h: the speaker age detector. Once enabled it collects six seconds of the
// local microphone (16 kHz mono) from the engine's data callback; the frame that finds the buffer
// full starts one detection on the worker task: voiced frames, log-mel features per three-second
// window, the inference library's scores, one vote. The verdict reaches the delegate once, on the
// main thread, and detection then switches itself off.
// Threads:
// - main thread: enabling, disabling and delivery;
// - an audio-engine thread: the frames; the ring buffer is locked inside, the status changes by
//   compare-exchange;
// - worker task "sdk_task_default": the detection.
// Locks:
// - m_pathLock: the two model paths, held for the copy only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "age/age_audio_logic.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/ring/ring_buffer.h"
#include "foundation/sched/av_main_thread_object.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_base.h"

namespace nskyz {
namespace av {

class IAVAgeDectionDelegate : public AVObject {
 public:
  // (0, 730001) adult, (0, 730000) child, (0, 730002) uncertain, (730003, 0) inference library
  // error, (730004, 0) no voice heard.
  virtual void OnUserAgeDectionDelegate(int code, int value) = 0;

 protected:
  ~IAVAgeDectionDelegate() override = default;
};

class AVAudioAgeDetected : public AVMainThreadObject {
 public:
  static constexpr uint32_t kRingBytes = 192000;  // six seconds of 16 kHz mono
  static constexpr int kStatusIdle = 0;
  static constexpr int kStatusDetecting = 1;

  // The process-wide detector, built on first use (on the main thread, by the context).
  static AVAudioAgeDetected* GetInstance();

  // Where the detector finds the room session's audio logic; the context sets itself, null when
  // it goes. Main thread.
  void SetAudioLogicSource(IAVAgeAudioLogicSource* source);
  void SetModelPath(const std::string& first, const std::string& second);
  // AV_ERR_ROOM_NOT_EXIST without an audio logic, AV_ERR_PLUGIN_NOT_AVAILABLE without the inference library
  // (in that order); the audio logic's code when it refuses the format or the callback (logged); else 0.
  int EnableAgeDectection(bool enable, IAVAgeDectionDelegate* delegate);

  static int s_AudioDataCbForDispatcher(int type, char* data, int* length,
                                        CPYXODataInterface::audio_param* param,
                                        CPYXODataInterface::usr_data* user);
  void OnMicData(void* data, int length, CPYXODataInterface::audio_param* param);
  // Runs one detection on the worker task (queued there from other threads).
  void SendDataToHJT();
  // Delivers a result on the main thread (queued there from other threads).
  void OnAgeDetected(int result);
  static void s_OnAgeDetected(int result);
  void OnAudioCaptureChange(bool) {}

  int GetStatus() const { return m_AgeDectectedStatus.load(); }
  uint32_t GetBufferedBytes() const { return m_ringBuffer.GetLenght(); }
  // Tests only: binds the inference library again, as the constructor did; true when bound.
  bool RebindLibraryForTest();

 private:
  AVAudioAgeDetected();
  ~AVAudioAgeDetected() override = default;

  // Starts the worker task and queues the detection; on the thread whose frame found the buffer full.
  void StartDetection();
  // The steps on the worker task; returns the result to report.
  int Detect();
  CXPTaskBase* Task() const { return m_task.load(std::memory_order_acquire); }

  CRingBuffer m_ringBuffer{kRingBytes};
  CXPLock m_pathLock;
  std::string m_firstModelPath KYZ_GUARDED_BY(m_pathLock);
  std::string m_secondModelPath KYZ_GUARDED_BY(m_pathLock);
  std::atomic<bool> m_libraryAvailable{true};
  std::atomic<int32_t> m_AgeDectectedStatus{kStatusIdle};
  AVScopePtr<IAVAgeDectionDelegate> m_delegate;  // main thread
  IAVAgeAudioLogicSource* m_source = nullptr;    // main thread
  std::atomic<CXPTaskBase*> m_task{nullptr};     // one reference, taken once
};

KYZ_AC_CLASS(AVAudioAgeDetected);
KYZ_AC_RECORD(AVAudioAgeDetected, SendDataToHJT);
KYZ_AC_RECORD(AVAudioAgeDetected, OnAgeDetected);

}  // namespace av
}  // namespace nskyz
