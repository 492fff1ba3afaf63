// glTF rotations as the host shows them: each Euler order against rotation
// matrices built here from its documented product, the way back, gimbal
// lock, the hemisphere of the written quaternion, and node matrices taken
// apart into translation, rotation and scale.
#include "files/gltf_rotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hostemu::EulerOrder;
using hostemu::Matrix3;
using hostemu::Quaternion;

// One degree in radians; angles are given to the library in radians.
constexpr double kDegree = 0.017453292519943295;

// The usual row-by-column product; r starts at zero from the value initialisation.
Matrix3 Multiply(const Matrix3 &a, const Matrix3 &b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        r[i][j] += a[i][k] * b[k][j];
  return r;
}

// The right-handed rotation about one axis.
Matrix3 About(char axis, double angle) {
  // Any axis letter other than 'x' or 'y' gives the rotation about z.
  const double c = std::cos(angle), s = std::sin(angle);
  if (axis == 'x')
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
  if (axis == 'y')
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// Picks an angle by its axis letter, not by its place in the order.
double Angle(const HostVector &v, char axis) {
  return axis == 'x' ? v.x : axis == 'y' ? v.y : v.z;
}

// Order "abc": about a first, then b, then c, about fixed axes: Rc · Rb · Ra.
Matrix3 Documented(const char *order, const HostVector &angles) {
  // For "zyx" this is Rx · Ry · Rz, so the z turn acts first on a column vector.
  return Multiply(About(order[2], Angle(angles, order[2])),
                  Multiply(About(order[1], Angle(angles, order[1])), About(order[0], Angle(angles, order[0]))));
}

void ExpectNear(const Matrix3 &a, const Matrix3 &b, const std::string &what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(a[i][j], b[i][j], 1e-12) << what << " [" << i << "][" << j << "]";
}

const char *const kOrders[] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};

TEST(GltfRotation, EachOrderIsItsDocumentedProductAndComesBack) {
  // The cases include angles near ±90°, angles past 90° and plain radians, so for some orders the
  // middle angle starts outside ±90° and must come back as a different triple.
  const HostVector cases[] = {{10.2 * kDegree, -0.4 * kDegree, 89.7 * kDegree},
                              {-170.0 * kDegree, 35.0 * kDegree, 120.0 * kDegree},
                              {0.3 * kDegree, 44.9 * kDegree, 0.0},
                              {0.0, 0.0, 0.0},
                              {1.0, -1.2, 3.0}};
  for (const char *name : kOrders) {
    const EulerOrder order = *hostemu::eulerOrderOfName(name);
    EXPECT_STREQ(hostemu::eulerOrderName(order), name);
    for (const HostVector &angles : cases) {
      const std::string what = std::string(name) + " " + std::to_string(angles.x) + "," + std::to_string(angles.y) +
                               "," + std::to_string(angles.z);
      const Matrix3 expected = Documented(name, angles);
      ExpectNear(hostemu::matrixOfEuler(angles, order), expected, what);
      const Quaternion q = hostemu::quaternionOfEuler(angles, order);
      const HostVector back = hostemu::eulerOfQuaternion(q, order);
      // Compared as matrices, not angles, since the triple read back may differ from the one given
      // yet describe the same rotation.
      ExpectNear(Documented(name, back), expected, what + " read back");
      // The middle angle lies within ±90°, where the angles are unique.
      EXPECT_LE(std::fabs(Angle(back, name[1])), 90.0 * kDegree + 1e-12) << what;
    }
  }
  // An order that repeats an axis is not recognised.
  EXPECT_FALSE(hostemu::eulerOrderOfName("xyx"));
}

TEST(GltfRotation, GimbalLockPutsTheTurnInTheLastAngle) {
  for (const char *name : kOrders) {
    const EulerOrder order = *hostemu::eulerOrderOfName(name);
    // At ±90° in the middle, the first and last angles turn about one axis, so only their sum is
    // defined; the test expects 0 for the first angle and the whole turn in the last.
    for (double middle : {90.0 * kDegree, -90.0 * kDegree}) {
      HostVector angles{0.0, 0.0, 0.0};
      // name[i] - 'x' maps the letters x, y, z to slots 0, 1, 2.
      double *slots[3] = {&angles.x, &angles.y, &angles.z};
      *slots[name[0] - 'x'] = 20.0 * kDegree;
      *slots[name[1] - 'x'] = middle;
      *slots[name[2] - 'x'] = 35.0 * kDegree;
      const HostVector back = hostemu::eulerOfQuaternion(hostemu::quaternionOfEuler(angles, order), order);
      ExpectNear(Documented(name, back), Documented(name, angles), name);
      EXPECT_EQ(Angle(back, name[0]), 0.0) << name;
    }
  }
}

// q and -q give the same rotation; passing the negated original makes the result take its sign, so
// the component that was positive comes out negative, still of unit length.
TEST(GltfRotation, QuaternionStaysInTheHemisphereOfTheOriginal) {
  const HostVector angles{0.0, 0.0, 45.0 * kDegree};
  const Quaternion positive = hostemu::quaternionOfEuler(angles, EulerOrder::xyz);
  EXPECT_GT(positive[3], 0.0);
  const Quaternion original{-positive[0], -positive[1], -positive[2], -positive[3]};
  const Quaternion kept = hostemu::quaternionOfEuler(angles, EulerOrder::xyz, &original);
  EXPECT_LT(kept[3], 0.0);
  double length = 0.0;
  for (double c : kept)
    length += c * c;
  EXPECT_NEAR(length, 1.0, 1e-15);
}

TEST(GltfRotation, MatricesAreTakenApartUnlessTheyShear) {
  // Column-major, as glTF stores them: 90° about y, scale (2, 1.5, 1), moved.
  const std::array<double, 16> turned = {0, 0, -2, 0, 0, 1.5, 0, 0, 1, 0, 0, 0, 1.1, 2.2, -3.04, 1};
  const hostemu::Decomposition parts = hostemu::decomposeMatrix(turned);
  ASSERT_TRUE(parts.parts);
  EXPECT_EQ(parts.parts->translation.x, 1.1);
  EXPECT_EQ(parts.parts->translation.z, -3.04);
  EXPECT_NEAR(parts.parts->scale.x, 2.0, 1e-15);
  EXPECT_NEAR(parts.parts->scale.y, 1.5, 1e-15);
  const HostVector euler = hostemu::eulerOfQuaternion(parts.parts->rotation, EulerOrder::xyz);
  EXPECT_NEAR(euler.y, 90.0 * kDegree, 1e-9);

  // A single mirrored axis is accepted and shows up as a negative x scale, not as a refusal.
  const std::array<double, 16> mirrored = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_TRUE(hostemu::decomposeMatrix(mirrored).parts);
  EXPECT_EQ(hostemu::decomposeMatrix(mirrored).parts->scale.x, -1.0);

  struct Refused {
    std::array<double, 16> m;
    const char *why;
  };
  // In the first matrix the second column leans into x, so the columns are not perpendicular. In
  // the second, the fourth column has a non-zero fourth-row entry, so the bottom row is not 0 0 0
  // 1. In the third the first column is all zero.
  const Refused refused[] = {{{1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "matrix with shear"},
                             {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5, 0, 0, 0, 1}, "matrix is not affine"},
                             {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "matrix with a zero scale"}};
  for (const Refused &r : refused) {
    const hostemu::Decomposition d = hostemu::decomposeMatrix(r.m);
    EXPECT_FALSE(d.parts) << r.why;
    // The reason text must match exactly.
    EXPECT_STREQ(d.why, r.why);
  }
}

}  // namespace
