/*
 * Collects microphone audio in a ring, runs one age detection when it is full and hands the
 * verdict to a delegate. EnableAgeDectection registers the data callback; OnMicData fills the ring
 * on the audio thread and, at a frame that does not fit, moves the status from idle to detecting
 * and calls StartDetection. SendDataToHJT and OnAgeDetected each queue themselves when called on
 * another thread, so Detect runs on the worker task and delivery on the main thread. Failures of
 * the worker or the library travel the same path as verdicts. After delivery the detector disables
 * itself.
 */
#include "age/av_audio_age_detected.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "age/age_detect_impl.h"
#include "age/hjt_core.h"
#include "foundation/log/log_writer.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kMicType = 0;  // the engine's microphone source

// The (code, value) pair the delegate gets for a result.
struct ResultPair {
  int code;
  int value;
};
// Indexed by AgeDetectClass, so the order must follow that enum: result 1 gives (0, 730000),
// result 3 gives (730003, 0).
constexpr ResultPair kResultPairs[] = {
    {0, 730001},  // adult
    {0, 730000},  // child
    {0, 730002},  // uncertain
    {730003, 0},  // inference library error
    {730004, 0},  // no voice
};

double ProcessorMs(std::clock_t since) {
  // std::clock counts the processor time of the process, so the logged costs are not elapsed time.
  return 1000.0 * static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
}

// Releases the engine, then the context whatever the engine answered; false when either failed.
bool ReleaseModel(HJTEngine_ engine, HJTContext_ context) {
  bool ok = true;
  // A null engine is accepted, which the path where only the context was made relies on.
  int ret = AgeDetectEngineUninit(engine);
  if (ret != 0) {
    KYZ_LOGE("AgeDetectEngineUninit failed, ret=%d", ret);
    ok = false;
  }
  ret = AgeDetectContextUninit(context);
  if (ret != 0) {
    KYZ_LOGE("AgeDetectContextUninit failed, ret=%d", ret);
    ok = false;
  }
  return ok;
}

}  // namespace

AVAudioAgeDetected* AVAudioAgeDetected::GetInstance() {
  // Held by a static pointer and not destroyed at exit: the registered data callback carries the
  // object's bare address.
  static AVAudioAgeDetected* detector = new AVAudioAgeDetected();
  return detector;
}

AVAudioAgeDetected::AVAudioAgeDetected() {
  // A missing library does not stop construction; it makes EnableAgeDectection refuse.
  if (InitHJTKYZDynamicFunctions() != 0) m_libraryAvailable.store(false);
}

bool AVAudioAgeDetected::RebindLibraryForTest() {
  // Cleared first, since a failed binding leaves the table as it was and the old pointers would
  // remain.
  ResetHJTKYZDynamicFunctionsForTest();
  const bool bound = InitHJTKYZDynamicFunctions() == 0;
  m_libraryAvailable.store(bound);
  return bound;
}

void AVAudioAgeDetected::SetAudioLogicSource(IAVAgeAudioLogicSource* source) { m_source = source; }

void AVAudioAgeDetected::SetModelPath(const std::string& first, const std::string& second) {
  // New paths take effect with the next detection, as Detect copies both at its start.
  CXPLockGuard hold(m_pathLock);
  m_firstModelPath = first;
  m_secondModelPath = second;
}

int AVAudioAgeDetected::EnableAgeDectection(bool enable, IAVAgeDectionDelegate* delegate) {
  IAVAgeAudioLogic* logic = m_source ? m_source->GetAudioLogic() : nullptr;
  if (logic == nullptr) {
    KYZ_LOGE("get audio logic failed.");
    return AV_ERR_ROOM_NOT_EXIST;
  }
  if (!m_libraryAvailable.load()) return AV_ERR_PLUGIN_NOT_AVAILABLE;
  if (enable) {
    // The ring's six seconds and the int16_t frames of the selection rest on this format: 16000
    // samples * 2 bytes * 6 = 192000. It is set before registering, so a refused format returns
    // with no new callback in place.
    CPYXODataInterface::audio_param format{16000, 1, 16};
    int ret = logic->SetAudioDataFormat(kMicType, &format);
    if (ret != 0) {
      KYZ_LOGE("SetAudioDataFormat failed.");
      return ret;
    }
    ret = logic->RegAudioDataCb(kMicType, &AVAudioAgeDetected::s_AudioDataCbForDispatcher, this, 0);
    if (ret != 0) {
      KYZ_LOGE("RegAudioDataCb failed. ret=%d", ret);
      return ret;
    }
    // Set only after the registration succeeded, so a refused enabling keeps the earlier delegate.
    // Delivery runs on this same thread and cannot come in between.
    m_delegate = delegate;
    return 0;
  }
  const int ret = logic->UnregAudioDataCb(kMicType, &AVAudioAgeDetected::s_AudioDataCbForDispatcher, 0);
  if (ret != 0) {
    KYZ_LOGE("UnregAudioDataCb failed. ret=%d", ret);
    return ret;
  }
  // Emptied only after unregistering succeeded; earlier, new frames could refill the ring. A
  // detection already running is not stopped, but OnAgeDetected drops its result if the status is
  // still idle when it arrives.
  m_ringBuffer.Clear();
  m_AgeDectectedStatus.store(kStatusIdle);
  return 0;
}

