// Walks over arrays of millions of points on all cores: the box of their
// centre, the check that they are as read, the comparison for the summary
// and their bounds as float32 for the file. Each of these is a plain loop
// the memory bus can feed faster from two cores than from one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace hostemu {

// Points to a slice at least: fewer are not worth a thread.
inline constexpr size_t kPointsPerSlice = size_t{1} << 16;

// How many slices forEachSlice cuts count items into: one for each core,
// each of minimum items at least.
inline size_t sliceCount(size_t count, size_t minimum) {
  // Asked once: the system may read a file to answer.
  static const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  if (count < 2 * std::max<size_t>(minimum, 1))
    return 1;
  return std::max<size_t>(1, std::min(cores, count / std::max<size_t>(minimum, 1)));
}

// Calls work(slice, from, to) once for each of sliceCount(count, minimum)
// slices of [0, count), in order of position, the last on the calling
// thread, and returns when all are done. work must not throw. Where no
// thread can be had, the slices run one after another on the calling thread.
template <typename Work>
void forEachSlice(size_t count, size_t minimum, Work &&work) {
  const size_t slices = sliceCount(count, minimum);
  const auto bound = [count, slices](size_t slice) { return count / slices * slice + std::min(slice, count % slices); };
  std::vector<std::thread> helpers;
  size_t started = 0;
  try {
    helpers.reserve(slices - 1);
    for (; started + 1 < slices; ++started)
      helpers.emplace_back([&work, &bound, started] { work(started, bound(started), bound(started + 1)); });
  } catch (const std::exception &) {
    // No thread: what is not started runs here.
  }
  for (size_t slice = started; slice < slices; ++slice)
    work(slice, bound(slice), bound(slice + 1));
  for (std::thread &helper : helpers)
    helper.join();
}

// What work(from, to) gives for each slice, as forEachSlice cuts them,
// combined in order of position by merge(into, next). Each slice builds its
// result where it runs and hands it over at its end: results side by side in
// memory, updated as they go, would have the cores fight over cache lines.
template <typename Result, typename Work, typename Merge>
Result reduceSlices(size_t count, size_t minimum, const Work &work, const Merge &merge) {
  std::vector<Result> slices(sliceCount(count, minimum));
  forEachSlice(count, minimum, [&](size_t slice, size_t from, size_t to) { slices[slice] = work(from, to); });
  for (size_t slice = 1; slice < slices.size(); ++slice)
    merge(slices[0], slices[slice]);
  return slices[0];
}

}  // namespace hostemu
