// Points written with a glTF buffer: as float32 in place of the buffer's,
// piece by piece, every byte between them as it was, the buffer itself
// untouched, and the bounds of what was written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/parallel.h"
#include "files/gltf_positions.h"

namespace {

using hostemu::GltfFile;
using hostemu::PositionRun;

TEST(GltfPositions, ManyPointsAreWrittenInPlaceOfTheBuffersWithTheBoundsOfThemAll) {
  // Interleaved with four other bytes a vertex, over several slices; the
  // lowest and highest values lie in different slices, and a NaN is passed
  // over. The pieces written are not a whole number of vertices long, so
  // vertices straddle them.
  const size_t count = 2 * hostemu::kPointsPerSlice + 3;
  constexpr size_t kStride = 16;
  constexpr size_t kPiece = 1000;
  const size_t size = count * kStride + 4;
  GltfFile file;
  file.buffers.resize(1);
  file.buffers[0].owned.reset(new char[size]);
  file.buffers[0].data = file.buffers[0].owned.get();
  std::memset(file.buffers[0].data, 0xAB, size);
  const PositionRun run{0, 0, 4, kStride, count};
  std::vector<HostVector> points;
  for (size_t i = 0; i < count; ++i)
    points.push_back(HostVector{0.5 * double(i), -double(i), 0.1});
  points[count / 2].y = std::numeric_limits<double>::quiet_NaN();

  const hostemu::PositionBounds bounds = hostemu::narrowedBounds(points.data(), count);
  const float low[3] = {0.0f, -float(count - 1), 0.1f};
  const float high[3] = {0.5f * float(count - 1), 0.0f, 0.1f};
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(bounds.low[a], low[a]) << "axis " << a;
    EXPECT_EQ(bounds.high[a], high[a]) << "axis " << a;
  }

  std::string written;
  size_t pieces = 0;
  ASSERT_TRUE(hostemu::writeBuffer(
      file, 0, size, {hostemu::PendingPositions{run, points.data()}},
      [&](std::string_view piece) {
        written.append(piece);
        ++pieces;
        return true;
      },
      kPiece));
  EXPECT_EQ(pieces, (size + kPiece - 1) / kPiece);
  ASSERT_EQ(written.size(), size);
  for (size_t i = 0; i < count; ++i) {
    float stored[3];
    std::memcpy(stored, written.data() + 4 + i * kStride, sizeof stored);
    const float expected[3] = {float(points[i].x), float(points[i].y), float(points[i].z)};
    ASSERT_EQ(std::memcmp(stored, expected, sizeof stored), 0) << "vertex " << i;
    ASSERT_EQ(static_cast<unsigned char>(written[i * kStride]), 0xABu) << "the byte before vertex " << i;
  }
  EXPECT_EQ(std::string(file.buffers[0].data, size), std::string(size, '\xAB')) << "the buffer stays as read";
}

TEST(GltfPositions, AFailedWriteStopsAtThePieceThatFailed) {
  constexpr size_t kCount = 1000;
  GltfFile file;
  file.buffers.resize(1);
  file.buffers[0].owned.reset(new char[kCount * 12]());
  file.buffers[0].data = file.buffers[0].owned.get();
  const std::vector<HostVector> points(kCount, HostVector{1.0, 2.0, 3.0});
  int calls = 0;
  EXPECT_FALSE(hostemu::writeBuffer(
      file, 0, kCount * 12, {hostemu::PendingPositions{PositionRun{0, 0, 0, 12, kCount}, points.data()}},
      [&](std::string_view) { return ++calls < 2; }, 1200));
  EXPECT_EQ(calls, 2);
}

}  // namespace
