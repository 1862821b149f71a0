// izkw_vision.h: what the game host sees of the vision kits: image formats and orientations, the
// face-tracker parameter and face records, the pose record, and the three public objects the
// context interface hands out. The record layouts are fixed; the host reads them as plain memory.
// The objects come from the context interface (izkw_context.h); the host ends each with its Destroy.
// Threads: see each object; a face tracker or renderer is used on the thread that created the
// most recent handle of its kind.
#pragma once

#include <cstdint>

enum IZKW_IMG_FORMAT : int32_t {
  IZKW_IMG_FORMAT_0 = 0,
  IZKW_IMG_FORMAT_1 = 1,
  IZKW_IMG_FORMAT_2 = 2,
  IZKW_IMG_FORMAT_3 = 3,
  IZKW_IMG_FORMAT_4 = 4,
  IZKW_IMG_FORMAT_5 = 5,
  IZKW_IMG_FORMAT_23 = 23,
  IZKW_IMG_FORMAT_24 = 24,
  IZKW_IMG_FORMAT_25 = 25,
  IZKW_IMG_FORMAT_26 = 26,
};

// 0 to 4 for the face tracker; the in-plane head angle is corrected by (4 - orientation) x 90 deg.
enum IZKW_IMG_ORIENTATION : int32_t {
  IZKW_IMG_ORIENTATION_0 = 0,
  IZKW_IMG_ORIENTATION_1 = 1,
  IZKW_IMG_ORIENTATION_2 = 2,
  IZKW_IMG_ORIENTATION_3 = 3,
  IZKW_IMG_ORIENTATION_4 = 4,
};

// The face tracker's settings; the meanings are the kit's.
struct _tag_ZKWFaceTrackerParam {
  int32_t nParam0;
  int32_t nParam1;
  int32_t nParam2;
  bool bParam3;
  float fParam4;
  int32_t nParam5;
};
static_assert(sizeof(_tag_ZKWFaceTrackerParam) == 24, "host record layout");

constexpr int kZKWFaceDataCount = 51;

// One tracked face: the kit's face data, then the head angles in degrees (the third one in-plane,
// corrected for the image orientation).
struct _tag_ZKWFaceTrackerFaceInfo {
  float faceData[kZKWFaceDataCount];
  float pitch;
  float yaw;
  float roll;
};
static_assert(sizeof(_tag_ZKWFaceTrackerFaceInfo) == 216, "host record layout");

constexpr int kZKWPoseKeyPointCount = 48;
constexpr int kZKWPoseBoxCount = 4;
constexpr int kZKWPoseEulerCount = 72;  // 24 joints x 3 angles

// One pose: found flag, the kit's 48 and 4 values, and the 72 joint angles in degrees in the
// convention of the render engine set with SetRenderEngine.
struct _tag_ZKWPoseTrackerPoseInfo {
  bool bFound;
  float keyPoints[kZKWPoseKeyPointCount];
  float box[kZKWPoseBoxCount];
  float euler[kZKWPoseEulerCount];
};
static_assert(sizeof(_tag_ZKWPoseTrackerPoseInfo) == 500, "host record layout");

class IZKWFaceTracker {
 protected:
  // The object ends with Destroy, never with delete.
  virtual ~IZKWFaceTracker() = default;

 public:
  // Releases the handle and deletes the object; 0.
  virtual int Destroy() = 0;
  virtual int Reset() = 0;
  virtual int GetParam(_tag_ZKWFaceTrackerParam* param) = 0;
  virtual int SetParam(_tag_ZKWFaceTrackerParam* param) = 0;
  // On success with faces found, *faces is an array of *count records that the host hands back
  // through ReleaseTrackedFace; otherwise both are left as they were.
  virtual int TrackFace(void* data, IZKW_IMG_FORMAT format, int width, int height, int size3,
                        IZKW_IMG_ORIENTATION orientation, _tag_ZKWFaceTrackerFaceInfo** faces,
                        int* count) = 0;
  virtual void ReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) = 0;
};

class IZKWFaceRenderer {
 protected:
  // The object ends with Destroy, never with delete.
  virtual ~IZKWFaceRenderer() = default;

 public:
  virtual int Destroy() = 0;
  virtual int RenderFace(void* out, void* in, IZKW_IMG_FORMAT format, int width, int height,
                         IZKW_IMG_ORIENTATION orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) = 0;
};

class IZKWPoseTracker {
 protected:
  // The object ends with Destroy, never with delete.
  virtual ~IZKWPoseTracker() = default;

 public:
  virtual int Destroy() = 0;
  // "unity", "unreal" or "native" (exact); 1004 for any other name, the engine in force staying.
  virtual int SetRenderEngine(const char* name) = 0;
  // The record is zeroed first; the arrays are filled only when the kit succeeded and found a pose.
  virtual int TrackPose(void* data, IZKW_IMG_FORMAT format, int width, int height, int size3,
                        IZKW_IMG_ORIENTATION orientation, _tag_ZKWPoseTrackerPoseInfo* pose) = 0;
};
