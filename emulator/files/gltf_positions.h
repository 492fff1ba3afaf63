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

// Who else holds the bytes of each POSITION accessor, over the whole file
// (meshes outside the default scene too): rounding positions that another
// mesh also reads would move that mesh's points as well.
struct PositionOwners {
  std::vector<size_t> meshes;        // [a]: how many meshes use accessor a as POSITION
  std::vector<std::string> overlap;  // [a]: why its bytes are not its own alone; empty when they are
};

PositionOwners findPositionOwners(const GltfFile &file);

// usedBy[m]: how many nodes of the whole file use mesh m.
MeshPositions findMeshPositions(const GltfFile &file, size_t mesh, const std::vector<size_t> &usedBy,
                                const PositionOwners &owners);

HostVector readPosition(const GltfFile &file, const PositionRun &run, size_t index);
// Whether point, as float32, differs from the stored vector.
bool positionChanges(const GltfFile &file, const PositionRun &run, size_t index, const HostVector &point);
void writePosition(GltfFile &file, const PositionRun &run, size_t index, const HostVector &point);

}  // namespace hostemu
