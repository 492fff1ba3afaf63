// The POSITION data of a glTF mesh as the host hands out points: float32
// vectors in a buffer that this program may write in place. What cannot be
// handed out that way (compressed, quantized, sparse or shared data) is named
// with the reason.
#pragma once

#include "files/gltf_file.h"
#include "host_types.h"

#include <cstddef>
#include <string>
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

// usedBy[m]: how many nodes of the whole file use mesh m; positionUsers[a]:
// how many meshes use accessor a as POSITION.
MeshPositions findMeshPositions(const GltfFile &file, size_t mesh, const std::vector<size_t> &usedBy,
                                const std::vector<size_t> &positionUsers);

HostVector readPosition(const GltfFile &file, const PositionRun &run, size_t index);
// True when the stored float32 vector changed.
bool writePosition(GltfFile &file, const PositionRun &run, size_t index, const HostVector &point);

}  // namespace hostemu
