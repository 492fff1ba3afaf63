#include "services/point_copy.h"

#include "core/large_memory.h"

#include <mutex>
#include <utility>

namespace hostemu {
namespace {

// Below this a copy is cheap however its memory comes.
constexpr size_t kLargeCopyBytes = size_t{16} << 20;

bool isLarge(size_t count) {
  return count * sizeof(HostVector) >= kLargeCopyBytes;
}

// A kept array serves a copy of `count` points only when it wastes no more
// than a tenth of that: an undo record should not hold much more memory than
// its points.
bool serves(const std::vector<HostVector> &kept, size_t count) {
  return kept.capacity() >= count && kept.capacity() - count <= count / 10;
}

// The one released large array the process keeps.
struct Kept {
  std::mutex lock;
  std::vector<HostVector> points;
};

Kept &kept() {
  // Never destroyed: documents that go during the program's exit still
  // release their copies here.
  static Kept *const instance = new Kept;
  return *instance;
}

// Memory for a large copy of `count` points: the kept array when it serves,
// else new memory. A kept array that does not serve is given up first.
std::vector<HostVector> largeCopyMemory(size_t count) {
  std::vector<HostVector> memory;
  {
    Kept &k = kept();
    std::lock_guard<std::mutex> hold(k.lock);
    memory.swap(k.points);
  }
  if (serves(memory, count))
    return memory;
  memory = std::vector<HostVector>();
  memory.reserve(count);
  prepareLargeMemory(memory.data(), count * sizeof(HostVector));
  return memory;
}

}  // namespace

std::vector<HostVector> copyPoints(const std::vector<HostVector> &points) {
  std::vector<HostVector> copy;
  if (isLarge(points.size()))
    copy = largeCopyMemory(points.size());
  copy.assign(points.begin(), points.end());
  return copy;
}

void releasePoints(std::vector<HostVector> &&points) {
  std::vector<HostVector> released = std::move(points);
  if (!isLarge(released.capacity()))
    return;
  Kept &k = kept();
  std::lock_guard<std::mutex> hold(k.lock);
  // The latest released array is the likelier to be still in the caches.
  k.points.swap(released);
}

void SavedPoints::exchange(std::vector<HostVector> &points, const PointsSource *source) {
  if (asRead_ != kNoSourcePoints && source != nullptr) {
    points_ = std::move(points);
    source->readAgain(std::exchange(asRead_, kNoSourcePoints), points);
    return;
  }
  points_.swap(points);
}

}  // namespace hostemu
