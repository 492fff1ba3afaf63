#include "files/gltf_positions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hostemu {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kFloat = 5126;

const Json *at(const Json &document, const char *collection, size_t index) {
  auto list = document.find(collection);
  if (list == document.end() || !list->is_array() || index >= list->size() || !(*list)[index].is_object())
    return nullptr;
  return &(*list)[index];
}

bool hasExtension(const Json &object, const char *name) {
  auto extensions = object.find("extensions");
  return extensions != object.end() && extensions->is_object() && extensions->contains(name);
}

size_t unsignedOr(const Json &object, const char *key, size_t fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<size_t>() : fallback;
}

}  // namespace

MeshPositions findMeshPositions(const GltfFile &file, size_t mesh, const std::vector<size_t> &usedBy,
                                const std::vector<size_t> &positionUsers) {
  MeshPositions result;
  const std::string meshPlace = "meshes[" + std::to_string(mesh) + "]";
  const Json *meshObject = at(file.document, "meshes", mesh);
  if (meshObject == nullptr) {
    result.error = meshPlace + ": no such mesh";
    return result;
  }
  if (usedBy[mesh] > 1) {
    result.locked = "mesh shared by " + std::to_string(usedBy[mesh]) + " nodes";
    return result;
  }
  auto primitives = meshObject->find("primitives");
  if (primitives == meshObject->end() || !primitives->is_array()) {
    result.error = meshPlace + ".primitives: must be an array";
    return result;
  }
  std::vector<size_t> seen;
  for (size_t p = 0; p < primitives->size(); ++p) {
    const Json &primitive = (*primitives)[p];
    const std::string place = meshPlace + ".primitives[" + std::to_string(p) + "]";
    if (!primitive.is_object()) {
      result.error = place + ": must be an object";
      return result;
    }
    if (hasExtension(primitive, "KHR_draco_mesh_compression")) {
      result.locked = "Draco-compressed, KHR_draco_mesh_compression";
      return result;
    }
    auto attributes = primitive.find("attributes");
    if (attributes == primitive.end() || !attributes->is_object() || !attributes->contains("POSITION"))
      continue;
    const Json &position = (*attributes)["POSITION"];
    if (!position.is_number_unsigned()) {
      result.error = place + ".attributes.POSITION: must be an accessor index";
      return result;
    }
    const size_t index = position.get<size_t>();
    const std::string accessorPlace = "accessors[" + std::to_string(index) + "]";
    const Json *accessor = at(file.document, "accessors", index);
    if (accessor == nullptr) {
      result.error = place + ".attributes.POSITION: no such accessor";
      return result;
    }
    if (std::find(seen.begin(), seen.end(), index) != seen.end())
      continue;  // two primitives on the same points: handed out once
    seen.push_back(index);
    if (positionUsers[index] > 1) {
      result.locked = "positions shared with another mesh";
      return result;
    }
    const bool hasView = accessor->contains("bufferView");
    const size_t viewIndex = unsignedOr(*accessor, "bufferView", SIZE_MAX);
    const Json *view = at(file.document, "bufferViews", viewIndex);
    if (hasView && view == nullptr) {
      result.error = accessorPlace + ".bufferView: no such buffer view";
      return result;
    }
    const std::string viewPlace = "bufferViews[" + std::to_string(viewIndex) + "]";
    if (view != nullptr &&
        (hasExtension(*view, "EXT_meshopt_compression") || hasExtension(*view, "KHR_meshopt_compression"))) {
      result.locked = "meshopt-compressed, EXT_meshopt_compression";
      return result;
    }
    if (accessor->contains("sparse")) {
      result.locked = "sparse accessor";
      return result;
    }
    if (unsignedOr(*accessor, "componentType", 0) != kFloat || accessor->value("normalized", false)) {
      result.locked = "quantized, KHR_mesh_quantization";
      return result;
    }
    if (accessor->value("type", std::string()) != "VEC3") {
      result.error = accessorPlace + ".type: POSITION must be VEC3";
      return result;
    }
    if (view == nullptr) {
      result.locked = "positions without a bufferView";
      return result;
    }
    PositionRun run;
    run.accessor = index;
    run.count = unsignedOr(*accessor, "count", 0);
    run.buffer = unsignedOr(*view, "buffer", SIZE_MAX);
    run.stride = unsignedOr(*view, "byteStride", 12);
    const size_t viewOffset = unsignedOr(*view, "byteOffset", 0);
    const size_t viewLength = unsignedOr(*view, "byteLength", 0);
    const size_t accessorOffset = unsignedOr(*accessor, "byteOffset", 0);
    if (run.buffer >= file.buffers.size()) {
      result.error = viewPlace + ".buffer: no such buffer";
      return result;
    }
    if (run.stride < 12) {
      result.error = viewPlace + ".byteStride: less than the 12 bytes of a position";
      return result;
    }
    const GltfBuffer &buffer = file.buffers[run.buffer];
    const size_t bytes = buffer.source == GltfBufferSource::none ? 0 : buffer.byteLength;
    if (viewOffset > bytes || viewLength > bytes - viewOffset) {
      result.error = viewPlace + ": runs past the end of its buffer";
      return result;
    }
    if (run.count > 0 && (accessorOffset > viewLength || viewLength - accessorOffset < 12 ||
                          (viewLength - accessorOffset - 12) / run.stride < run.count - 1)) {
      result.error =
          accessorPlace + ": its " + std::to_string(run.count) + " positions run past the end of " + viewPlace;
      return result;
    }
    run.offset = viewOffset + accessorOffset;
    result.runs.push_back(run);
  }
  return result;
}

HostVector readPosition(const GltfFile &file, const PositionRun &run, size_t index) {
  float v[3];
  std::memcpy(v, file.buffers[run.buffer].data + run.offset + index * run.stride, sizeof v);
  return HostVector{v[0], v[1], v[2]};
}

bool writePosition(GltfFile &file, const PositionRun &run, size_t index, const HostVector &point) {
  // Nearest float32 to each double.
  const float v[3] = {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
  char *at = file.buffers[run.buffer].data + run.offset + index * run.stride;
  if (std::memcmp(at, v, sizeof v) == 0)
    return false;
  std::memcpy(at, v, sizeof v);
  return true;
}

}  // namespace hostemu
