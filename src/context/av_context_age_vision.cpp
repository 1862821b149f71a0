// The context's speaker age detection (over the process's detector) and its vision pass-throughs
// (over its AVVisionContext).
#include <json/json.h>

#include "age/av_audio_age_detected.h"
#include "context/av_context_impl.h"
#include "foundation/log/log_writer.h"
#include "vision/wo_common_helper.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kAgeRoomEvent = 408;

}  // namespace

int AVContextImpl::EnableAgeDectection(bool enable) {
  if (!m_ageDelegate) {
    m_ageDelegate.Attach(new AVAgeDectionDelegate<AVContextImpl>());
    m_ageDelegate->SetAdapterHost(this);
  }
  AVAudioAgeDetected* detector = AVAudioAgeDetected::GetInstance();
  detector->SetAudioLogicSource(&m_ageAudioLogic);
  return detector->EnableAgeDectection(enable, m_ageDelegate.get());
}

int AVContextImpl::InitAgeDectection(const std::string& modelPath1, const std::string& modelPath2) {
  AVAudioAgeDetected::GetInstance()->SetModelPath(modelPath1, modelPath2);
  return 0;
}

std::string AVContextImpl::WOCommonGetVersion() { return CWOCommonHelper::GetInstance()->GetVersion(); }

void AVContextImpl::AVAgeDectionDelegate_OnCallback(int result, int age) {
  ::Json::Value data(::Json::objectValue);
  data["result"] = result;
  data["age_detected_result"] = age;
  OnRoomEventInCall(kAgeRoomEvent, kAgeRoomEvent, &data);
}

int AVContextImpl::FaceTrackerCreateHandle(void** handle, const char* modelDirPath,
                                           const char* configFileName) {
  return m_vision.FaceTrackerCreateHandle(handle, modelDirPath, configFileName);
}

void AVContextImpl::FaceTrackerDestroyHandle(void* handle) { m_vision.FaceTrackerDestroyHandle(handle); }

int AVContextImpl::FaceTrackerResetHandle(void* handle) { return m_vision.FaceTrackerResetHandle(handle); }

int AVContextImpl::FaceTrackerGetParam(void* handle, _tag_ZKWFaceTrackerParam* param) {
  return m_vision.FaceTrackerGetParam(handle, param);
}

int AVContextImpl::FaceTrackerSetParam(void* handle, _tag_ZKWFaceTrackerParam* param) {
  return m_vision.FaceTrackerSetParam(handle, param);
}

int AVContextImpl::FaceTrackerTrackFace(void* handle, void* data, int format, int width, int height,
                                        int size3, int orientation, _tag_ZKWFaceTrackerFaceInfo** faces,
                                        int* count) {
  return m_vision.FaceTrackerTrackFace(handle, data, format, width, height, size3, orientation, faces, count);
}

void AVContextImpl::FaceTrackerReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) {
  m_vision.FaceTrackerReleaseTrackedFace(faces);
}

const char* AVContextImpl::FaceTrackerGetVersion() { return m_vision.FaceTrackerGetVersion(); }

int AVContextImpl::FaceRendererCreateHandle(void** handle) {
  return m_vision.FaceRendererCreateHandle(handle);
}

int AVContextImpl::FaceRendererLoadAsset(void* handle, const char* a, const char* b) {
  return m_vision.FaceRendererLoadAsset(handle, a, b);
}

int AVContextImpl::FaceRendererRender(void* handle, void* out, void* in, int format, int width, int height,
                                      int orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) {
  return m_vision.FaceRendererRender(handle, out, in, format, width, height, orientation, faces, count);
}

void AVContextImpl::FaceRendererDestroyHandle(void* handle) { m_vision.FaceRendererDestroyHandle(handle); }

const char* AVContextImpl::FaceRendererGetVersion() { return m_vision.FaceRendererGetVersion(); }

int AVContextImpl::PoseTrackerCreateHandle(const char* p1, const char* p2, const char* p3, const char* p4,
                                           const char* p5, const char* p6, void** handle) {
  return m_vision.PoseTrackerCreateHandle(p1, p2, p3, p4, p5, p6, handle);
}

int AVContextImpl::PoseTrackerSetRenderEngine(const char* name) {
  return m_vision.PoseTrackerSetRenderEngine(name);
}

int AVContextImpl::PoseTrackerTrackPose(void* handle, void* data, int format, int width, int height,
                                        int size3, int orientation, _tag_ZKWPoseTrackerPoseInfo* pose) {
  return m_vision.PoseTrackerTrackPose(handle, data, format, width, height, size3, orientation, pose);
}

int AVContextImpl::PoseTrackerDestroyHandle(void* handle) {
  return m_vision.PoseTrackerDestroyHandle(handle);
}

}  // namespace av
}  // namespace nskyz
