// The axis-aligned box of points as they come, for the host's box centre
// and the summary's sizes. A NaN coordinate is passed over: an axis with
// nothing else keeps low above high.
#pragma once

#include "host_types.h"

#include <algorithm>
#include <limits>

namespace hostemu {

class PointBox {
 public:
  void add(const HostVector &p) {
    low_.x = p.x < low_.x ? p.x : low_.x;
    low_.y = p.y < low_.y ? p.y : low_.y;
    low_.z = p.z < low_.z ? p.z : low_.z;
    high_.x = p.x > high_.x ? p.x : high_.x;
    high_.y = p.y > high_.y ? p.y : high_.y;
    high_.z = p.z > high_.z ? p.z : high_.z;
  }
  void merge(const PointBox &other) {
    low_ = HostVector{std::min(low_.x, other.low_.x), std::min(low_.y, other.low_.y), std::min(low_.z, other.low_.z)};
    high_ = HostVector{std::max(high_.x, other.high_.x), std::max(high_.y, other.high_.y),
                       std::max(high_.z, other.high_.z)};
  }
  const HostVector &low() const { return low_; }
  const HostVector &high() const { return high_; }

 private:
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  HostVector low_{kInfinity, kInfinity, kInfinity};
  HostVector high_{-kInfinity, -kInfinity, -kInfinity};
};

}  // namespace hostemu
