#include "vision/av_vision_context.h"

#include <cstring>
#include <new>

#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_thread.h"
#include "vision/face_renderer_helper.h"
#include "vision/face_tracker_helper.h"
#include "vision/pose_tracker_kit_helper.h"

namespace nskyz {
namespace av {

namespace {

void LogParam(const char* op, int ret, const tagFaceTrackerParam& p) {
  KYZ_LOG(LOG_LEVEL_INFO, "%s ret = %d param = %d-%d-%d-%d-%f-%d", op, ret, p.nParam0, p.nParam1, p.nParam2,
          p.bParam3 ? 1 : 0, static_cast<double>(p.fParam4), p.nParam5);
}

int AssertNotOnThread(const char* text, int code) {
  KYZ_LOG(LOG_LEVEL_ERROR, "AV_ASSERT_MESSAGE %s", text);
  return code;
}

void CopyFace(const tagFaceTrackerTrackedFace& kit, _tag_ZKWFaceTrackerFaceInfo* out) {
  memcpy(out->faceData, &kit.values[kFaceTrackerFaceDataIndex], sizeof(out->faceData));
  out->pitch = kit.values[kFaceTrackerPitchIndex];
  out->yaw = kit.values[kFaceTrackerYawIndex];
  out->roll = kit.values[kFaceTrackerRollIndex];
}

}  // namespace

bool AVVisionContext::CheckOnThread(uint32_t threadId) { return xpthread_selfid() == threadId; }

int AVVisionContext::FaceTrackerCreateHandle(void** handle, const char* modelDirPath,
                                             const char* configFileName) {
  if (modelDirPath == nullptr) {
    KYZ_LOGE("FaceTrackerCreateHandle modelDirPath is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (configFileName == nullptr) {
    KYZ_LOGE("FaceTrackerCreateHandle configFileName is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (handle == nullptr) {
    KYZ_LOGE("FaceTrackerCreateHandle handle is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  const int ret = CFaceTrackerHelper::GetInstance()->CreateHandle(handle, modelDirPath, configFileName);
  if (ret == 0) m_faceTrackerThread.store(xpthread_selfid());
  return ret;
}

void AVVisionContext::FaceTrackerDestroyHandle(void* handle) {
  if (handle == nullptr) {
    KYZ_LOGE("FaceTrackerDestroyHandle handle is NULL");
    return;
  }
  CFaceTrackerHelper::GetInstance()->DestroyHandle(handle);
}

int AVVisionContext::FaceTrackerResetHandle(void* handle) {
  if (handle == nullptr) {
    KYZ_LOGE("FaceTrackerResetHandle handle is NULL");
    return kErrFaceTrackerNoHandle;
  }
  return CFaceTrackerHelper::GetInstance()->ResetHandle(handle);
}

int AVVisionContext::FaceTrackerGetParam(void* handle, _tag_ZKWFaceTrackerParam* param) {
  if (param == nullptr) {
    KYZ_LOGE("FaceTrackerGetParam param is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (handle == nullptr) {
    KYZ_LOGE("FaceTrackerGetParam handle is NULL");
    return kErrFaceTrackerNoHandle;
  }
  tagFaceTrackerParam kit{};
  const int ret = CFaceTrackerHelper::GetInstance()->GetParam(handle, &kit);
  if (ret == 0) *param = kit;
  LogParam("FaceTrackerGetParam", ret, *param);
  return ret;
}

int AVVisionContext::FaceTrackerSetParam(void* handle, _tag_ZKWFaceTrackerParam* param) {
  if (param == nullptr) {
    KYZ_LOGE("FaceTrackerSetParam param is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (handle == nullptr) {
    KYZ_LOGE("FaceTrackerSetParam handle is NULL");
    return kErrFaceTrackerNoHandle;
  }
  const tagFaceTrackerParam kit = *param;
  const int ret = CFaceTrackerHelper::GetInstance()->SetParam(handle, &kit);
  LogParam("FaceTrackerSetParam", ret, kit);
  return ret;
}

int AVVisionContext::FaceTrackerTrackFace(void* handle, void* data, int format, int width, int height,
                                          int size3, int orientation, _tag_ZKWFaceTrackerFaceInfo** faces,
                                          int* count) {
  if (!CheckOnThread(m_faceTrackerThread.load())) {
    return AssertNotOnThread("ERROR. AV_ERR_FACE_TRACK_NOT_ON_CREATE_THREAD.",
                             kErrFaceTrackNotOnCreateThread);
  }
  if (handle == nullptr) {
    KYZ_LOGE("FaceTrackerTrackFace handle is NULL");
    return kErrFaceTrackerNoHandle;
  }
  if (faces == nullptr || count == nullptr) {
    KYZ_LOGE("FaceTrackerTrackFace faces or count is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  CFaceTrackerHelper* helper = CFaceTrackerHelper::GetInstance();
  const tagFaceTrackerImage image{data, width, height, size3, CFaceTrackerHelper::ImgFormatToType(format)};
  tagFaceTrackerTrackedFace* kitFaces = nullptr;
  int kitCount = 0;
  const int ret = helper->TrackFace(handle, image, orientation, &kitFaces, &kitCount);
  if (ret == 0 && kitCount > 0 && kitFaces != nullptr) {
    auto* out = new (std::nothrow) _tag_ZKWFaceTrackerFaceInfo[kitCount];
    if (out != nullptr) {
      for (int i = 0; i < kitCount; ++i) CopyFace(kitFaces[i], &out[i]);
      *count = kitCount;
      *faces = out;
    } else {
      KYZ_LOGE("FaceTrackerTrackFace no memory for %d faces", kitCount);
    }
  }
  helper->ReleaseTrackedFace(kitFaces);
  return ret;
}

void AVVisionContext::FaceTrackerReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) { delete[] faces; }

const char* AVVisionContext::FaceTrackerGetVersion() {
  return CFaceTrackerHelper::GetInstance()->GetVersion();
}

int AVVisionContext::FaceRendererCreateHandle(void** handle) {
  if (handle == nullptr) {
    KYZ_LOGE("FaceRendererCreateHandle handle is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  static const _tag_FaceRendererConfig kConfig = [] {
    _tag_FaceRendererConfig c;
    memset(&c, 0, sizeof(c));
    c.flag = 1;
    return c;
  }();
  const int ret = CFaceRendererHelper::GetInstance()->CreateHandle(handle, &kConfig);
  if (ret == 0) m_faceRendererThread.store(xpthread_selfid());
  return ret;
}

int AVVisionContext::FaceRendererLoadAsset(void* handle, const char* a, const char* b) {
  if (handle == nullptr) return kErrFaceRendererNoHandle;
  return CFaceRendererHelper::GetInstance()->LoadAsset(handle, a, b);
}

int AVVisionContext::FaceRendererRender(void* handle, void* out, void* in, int format, int width, int height,
                                        int orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) {
  if (!CheckOnThread(m_faceRendererThread.load())) {
    return AssertNotOnThread("ERROR. AV_ERR_FACE_RENDERER_NOT_ON_CREATE_THREAD.",
                             kErrFaceRendererNotOnCreateThread);
  }
  if (handle == nullptr) {
    KYZ_LOGE("face render handle is null");
    return kErrFaceRendererNoHandle;
  }
  if (count <= 0) {
    KYZ_LOGE("trackedCount invalid");
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (faces == nullptr) {
    KYZ_LOGE("tracked faces are NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  auto* kitFaces = new (std::nothrow) _tag_FaceRendererFaceInfo[count]();
  if (kitFaces == nullptr) {
    KYZ_LOGE("trackedCount invalid");
    return AV_ERR_INVALID_ARGUMENT;
  }
  for (int i = 0; i < count; ++i) kitFaces[i].face = faces[i];
  const int ret = CFaceRendererHelper::GetInstance()->Render(handle, out, in,
                                                             CFaceRendererHelper::ImgFormatToType(format),
                                                             width, height, orientation, kitFaces, count);
  delete[] kitFaces;
  return ret;
}

void AVVisionContext::FaceRendererDestroyHandle(void* handle) {
  if (handle == nullptr) {
    KYZ_LOGE("FaceRendererDestroyHandle handle is NULL");
    return;
  }
  CFaceRendererHelper::GetInstance()->DestroyHandle(handle);
}

const char* AVVisionContext::FaceRendererGetVersion() {
  return CFaceRendererHelper::GetInstance()->GetVersion();
}

int AVVisionContext::PoseTrackerCreateHandle(const char* p1, const char* p2, const char* p3, const char* p4,
                                             const char* p5, const char* p6, void** handle) {
  return CPoseTrackerKitHelper::GetInstance()->CreatePoseTracker(p1, p2, p3, p4, p5, p6, handle);
}

int AVVisionContext::PoseTrackerSetRenderEngine(const char* name) {
  return CPoseTrackerKitHelper::GetInstance()->SetRenderEngine(name);
}

int AVVisionContext::PoseTrackerTrackPose(void* handle, void* data, int format, int width, int height,
                                          int /*size3*/, int /*orientation*/,
                                          _tag_ZKWPoseTrackerPoseInfo* pose) {
  if (pose == nullptr) {
    KYZ_LOGE("PoseTrackerTrackPose pose is NULL");
    return AV_ERR_INVALID_ARGUMENT;
  }
  _tag_PoseTrackerPoseInfo kit;
  memset(&kit, 0, sizeof(kit));
  const int ret = CPoseTrackerKitHelper::GetInstance()->TrackPose(
      handle, data, width, height, CPoseTrackerKitHelper::ImgFormatToType(format), &kit);
  memset(pose, 0, sizeof(*pose));
  pose->bFound = kit.bFound;
  if (ret == 0 && kit.bFound) {
    if (kit.keyPoints) memcpy(pose->keyPoints, kit.keyPoints, sizeof(pose->keyPoints));
    if (kit.box) memcpy(pose->box, kit.box, sizeof(pose->box));
    if (kit.euler) memcpy(pose->euler, kit.euler, sizeof(pose->euler));
  }
  return ret;
}

int AVVisionContext::PoseTrackerDestroyHandle(void* handle) {
  return CPoseTrackerKitHelper::GetInstance()->DestroyPoseTracker(handle);
}

}  // namespace av
}  // namespace nskyz
