/*
 * Checks that forEachSlice splits a count of items into contiguous half-open slices, numbered up
 * to sliceCount, and calls the callback with each slice's index and bounds. It also checks that
 * sliceCount makes no slice smaller than the size asked for and no more slices than hardware
 * threads.
 */
#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using hostemu::forEachSlice;
using hostemu::sliceCount;

TEST(ForEachSlice, CoversEveryItemOnceInSlicesThatFollowEachOther) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{999}, size_t{100000}, size_t{1000003}}) {
    const size_t slices = sliceCount(count, 1000);
    // seen is atomic because the slices may run at the same time; each item must be counted
    // exactly once.
    std::vector<std::atomic<int>> seen(count);
    std::vector<size_t> from(slices), to(slices);
    forEachSlice(count, 1000, [&](size_t slice, size_t first, size_t end) {
      from[slice] = first;
      to[slice] = end;
      for (size_t i = first; i < end; ++i)
        ++seen[i];
    });
    for (size_t i = 0; i < count; ++i)
      ASSERT_EQ(seen[i], 1) << count << " items, item " << i;
    EXPECT_EQ(from.front(), 0u) << count;
    EXPECT_EQ(to.back(), count) << count;
    for (size_t s = 1; s < slices; ++s)
      EXPECT_EQ(from[s], to[s - 1]) << count << " items, slice " << s;
  }
}

TEST(ForEachSlice, CutsNoSliceSmallerThanAsked) {
  EXPECT_EQ(sliceCount(0, 1000), 1u);
  // 1999 items make one slice, since two slices of at least 1000 would need 2000.
  EXPECT_EQ(sliceCount(1999, 1000), 1u);
  EXPECT_GE(sliceCount(1000000, 1000), 1u);
  EXPECT_LE(sliceCount(1000000, 1000), std::max(1u, std::thread::hardware_concurrency()));
  // A slice size of 0 sets no lower bound, so only the item count and the hardware threads limit
  // the number of slices.
  EXPECT_EQ(sliceCount(5, 0), std::min<size_t>(5, std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
