// The facade's speaker age detection and vision pass-throughs: logged and handed to the context.
#include "context/av_context_proxy.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

// Both paths are strings by reference, so the log line can print them without a null check. The
// context's result goes back unlogged, unlike in EnableAgeDectection.
int AVContextProxy::InitAgeDectection(const std::string& path1, const std::string& path2) {
  KYZ_LOGI("[API]modelPath1=%s, modelPath2=%s", path1.c_str(), path2.c_str());
  return m_context->InitAgeDectection(path1, path2);
}

int AVContextProxy::EnableAgeDectection(bool enable) {
  KYZ_LOGI("[API]enable=%d", enable ? 1 : 0);
  const int ret = m_context->EnableAgeDectection(enable);
  // Only a nonzero result is logged, so a log with the enable line alone means that the context
  // returned 0 or has not returned yet.
  if (ret != 0) KYZ_LOGE("[API]ret=%d", ret);
  return ret;
}

// The new handle comes back through `handle` and the status through the return value. One line is
// logged before the call and one after it, so a log that stops at the bare "[API]" shows that the
// context was entered but did not return.
int AVContextProxy::FaceTrackerCreateHandle(void** handle, const char* modelDirPath,
                                            const char* configFileName) {
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "[API]");
  const int ret = m_context->FaceTrackerCreateHandle(handle, modelDirPath, configFileName);
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "[API]FaceTrackerCreateHandle=%d", ret);
  return ret;
}

// There is no status to hand back, so the entry line is the only trace this facade leaves of the
// call.
void AVContextProxy::FaceTrackerDestroyHandle(void* handle) {
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "[API]");
  m_context->FaceTrackerDestroyHandle(handle);
}

int AVContextProxy::FaceTrackerResetHandle(void* handle) {
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "[API]");
  return m_context->FaceTrackerResetHandle(handle);
}

int AVContextProxy::FaceTrackerGetParam(void* handle, _tag_ZKWFaceTrackerParam* param) {
  return m_context->FaceTrackerGetParam(handle, param);
}

int AVContextProxy::FaceTrackerSetParam(void* handle, _tag_ZKWFaceTrackerParam* param) {
  return m_context->FaceTrackerSetParam(handle, param);
}

// The faces come back through `faces` and their number through `count`. The same pointer type is
// what FaceRendererRender takes as input and FaceTrackerReleaseTrackedFace takes to give the faces
// back. Nothing is logged at this level.
int AVContextProxy::FaceTrackerTrackFace(void* handle, void* data, int format, int width, int height,
                                         int size3, int orientation, _tag_ZKWFaceTrackerFaceInfo** faces,
                                         int* count) {
  return m_context->FaceTrackerTrackFace(handle, data, format, width, height, size3, orientation, faces,
                                         count);
}

void AVContextProxy::FaceTrackerReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) {
  m_context->FaceTrackerReleaseTrackedFace(faces);
}

// The context's pointer is returned as it is, with no copy in this object, so its lifetime is the
// context's matter, not the facade's as in GetParameter.
const char* AVContextProxy::FaceTrackerGetVersion() { return m_context->FaceTrackerGetVersion(); }

int AVContextProxy::FaceRendererCreateHandle(void** handle) {
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "[API]");
  const int ret = m_context->FaceRendererCreateHandle(handle);
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "[API]FaceRendererCreateHandle = %d", ret);
  return ret;
}

int AVContextProxy::FaceRendererLoadAsset(void* handle, const char* a, const char* b) {
  return m_context->FaceRendererLoadAsset(handle, a, b);
}

// `out` comes before `in`, and both are untyped pointers, so swapping them at a call site still
// compiles. `faces` and `count` belong together, in the form FaceTrackerTrackFace reports them.
int AVContextProxy::FaceRendererRender(void* handle, void* out, void* in, int format, int width, int height,
                                       int orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) {
  return m_context->FaceRendererRender(handle, out, in, format, width, height, orientation, faces, count);
}

void AVContextProxy::FaceRendererDestroyHandle(void* handle) {
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "[API]");
  m_context->FaceRendererDestroyHandle(handle);
}

const char* AVContextProxy::FaceRendererGetVersion() { return m_context->FaceRendererGetVersion(); }

// Six arguments of one type stand in a row, so the compiler cannot catch a wrong order; keep it
// equal to the context's. The handle is the last argument here, while FaceTrackerCreateHandle has
// it first.
int AVContextProxy::PoseTrackerCreateHandle(const char* p1, const char* p2, const char* p3, const char* p4,
                                            const char* p5, const char* p6, void** handle) {
  return m_context->PoseTrackerCreateHandle(p1, p2, p3, p4, p5, p6, handle);
}

// No handle is passed, so the choice cannot be tied to one tracker through this call.
int AVContextProxy::PoseTrackerSetRenderEngine(const char* name) {
  return m_context->PoseTrackerSetRenderEngine(name);
}

int AVContextProxy::PoseTrackerTrackPose(void* handle, void* data, int format, int width, int height,
                                         int size3, int orientation, _tag_ZKWPoseTrackerPoseInfo* pose) {
  return m_context->PoseTrackerTrackPose(handle, data, format, width, height, size3, orientation, pose);
}

// This destroy call returns a status, unlike those of the face tracker and the face renderer.
int AVContextProxy::PoseTrackerDestroyHandle(void* handle) {
  return m_context->PoseTrackerDestroyHandle(handle);
}

}  // namespace av
}  // namespace nskyz
