// vision_kit_records.h: the records the vision kits take and give, and the entry points each kit
// offers. The kits are outside the library; these layouts are what is handed to them.
// Threads: plain data.
#pragma once

#include <cstdint>

#include "kyz/izkw_vision.h"

// Face tracker.
typedef _tag_ZKWFaceTrackerParam tagFaceTrackerParam;  // same layout, copied field by field

struct tagFaceTrackerImage {
  void* data;
  int32_t width;
  int32_t height;
  int32_t size3;
  int32_t type;  // FaceTrackerImgType
};

constexpr int kFaceTrackerFaceValues = 19666;
constexpr int kFaceTrackerPitchIndex = 775;
constexpr int kFaceTrackerYawIndex = 776;
constexpr int kFaceTrackerRollIndex = 777;
constexpr int kFaceTrackerFaceDataIndex = kFaceTrackerFaceValues - kZKWFaceDataCount;

struct tagFaceTrackerTrackedFace {
  float values[kFaceTrackerFaceValues];
};

// Face renderer: each face is 192 zero bytes, then the host's face record.
constexpr int kFaceRendererFaceLead = 192;
struct _tag_FaceRendererFaceInfo {
  unsigned char lead[kFaceRendererFaceLead];
  _tag_ZKWFaceTrackerFaceInfo face;
};
static_assert(sizeof(_tag_FaceRendererFaceInfo) == 408, "kit record layout");

constexpr int kFaceRendererConfigFlagOffset = 4232;
struct _tag_FaceRendererConfig {
  unsigned char lead[kFaceRendererConfigFlagOffset];
  int32_t flag;  // 1
  unsigned char tail[4];
};
static_assert(sizeof(_tag_FaceRendererConfig) == 4240, "kit record layout");

// Pose tracker: the arrays belong to the kit.
struct _tag_PoseTrackerPoseInfo {
  bool bFound;
  float* keyPoints;  // kZKWPoseKeyPointCount
  float* box;        // kZKWPoseBoxCount
  void* unused;
  float* euler;  // kZKWPoseEulerCount, radians
};

struct FaceTrackerEntryPoints {
  int (*CreateHandle)(void** handle, const char* modelDirPath, const char* configFileName);
  void (*DestroyHandle)(void* handle);
  int (*ResetHandle)(void* handle);
  int (*GetParam)(void* handle, tagFaceTrackerParam* param);
  int (*SetParam)(void* handle, const tagFaceTrackerParam* param);
  int (*TrackFace)(void* handle, tagFaceTrackerImage image, int orientation,
                   tagFaceTrackerTrackedFace** faces, int* count);
  void (*ReleaseTrackedFace)(tagFaceTrackerTrackedFace* faces);
  const char* (*GetVersion)();
};

typedef void (*FaceRendererLogCallback)(const char* text);

struct FaceRendererEntryPoints {
  void (*SetLogCallback)(FaceRendererLogCallback callback, int level);
  const char* (*GetVersion)();
  int (*CreateHandle)(void** handle, const _tag_FaceRendererConfig* config);
  int (*LoadAsset)(void* handle, const char* a, const char* b);
  int (*Render)(void* handle, void* out, void* in, int type, int width, int height, int orientation,
                _tag_FaceRendererFaceInfo* faces, int count);
  void (*DestroyHandle)(void* handle);
};

struct PoseTrackerEntryPoints {
  int (*CreatePoseTracker)(const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                           const char* p6, void** handle);
  int (*TrackPose)(void* handle, void* data, int width, int height, int type, _tag_PoseTrackerPoseInfo* pose);
  int (*DestroyPoseTracker)(void* handle);
};
