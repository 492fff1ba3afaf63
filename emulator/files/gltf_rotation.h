// Rotations between a glTF node and the host: a node's rotation is a unit
// quaternion (x, y, z, w), the host shows three Euler angles in radians.
// The angles are about fixed axes in the order chosen; the default XYZ turns
// about X, then Y, then Z: R = Rz · Ry · Rx, as a 3D application's default
// Euler mode has it. Every order names the axes in the order they turn:
// order ABC is R = Rc · Rb · Ra.
#pragma once

#include "host_types.h"

#include <array>
#include <optional>
#include <string_view>

namespace hostemu {

enum class EulerOrder { xyz, xzy, yxz, yzx, zxy, zyx };

// "xyz" ... "zyx"; none for anything else.
std::optional<EulerOrder> eulerOrderOfName(std::string_view name);
const char *eulerOrderName(EulerOrder order);

using Quaternion = std::array<double, 4>;              // x, y, z, w as glTF writes them
using Matrix3 = std::array<std::array<double, 3>, 3>;  // [row][column]

// The angles of a quaternion, which need not be exactly of unit length. In
// gimbal lock (the middle angle at ±90°) the first angle is 0.
HostVector eulerOfQuaternion(const Quaternion &q, EulerOrder order);
// The unit quaternion of three angles, with w ≥ 0 unless near names a
// quaternion whose hemisphere it should keep (their dot product ≥ 0).
Quaternion quaternionOfEuler(const HostVector &angles, EulerOrder order, const Quaternion *near = nullptr);

Matrix3 matrixOfQuaternion(const Quaternion &q);
Matrix3 matrixOfEuler(const HostVector &angles, EulerOrder order);

// A node's 4×4 matrix (column-major, as glTF stores it) as translation,
// rotation and scale; none when it is not such a product (shear, a
// projective row, a zero scale), with why.
struct Decomposed {
  HostVector translation{0.0, 0.0, 0.0};
  Quaternion rotation{0.0, 0.0, 0.0, 1.0};
  HostVector scale{1.0, 1.0, 1.0};
};
struct Decomposition {
  std::optional<Decomposed> parts;
  const char *why = "";  // when parts is empty
};
Decomposition decomposeMatrix(const std::array<double, 16> &m);

}  // namespace hostemu
