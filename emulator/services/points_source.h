// Where a document's points were read from, unchanged for as long as the
// document lives. An undo record of points that are still as read keeps no
// copy of them: undo reads them again. Ten million points are 240 MB, and
// checking that they are as read takes a third of the time of copying them.
#pragma once

#include "host_types.h"

#include <cstddef>
#include <vector>

namespace hostemu {

// HostObject::sourcePoints of points read from no source.
inline constexpr size_t kNoSourcePoints = static_cast<size_t>(-1);

class PointsSource {
 public:
  PointsSource() = default;
  PointsSource(const PointsSource &) = delete;
  PointsSource &operator=(const PointsSource &) = delete;

  // The source's array `index`, as first read, in place of what points held.
  virtual void readAgain(size_t index, std::vector<HostVector> &points) const = 0;
  // Whether points are the source's array `index` as first read, bit for bit.
  virtual bool holds(size_t index, const std::vector<HostVector> &points) const = 0;

 protected:
  ~PointsSource() = default;
};

}  // namespace hostemu
