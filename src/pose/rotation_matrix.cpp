/*
 * Turns three angles in degrees into a 3x3 rotation matrix for a named axis order, and takes
 * angles back out in an order that may differ, which re-expresses the same rotation. Rotator
 * inverts the element formulas of Init, so the signs and indices of the two have to change
 * together.
 */
#include "pose/rotation_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nskyz {
namespace av {
namespace posetracker {

namespace {

constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }
float Degrees(float radians) { return radians * 180.0f / kPi; }

bool Is(const char* order, const char* name) { return order != nullptr && std::strcmp(order, name) == 0; }

// A product of rotations can put an element a rounding step beyond +-1, where asin has no value.
struct Row {
  float c0, c1, c2;
};

// Row i, column j lands in m[3 * i + j], the layout Rotator indexes by.
void Fill(float* m, const Row& r0, const Row& r1, const Row& r2) {
  const Row* rows[3] = {&r0, &r1, &r2};
  for (int i = 0; i < 3; ++i) {
    m[3 * i] = rows[i]->c0;
    m[3 * i + 1] = rows[i]->c1;
    m[3 * i + 2] = rows[i]->c2;
  }
}

float Asin(float v) { return std::asin(std::min(1.0f, std::max(-1.0f, v))); }

}  // namespace

CRotationMatrix::CRotationMatrix() : m_{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

// Starts from the identity and ignores Init's answer, so an unknown order leaves the identity.
CRotationMatrix::CRotationMatrix(const CRotator& rotator, const char* order) : CRotationMatrix() {
  Init(rotator, order);
}

// The values {10, 20, 30} become p0 = 20, p1 = 30, p2 = 10. Fewer than three leave the identity.
CRotationMatrix::CRotationMatrix(const std::vector<float>& v, const char* order) : CRotationMatrix() {
  if (v.size() >= 3) Init(CRotator(v[1], v[2], v[0]), order);
}

CRotationMatrix::CRotationMatrix(const float* v, const char* order) : CRotationMatrix() {
  if (v != nullptr) Init(CRotator(v[1], v[2], v[0]), order);
}

int CRotationMatrix::Init(const CRotator& rotator, const char* order) {
  // With a single non-zero angle the four orders give the same matrix; they differ only in how the
  // turns combine. p0 = 90 alone gives the rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
  const float a = Radians(rotator.p0), b = Radians(rotator.p1), c = Radians(rotator.p2);
  const float sa = std::sin(a), ca = std::cos(a);
  const float sb = std::sin(b), cb = std::cos(b);
  const float sc = std::sin(c), cc = std::cos(c);
  // One matrix row a line.
  // clang-format off
  if (Is(order, "XZY")) {
    Fill(m_, {ca * cb, sb, sa * cb},
             {-ca * sb * cc - sa * sc, cb * cc, ca * sc - sa * sb * cc},
             {ca * sb * sc - sa * cc, -cb * sc, ca * cc + sa * sb * sc});
  } else if (Is(order, "YZX")) {
    Fill(m_, {ca * cb, ca * sb * cc - sa * sc, ca * sb * sc + sa * cc},
             {-sb, cb * cc, cb * sc},
             {-sa * cb, -sa * sb * cc - ca * sc, ca * cc - sa * sb * sc});
  } else if (Is(order, "ZYX")) {
    Fill(m_, {ca * cb, sb * cc - sa * cb * sc, sb * sc + sa * cb * cc},
             {-ca * sb, cb * cc + sa * sb * sc, cb * sc - sa * sb * cc},
             {-sa, -ca * sc, ca * cc});
  } else if (Is(order, "YXZ")) {
    Fill(m_, {ca * cb + sa * sb * sc, ca * sb - sa * cb * sc, sa * cc},
             {-sb * cc, cb * cc, sc},
             {ca * sb * sc - sa * cb, -sa * sb - ca * cb * sc, ca * cc});
  } else {
    return kInvalidOrder;
  }
  // clang-format on
  return 0;
}

CRotator CRotationMatrix::Rotator(const char* order) const {
  const float* M = m_;
  if (Is(order, "ZYX")) {
    // The square root is |cos a|, so the first angle comes back within +-90. A matrix built in
    // "ZYX" from (120, 0, 0) reads back as 60 with the other two turned by 180, which is the same
    // rotation.
    return CRotator(Degrees(std::atan2(-M[6], std::sqrt(M[7] * M[7] + M[8] * M[8]))),
                    Degrees(std::atan2(-M[3], M[0])), Degrees(std::atan2(-M[7], M[8])));
  }
  if (Is(order, "YZX")) {
    // Here M[3] is -sin b, so the middle angle is the one held to +-90. Near those ends cos b
    // shrinks both atan2 pairs towards zero, and the outer angles are no longer determined
    // separately.
    return CRotator(Degrees(std::atan2(-M[6], M[0])), -Degrees(Asin(M[3])), Degrees(std::atan2(M[5], M[4])));
  }
  if (Is(order, "YXZ")) {
    return CRotator(Degrees(std::atan2(M[2], M[8])), Degrees(std::atan2(-M[3], M[4])), Degrees(Asin(M[5])));
  }
  // "XZY" ends here too: Init builds it, but it is not an order to read back in. The zeros look
  // the same as the answer for an identity matrix.
  return CRotator(0.0f, 0.0f, 0.0f);
}

}  // namespace posetracker
}  // namespace av
}  // namespace nskyz
