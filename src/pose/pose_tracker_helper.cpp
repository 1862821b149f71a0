#include "pose/pose_tracker_helper.h"

#include <cmath>
#include <cstring>

#include "foundation/error/error_base.h"
#include "foundation/log/log_writer.h"
#include "pose/rotation_matrix.h"

namespace nskyz {
namespace av {

namespace {

using posetracker::CRotationMatrix;
using posetracker::CRotator;

const char* const kEngineNames[] = {"native", "unity", "unreal"};
constexpr int32_t kEngineCount = 3;

// Three angles taken from a triple by index, each with a sign.
struct Pick {
  int index[3];
  float sign[3];

  void Apply(const float* in, float* out) const {
    for (int i = 0; i < 3; ++i) out[i] = sign[i] * in[index[i]];
  }
};

constexpr Pick kSame = {{0, 1, 2}, {1, 1, 1}};
// The rotator a joint's (x, y, z) is read as.
constexpr Pick kYZX = {{1, 2, 0}, {1, 1, 1}};          // (y, z, x)
constexpr Pick kNegYNegZX = {{1, 2, 0}, {-1, -1, 1}};  // (-y, -z, x)
constexpr Pick kNegZYX = {{2, 1, 0}, {-1, 1, 1}};      // (-z, y, x)
constexpr Pick kNegXNegYZ = {{0, 1, 2}, {-1, -1, 1}};  // (-x, -y, z)
constexpr Pick kXNegYNegZ = {{0, 1, 2}, {1, -1, -1}};  // (x, -y, -z)
constexpr Pick kNegXYNegZ = {{0, 1, 2}, {-1, 1, -1}};  // (-x, y, -z)
// Write-backs from the read-back rotator (R0, R1, R2).
constexpr Pick kStandard = {{2, 0, 1}, {-1, -1, 1}};           // (-R2, -R0, R1)
constexpr Pick kUnityArmWriteBack = {{2, 0, 1}, {1, -1, -1}};  // (R2, -R0, -R1)

// How one joint is converted: the rotator its (x, y, z) is read as, built into a matrix in `order`
// and read back in the engine's order, then written back; with no order the write-back applies to
// (x, y, z) directly; `convert` false leaves the joint as it is.
struct JointRule {
  bool convert;
  Pick rotator;
  const char* order;
  Pick writeBack;
};

constexpr JointRule kKeep = {false, kSame, nullptr, kSame};

constexpr JointRule Matrix(const Pick& rotator, const char* order, const Pick& writeBack) {
  return {true, rotator, order, writeBack};
}
constexpr JointRule Direct(const Pick& writeBack) { return {true, kSame, nullptr, writeBack}; }

using JointRules = JointRule[CPoseTrackerHelper::kJointCount];

// "unity" reads back in "YXZ".
constexpr JointRule kUnityTrunk = Matrix(kYZX, "ZYX", kStandard);
constexpr JointRule kUnityArm = Matrix(kYZX, "ZYX", kUnityArmWriteBack);
constexpr JointRule kUnityLimb = Matrix(kNegYNegZX, "ZYX", kStandard);
constexpr JointRule kUnityHand = Matrix(kNegZYX, "YZX", kStandard);
constexpr JointRule kLeft = Matrix(kNegXNegYZ, "XZY", kStandard);
constexpr JointRule kRight = Matrix(kXNegYNegZ, "XZY", kStandard);
constexpr JointRules kUnityJoints = {kUnityTrunk, kUnityArm,  kUnityArm,           // 0-2
                                     kUnityTrunk, kUnityLimb, kUnityLimb,          // 3-5
                                     kUnityTrunk, kUnityLimb, kUnityLimb,          // 6-8
                                     kUnityTrunk, kUnityHand, kUnityHand,          // 9-11
                                     kUnityTrunk, kLeft,      kRight,              // 12-14
                                     kUnityTrunk, kLeft,      kRight,              // 15-17
                                     kLeft,       kRight,     kLeft,      kRight,  // 18-21
                                     kKeep,       kKeep};                          // 22-23

// "unreal" reads back in "ZYX".
constexpr JointRule kUnrealFlip = Direct(kNegXNegYZ);
constexpr JointRule kUnrealArm = Direct(kNegXYNegZ);
constexpr JointRule kUnrealLimb = Matrix(kNegZYX, "YZX", kStandard);
constexpr JointRules kUnrealJoints = {kUnrealFlip, kUnrealArm,  kUnrealArm,           // 0-2
                                      kUnrealFlip, kUnrealArm,  kUnrealArm,           // 3-5
                                      kUnrealFlip, kUnrealLimb, kUnrealLimb,          // 6-8
                                      kUnrealFlip, kUnrealLimb, kUnrealLimb,          // 9-11
                                      kUnrealFlip, kUnrealFlip, kUnrealFlip,          // 12-14
                                      kUnrealFlip, kLeft,       kRight,               // 15-17
                                      kLeft,       kRight,      kLeft,       kRight,  // 18-21
                                      kKeep,       kKeep};                            // 22-23

void ConvertJoint(const JointRule& rule, const char* readBackOrder, float* joint) {
  if (!rule.convert) return;
  if (rule.order == nullptr) {
    const float in[3] = {joint[0], joint[1], joint[2]};
    rule.writeBack.Apply(in, joint);
    return;
  }
  float r[3];
  rule.rotator.Apply(joint, r);
  const CRotator back = CRotationMatrix(CRotator(r[0], r[1], r[2]), rule.order).Rotator(readBackOrder);
  const float read[3] = {back.p0, back.p1, back.p2};
  rule.writeBack.Apply(read, joint);
}

}  // namespace

CPoseTrackerHelper* CPoseTrackerHelper::GetInstance() {
  // Never released: poses may still be converted while the process unloads.
  static CPoseTrackerHelper* const instance = new CPoseTrackerHelper();
  return instance;
}

int32_t CPoseTrackerHelper::SetRenderEngine(const char* name) {
  KYZ_LOG(LOG_LEVEL_ERROR, "SetRenderEngine -> %s", name ? name : "(null)");
  if (name == nullptr) return AV_ERR_INVALID_ARGUMENT;
  for (int32_t i = 0; i < kEngineCount; ++i) {
    if (std::strcmp(name, kEngineNames[i]) == 0) {
      m_engine.store(i, std::memory_order_relaxed);
      return 0;
    }
  }
  return AV_ERR_INVALID_ARGUMENT;
}

void CPoseTrackerHelper::ConvertFoundPose(float* angles) const {
  if (angles == nullptr) return;
  for (int i = 0; i < kAngleCount; ++i) {
    angles[i] = static_cast<float>(static_cast<double>(angles[i] * 180.0f) / M_PI);
  }
  AdapterEulerForEngine(angles, kEngineNames[m_engine.load(std::memory_order_relaxed)]);
}

void CPoseTrackerHelper::AdapterEulerForEngine(float* angles, const char* engineName) {
  if (angles == nullptr || engineName == nullptr) return;
  const JointRule* rules = nullptr;
  const char* readBackOrder = nullptr;
  if (std::strcmp(engineName, "unity") == 0) {
    rules = kUnityJoints;
    readBackOrder = "YXZ";
  } else if (std::strcmp(engineName, "unreal") == 0) {
    rules = kUnrealJoints;
    readBackOrder = "ZYX";
  } else {
    return;
  }
  for (int j = 0; j < kJointCount; ++j) ConvertJoint(rules[j], readBackOrder, angles + 3 * j);
}

}  // namespace av
}  // namespace nskyz
