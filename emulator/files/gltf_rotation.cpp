#include "files/gltf_rotation.h"

#include <cmath>

namespace hostemu {
namespace {

struct Axes {
  int i, j, k;  // the axes in the order they turn
  bool odd;     // (i, j, k) is an odd permutation of (x, y, z)
};

Axes axesOf(EulerOrder order) {
  switch (order) {
    case EulerOrder::xyz:
      return {0, 1, 2, false};
    case EulerOrder::yzx:
      return {1, 2, 0, false};
    case EulerOrder::zxy:
      return {2, 0, 1, false};
    case EulerOrder::xzy:
      return {0, 2, 1, true};
    case EulerOrder::yxz:
      return {1, 0, 2, true};
    case EulerOrder::zyx:
      return {2, 1, 0, true};
  }
  return {0, 1, 2, false};
}

double component(const HostVector &v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

Quaternion multiply(const Quaternion &a, const Quaternion &b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quaternion aboutAxis(int axis, double angle) {
  Quaternion q{0.0, 0.0, 0.0, std::cos(angle / 2)};
  q[static_cast<size_t>(axis)] = std::sin(angle / 2);
  return q;
}

Quaternion normalised(const Quaternion &q) {
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(length > 0.0))
    return {0.0, 0.0, 0.0, 1.0};
  return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

}  // namespace

std::optional<EulerOrder> eulerOrderOfName(std::string_view name) {
  for (EulerOrder order :
       {EulerOrder::xyz, EulerOrder::xzy, EulerOrder::yxz, EulerOrder::yzx, EulerOrder::zxy, EulerOrder::zyx}) {
    if (name == eulerOrderName(order))
      return order;
  }
  return std::nullopt;
}

const char *eulerOrderName(EulerOrder order) {
  switch (order) {
    case EulerOrder::xyz:
      return "xyz";
    case EulerOrder::xzy:
      return "xzy";
    case EulerOrder::yxz:
      return "yxz";
    case EulerOrder::yzx:
      return "yzx";
    case EulerOrder::zxy:
      return "zxy";
    case EulerOrder::zyx:
      return "zyx";
  }
  return "xyz";
}

Matrix3 matrixOfQuaternion(const Quaternion &raw) {
  const Quaternion q = normalised(raw);
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

Matrix3 matrixOfEuler(const HostVector &angles, EulerOrder order) {
  return matrixOfQuaternion(quaternionOfEuler(angles, order));
}

HostVector eulerOfQuaternion(const Quaternion &q, EulerOrder order) {
  // R = Rk(c) · Rj(b) · Ri(a). For an even order the entry R[k][i] is
  // -sin b; an odd order turns the other way and flips the signs.
  const Matrix3 r = matrixOfQuaternion(q);
  const Axes o = axesOf(order);
  const double sign = o.odd ? -1.0 : 1.0;
  // b from its sine and cosine: asin alone loses half the digits near ±90°.
  const double cosB = std::hypot(r[o.k][o.j], r[o.k][o.k]);
  const double b = std::atan2(-sign * r[o.k][o.i], cosB);
  double a = 0.0;
  double c = 0.0;
  if (cosB > 1e-12) {
    a = std::atan2(sign * r[o.k][o.j], r[o.k][o.k]);
    c = std::atan2(sign * r[o.j][o.i], r[o.i][o.i]);
  } else {
    // Gimbal lock: a and c turn about one axis; all of it goes to c.
    c = std::atan2(-sign * r[o.i][o.j], r[o.j][o.j]);
  }
  double out[3] = {0.0, 0.0, 0.0};
  out[o.i] = a;
  out[o.j] = b;
  out[o.k] = c;
  return HostVector{out[0], out[1], out[2]};
}

Quaternion quaternionOfEuler(const HostVector &angles, EulerOrder order, const Quaternion *near) {
  const Axes o = axesOf(order);
  Quaternion q = multiply(aboutAxis(o.k, component(angles, o.k)),
                          multiply(aboutAxis(o.j, component(angles, o.j)), aboutAxis(o.i, component(angles, o.i))));
  q = normalised(q);
  const double dot =
      near != nullptr ? q[0] * (*near)[0] + q[1] * (*near)[1] + q[2] * (*near)[2] + q[3] * (*near)[3] : q[3];
  if (dot < 0.0)
    q = {-q[0], -q[1], -q[2], -q[3]};
  return q;
}

Decomposition decomposeMatrix(const std::array<double, 16> &m) {
  // Column-major: column c is m[4c .. 4c+3]; the last row must be 0 0 0 1.
  if (m[3] != 0.0 || m[7] != 0.0 || m[11] != 0.0 || m[15] != 1.0)
    return {std::nullopt, "matrix is not affine"};
  Decomposed parts;
  parts.translation = HostVector{m[12], m[13], m[14]};
  double columns[3][3];
  double lengths[3];
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r)
      columns[c][r] = m[4 * c + r];
    lengths[c] =
        std::sqrt(columns[c][0] * columns[c][0] + columns[c][1] * columns[c][1] + columns[c][2] * columns[c][2]);
    if (!(lengths[c] > 1e-30) || !std::isfinite(lengths[c]))
      return {std::nullopt, "matrix with a zero scale"};
  }
  // Shear shows as columns that are not at right angles; float precision
  // allows a few units in the seventh place.
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      const double cosine =
          (columns[a][0] * columns[b][0] + columns[a][1] * columns[b][1] + columns[a][2] * columns[b][2]) /
          (lengths[a] * lengths[b]);
      if (std::fabs(cosine) > 1e-5)
        return {std::nullopt, "matrix with shear"};
    }
  }
  // A mirror (negative determinant) is a negative x scale.
  const double determinant = columns[0][0] * (columns[1][1] * columns[2][2] - columns[1][2] * columns[2][1]) -
                             columns[1][0] * (columns[0][1] * columns[2][2] - columns[0][2] * columns[2][1]) +
                             columns[2][0] * (columns[0][1] * columns[1][2] - columns[0][2] * columns[1][1]);
  if (determinant < 0.0)
    lengths[0] = -lengths[0];
  parts.scale = HostVector{lengths[0], lengths[1], lengths[2]};
  Matrix3 r{};
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row)
      r[row][c] = columns[c][row] / lengths[c];
  }
  // The quaternion of a rotation matrix, from its largest diagonal term.
  Quaternion q{};
  const double trace = r[0][0] + r[1][1] + r[2][2];
  if (trace > 0.0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, s / 4};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
    q = {s / 4, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
  } else if (r[1][1] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
    q = {(r[0][1] + r[1][0]) / s, s / 4, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
  } else {
    const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
    q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, s / 4, (r[1][0] - r[0][1]) / s};
  }
  q = normalised(q);
  if (q[3] < 0.0)
    q = {-q[0], -q[1], -q[2], -q[3]};
  parts.rotation = q;
  return {parts, ""};
}

}  // namespace hostemu
