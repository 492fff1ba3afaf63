// The POSITION data of a glTF mesh as the host hands out points: float32
// vectors in a buffer, read once and never changed. What cannot be
// handed out that way (compressed, quantized, sparse or shared data) is named
// with the reason.
#pragma once

#include "files/gltf_file.h"
#include "host_types.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu {

// count float32 vectors of three at data + offset, stride bytes apart.
struct PositionRun {
  size_t accessor = 0;
  size_t buffer = 0;
  size_t offset = 0;
  size_t stride = 12;
  size_t count = 0;
};

struct MeshPositions {
  std::vector<PositionRun> runs;  // one per distinct POSITION accessor, in primitive order
  std::string locked;             // why they are not accessible; empty when they are
  std::string error;              // the file is faulty: one line naming the place
};

// Who else holds the bytes of each POSITION accessor, over the whole file
// (meshes outside the default scene too): rounding positions that another
// mesh also reads would move that mesh's points as well.
struct PositionOwners {
  std::vector<size_t> meshes;        // [a]: how many meshes use accessor a as POSITION
  std::vector<std::string> overlap;  // [a]: why its bytes are not its own alone; empty when they are
};

PositionOwners findPositionOwners(const GltfFile &file);

// Whether positions that other nodes or meshes read as well are handed out.
// The host never hands them out; they can still be shown.
enum class Sharing { refused, allowed };

// usedBy[m]: how many nodes of the whole file use mesh m.
MeshPositions findMeshPositions(const GltfFile &file, size_t mesh, const std::vector<size_t> &usedBy,
                                const PositionOwners &owners, Sharing sharing = Sharing::refused);

// The index-th vector of run, as doubles.
inline HostVector readPosition(const GltfFile &file, const PositionRun &run, size_t index) {
  float v[3];
  std::memcpy(v, file.buffers[run.buffer].data + run.offset + index * run.stride, sizeof v);
  return HostVector{v[0], v[1], v[2]};
}

// Whether points (run.count of them) are the stored vectors, widened, bit
// for bit.
bool positionsHeld(const GltfFile &file, const PositionRun &run, const HostVector *points);

// Whether any of points (run.count of them), as float32, differs from the
// stored vector.
bool positionsChange(const GltfFile &file, const PositionRun &run, const HostVector *points);

// The smallest and the largest of each coordinate; NaN is passed over.
struct PositionBounds {
  float low[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::infinity()};
  float high[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()};

  void merge(const PositionBounds &other);
};

// The bounds of points (count of them) as the nearest float32 vectors.
PositionBounds narrowedBounds(const HostVector *points, size_t count);

// Points to write in place of a run's: run.count of them.
struct PendingPositions {
  PositionRun run;
  const HostVector *points = nullptr;
};

// Bytes written at a time by writeBuffer.
inline constexpr size_t kBufferPieceBytes = size_t{4} << 20;

// Writes bytes [0, size) of buffers[buffer] by write, with the pending
// positions of that buffer as the nearest float32 vectors; the buffer
// itself is left as read. Piece by piece through memory of its own: the
// next piece is made ready on another thread while one is written, so that
// narrowing ten million points, which takes as long as writing them, costs
// next to nothing. False when write fails.
bool writeBuffer(const GltfFile &file, size_t buffer, size_t size, const std::vector<PendingPositions> &pending,
                 const std::function<bool(std::string_view)> &write, size_t pieceBytes = kBufferPieceBytes);

}  // namespace hostemu
