// The faces of a glTF mesh, for drawing it: its triangles as indices into
// the points the host hands out for the node (the POSITION data of the
// primitives, each accessor once, in primitive order). Triangle lists,
// strips and fans, indexed or not, give faces; points and lines give none.
// The module never sees faces: only the page of hostemu serve draws them.
#pragma once

#include "files/gltf_file.h"
#include "files/gltf_positions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hostemu {

// Three indices a triangle; none (an empty list) for a mesh without
// triangles. A primitive whose indices cannot be read as a plain array
// (sparse, no buffer view, running past their buffer) adds no faces, nor
// does a triangle that names a point its primitive does not have, or one
// with two corners on the same point. Nothing when the mesh has more than
// limit triangles: it is drawn by its points instead.
std::optional<std::vector<uint32_t>> readMeshTriangles(const GltfFile &file, size_t mesh,
                                                       const std::vector<PositionRun> &points, size_t limit);

}  // namespace hostemu
