// rotation_matrix.h: a 3 x 3 rotation matrix (M0 ... M8 row by row) built from a rotator in one
// axis order and read back as a rotator in another, which is how joint angles move from one angle
// convention to another. Axis orders are the texts "XZY", "YZX", "ZYX" and "YXZ"; angles are
// degrees and all arithmetic is single precision.
// Threads: a plain value.
#pragma once

#include <vector>

#include "pose/rotator.h"

namespace nskyz {
namespace av {
namespace posetracker {

class CRotationMatrix {
 public:
  static constexpr int kInvalidOrder = -1;

  // The identity, until an Init with a known order succeeds.
  CRotationMatrix();
  CRotationMatrix(const CRotator& rotator, const char* order);
  // Init(CRotator(v[1], v[2], v[0]), order); fewer than three angles (or null) leave the identity.
  CRotationMatrix(const std::vector<float>& v, const char* order);
  CRotationMatrix(const float* v, const char* order);

  // 0 after filling the matrix from the rotator in that order; kInvalidOrder for any other order
  // (or null), the matrix then left as it was.
  int Init(const CRotator& rotator, const char* order);
  // The rotator read back in "ZYX", "YZX" or "YXZ"; (0, 0, 0) for any other order, "XZY" included.
  // The angle from asin (or, for "ZYX", the square-root form) lies in -90 ... 90, the others in
  // -180 ... 180, so Rotator(order) undoes Init(rotator, order) for rotators in those ranges.
  CRotator Rotator(const char* order) const;

  const float* Elements() const { return m_; }

 private:
  float m_[9];
};

}  // namespace posetracker
}  // namespace av
}  // namespace nskyz