int AVAudioAgeDetected::s_AudioDataCbForDispatcher(int type, char* data, int* length,
                                                   CPYXODataInterface::audio_param* param,
                                                   CPYXODataInterface::usr_data* user) {
  if (user == nullptr || user->pUserData == nullptr) return -1;
  if (type != kMicType) return 0;
  // A missing length counts as 0, which OnMicData ignores.
  static_cast<AVAudioAgeDetected*>(user->pUserData)->OnMicData(data, length ? *length : 0, param);
  return 0;
}

void AVAudioAgeDetected::OnMicData(void* data, int length, CPYXODataInterface::audio_param* /*param*/) {
  if (data == nullptr || length <= 0) return;
  const uint32_t bytes = static_cast<uint32_t>(length);
  // Anything short of the full count is taken as a full ring. If the ring takes all 192000 bytes,
  // 300 frames of 640 bytes fill it, and the next one starts the detection.
  if (m_ringBuffer.Push(data, bytes) == bytes) return;
  // The frame no longer fits: the buffer is full, and the frame is not kept.
  int32_t idle = kStatusIdle;
  // One frame wins this exchange; later ones that do not fit find kStatusDetecting and are dropped
  // without starting a second run.
  if (m_AgeDectectedStatus.compare_exchange_strong(idle, kStatusDetecting)) StartDetection();
}

void AVAudioAgeDetected::StartDetection() {
  AVWorkerThreadTaskSchedule* raw = nullptr;
  if (AVWorkerThreadTaskSchedule::GetInstance(&raw)) {
    AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
    schedule.Attach(raw);
    KYZ_LOGI("******CXPTaskBase Start StartTask");
    schedule->StartTask();
    CXPTaskBase* task = nullptr;
    // The worker task is looked up once and kept. If another thread stored one in the meantime,
    // the reference obtained here is surplus and is released.
    if (Task() == nullptr && schedule->GetWorkTask(&task)) {
      CXPTaskBase* none = nullptr;
      if (!m_task.compare_exchange_strong(none, task, std::memory_order_acq_rel)) task->Release();
    }
  }
  // Called even when no worker was found: the status is already kStatusDetecting, and
  // SendDataToHJT then reports kAgeLibraryError, so that delivery can bring it back to idle.
  SendDataToHJT();
}

void AVAudioAgeDetected::SendDataToHJT() {
  CXPTaskBase* task = Task();
  if (task == nullptr) {
    KYZ_LOGE("SendDataToHJT: no worker task");
    s_OnAgeDetected(kAgeLibraryError);
    return;
  }
  // The call from the audio thread queues this same method; the queued call finds itself on the
  // worker and goes on to Detect.
  if (!task->IsCurrentThread()) {
    if (CXPTaskBase::PushTask(
            task, MakeAsynCall<tag_ac_AVAudioAgeDetectedSendDataToHJT>(this, "SendDataToHJT")) == 0) {
      KYZ_LOGE("SendDataToHJT: the worker task refused the detection");
      s_OnAgeDetected(kAgeLibraryError);
    }
    return;
  }
  s_OnAgeDetected(Detect());
}

int AVAudioAgeDetected::Detect() {
  std::string first;
  std::string second;
  {
    // Copied so that the lock is not held through model loading, and the c_str() pointers below
    // stay valid if SetModelPath runs meanwhile.
    CXPLockGuard hold(m_pathLock);
    first = m_firstModelPath;
    second = m_secondModelPath;
  }
  const std::clock_t initStart = std::clock();
  HJTContext_ context = nullptr;
  int ret = AgeDetectContextInit(&context);
  if (ret != 0) {
    KYZ_LOGE("AgeDetectContextInit failed, ret=%d", ret);
    return kAgeLibraryError;
  }
  HJTEngine_ engine = nullptr;
  // Second goes before first here: AgeDetectEngineInit crosses them again when it fills the
  // description.
  ret = AgeDetectEngineInit(context, second.c_str(), first.c_str(), HJT_RUNNING_MODE_CPU, &engine);
  KYZ_LOGI("AgeDetectInit cost time: %f ms", ProcessorMs(initStart));
  if (ret != 0) {
    KYZ_LOGE("AgeDetectEngineInit failed, ret=%d", ret);
    ReleaseModel(nullptr, context);
    return kAgeLibraryError;
  }

  // Room for all the ring can hold: frames may still arrive while the selection reads it.
  std::vector<float> samples(std::max<size_t>(kRingBytes / 2, kAgeWindowSamples), 0.0f);
  const int n = AgeDetectVadProcess(&m_ringBuffer, samples.data());
  // Zero means that no frame reached the RMS limit and there was no tail to keep.
  if (n == 0) return ReleaseModel(engine, context) ? kAgeNoVoice : kAgeLibraryError;

  // The selection returns 0 or at least 48000 samples, so each window is complete. 96000 samples
  // make two windows; 70000 make one, and the last 22000 are not scored.
  const int windows = n > kAgeWindowSamples ? n / kAgeWindowSamples : 1;
  int counts[kAgeScoreCount] = {0, 0, 0};
  std::vector<float> features(kAgeFeatureValues);
  for (int w = 0; w < windows; ++w) {
    std::clock_t step = std::clock();
    AgeDetectPreprocess(samples.data() + static_cast<size_t>(kAgeWindowSamples) * w, kAgeWindowSamples,
                        features.data());
    KYZ_LOGI("AgeDetectPreprocess cost time: %f ms", ProcessorMs(step));
    step = std::clock();
    float scores[kAgeScoreCount] = {0.0f, 0.0f, 0.0f};
    ret = AgeDetectRunHJTModel(engine, features.data(), scores);
    KYZ_LOGI("AgeDetectRunHJTModel cost time: %f ms", ProcessorMs(step));
    if (ret != 0) {
      // Scores the model never wrote are no vote.
      KYZ_LOGE("AgeDetectRunHJTModel failed, ret=%d", ret);
      ReleaseModel(engine, context);
      return kAgeLibraryError;
    }
    KYZ_LOGI("AgeDetectRunHJTModel output: %f , %f , %f", static_cast<double>(scores[0]),
             static_cast<double>(scores[1]), static_cast<double>(scores[2]));
    ++counts[AgeDetectClassOfScores(scores)];
  }
  KYZ_LOGI("pred_array: %d , %d , %d", counts[0], counts[1], counts[2]);
  // A failed release outranks the votes, even when every window was scored.
  if (!ReleaseModel(engine, context)) return kAgeLibraryError;

  // The vote gives 0, 1 or 2, so it can index kVerdicts.
  const int predicted = AgeDetectPredict(counts, windows);
  static const char* const kVerdicts[] = {
      "final predict: 0, this audio come from a adult!",
      "final predict: 1, this audio come from a child!",
      "final predict: 2, this audio is uncertain!",
  };
  KYZ_LOGI("%s", kVerdicts[predicted]);
  return predicted;
}

void AVAudioAgeDetected::s_OnAgeDetected(int result) { GetInstance()->OnAgeDetected(result); }

void AVAudioAgeDetected::OnAgeDetected(int result) {
  AVMainThreadTaskSchedule* raw = nullptr;
  if (!AVMainThreadTaskSchedule::GetInstance(&raw)) return;
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  // Off the main thread the call queues itself and returns, so the checks below read m_delegate on
  // the thread that sets it.
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this,
                       MakeAsynCall<tag_ac_AVAudioAgeDetectedOnAgeDetected>(this, "OnAgeDetected", result));
    return;
  }
  KYZ_LOGI("OnAgeDetected callback nResult=%d, m_AgeDectectedStatus=%d", result, m_AgeDectectedStatus.load());
  // Only the detection still awaited is delivered; only this thread moves the status back to idle.
  if (result < 0 || result > kAgeNoVoice || !m_delegate || m_AgeDectectedStatus.load() != kStatusDetecting)
    return;
  // The local reference keeps the delegate alive through its own callback, even if that callback
  // enables detection with another delegate and so replaces m_delegate.
  AVScopePtr<IAVAgeDectionDelegate> delegate = m_delegate;
  delegate->OnUserAgeDectionDelegate(kResultPairs[result].code, kResultPairs[result].value);
  // EnableAgeDectection returns this code before it reaches its own clearing, hence the two steps
  // repeated here.
  if (EnableAgeDectection(false, nullptr) == AV_ERR_ROOM_NOT_EXIST) {
    // The room went while the detection ran, and its audio logic with the registration: nothing is
    // left to unregister, and a later enabling must find the detector idle and empty.
    m_ringBuffer.Clear();
    m_AgeDectectedStatus.store(kStatusIdle);
  }
}

}  // namespace av
}  // namespace nskyz
