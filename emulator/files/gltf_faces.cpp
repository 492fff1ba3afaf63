/*
 * Builds the triangle index list of one glTF mesh, with each corner given as a position in the
 * points of all its runs placed end to end. readMeshTriangles walks the mesh's primitives and
 * finds each one's run and the offset where that run starts. It reads the primitive's index
 * accessor through readIndices when there is one, and unrolls lists, strips and fans into three
 * indices per triangle. entry and unsignedOr turn missing or mistyped JSON into null or a fallback
 * value, so a malformed primitive is skipped rather than failing the mesh.
 */
#include "files/gltf_faces.h"

#include <cstring>
#include <limits>
#include <string>

namespace hostemu {
namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kTriangleList = 4;
constexpr size_t kTriangleStrip = 5;
constexpr size_t kTriangleFan = 6;

// Null when the collection is missing, is not an array, is too short, or holds something other
// than an object at index, so callers test one pointer instead of each case.
const Json *entry(const Json &document, const char *collection, size_t index) {
  auto list = document.find(collection);
  if (list == document.end() || !list->is_array() || index >= list->size() || !(*list)[index].is_object())
    return nullptr;
  return &(*list)[index];
}

// A negative, fractional or non-numeric value counts as absent. Callers pass SIZE_MAX as the
// fallback for an index, so a bad index makes the later lookup fail.
size_t unsignedOr(const Json &object, const char *key, size_t fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<size_t>() : fallback;
}

// Only the three unsigned index types have a size; any other component type gives 0, which
// readIndices takes as unreadable.
size_t componentBytes(size_t componentType) {
  switch (componentType) {
    case 5121:
      return 1;  // UNSIGNED_BYTE
    case 5123:
      return 2;  // UNSIGNED_SHORT
    case 5125:
      return 4;  // UNSIGNED_INT
    default:
      return 0;
  }
}

// The indices of accessor a as numbers; false when they are not a plain
// array of unsigned integers lying within their buffer.
bool readIndices(const GltfFile &file, size_t a, std::vector<uint32_t> &out) {
  const Json *accessor = entry(file.document, "accessors", a);
  if (accessor == nullptr || accessor->contains("sparse") || accessor->value("type", std::string()) != "SCALAR")
    return false;
  const size_t bytes = componentBytes(unsignedOr(*accessor, "componentType", 0));
  const Json *view = entry(file.document, "bufferViews", unsignedOr(*accessor, "bufferView", SIZE_MAX));
  if (bytes == 0 || view == nullptr)
    return false;
  const size_t buffer = unsignedOr(*view, "buffer", SIZE_MAX);
  if (buffer >= file.buffers.size() || file.buffers[buffer].source == GltfBufferSource::none)
    return false;
  // Only tightly packed indices are read: an absent byteStride defaults to the element size and
  // passes, and any other stride refuses the accessor.
  if (unsignedOr(*view, "byteStride", bytes) != bytes)
    return false;
  const size_t viewOffset = unsignedOr(*view, "byteOffset", 0);
  const size_t viewLength = unsignedOr(*view, "byteLength", 0);
  const size_t offset = unsignedOr(*accessor, "byteOffset", 0);
  const size_t count = unsignedOr(*accessor, "count", 0);
  const size_t held = file.buffers[buffer].byteLength;
  // Each bound is checked by subtraction, so no sum can overflow. With 100 bytes held, a view at
  // byte 40 of 60 bytes, and 2-byte indices at offset 10, at most (60 - 10) / 2 = 25 indices fit.
  if (viewOffset > held || viewLength > held - viewOffset || offset > viewLength ||
      count > (viewLength - offset) / bytes)
    return false;
  // The 2- and 4-byte values are copied with memcpy, in host byte order, so the source bytes need
  // no alignment.
  const auto *at = reinterpret_cast<const unsigned char *>(file.buffers[buffer].data + viewOffset + offset);
  out.resize(count);
  for (size_t i = 0; i < count; ++i, at += bytes) {
    if (bytes == 1) {
      out[i] = at[0];
    } else if (bytes == 2) {
      uint16_t value = 0;
      std::memcpy(&value, at, 2);
      out[i] = value;
    } else {
      std::memcpy(&out[i], at, 4);
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint32_t>> readMeshTriangles(const GltfFile &file, size_t mesh,
                                                       const std::vector<PositionRun> &points, size_t limit) {
  // An empty result means the mesh draws no faces; nullopt is kept for the cases the caller must
  // draw by points instead.
  std::vector<uint32_t> triangles;
  const Json *meshObject = entry(file.document, "meshes", mesh);
  if (meshObject == nullptr || points.empty())
    return triangles;
  auto primitives = meshObject->find("primitives");
  if (primitives == meshObject->end() || !primitives->is_array())
    return triangles;
  size_t pointCount = 0;
  for (const PositionRun &run : points)
    pointCount += run.count;
  // Each corner is stored as a uint32_t, so a point count above its range could not be addressed.
  if (pointCount > std::numeric_limits<uint32_t>::max())
    return std::nullopt;

  std::vector<uint32_t> indices;
  for (const Json &primitive : *primitives) {
    if (!primitive.is_object())
      continue;
    // A primitive with no mode is read as a triangle list; point and line modes are skipped.
    const size_t mode = unsignedOr(primitive, "mode", kTriangleList);
    if (mode != kTriangleList && mode != kTriangleStrip && mode != kTriangleFan)
      continue;
    auto attributes = primitive.find("attributes");
    if (attributes == primitive.end() || !attributes->is_object())
      continue;
    const size_t position = unsignedOr(*attributes, "POSITION", SIZE_MAX);
    // Where the primitive's points begin among the object's.
    size_t base = 0;
    const PositionRun *run = nullptr;
    // The first run with this accessor is used, so two primitives on the same POSITION share
    // points. base sums the counts of the runs before it: runs of 10 and 5 points put the second
    // run's first point at 10.
    for (const PositionRun &each : points) {
      if (each.accessor == position) {
        run = &each;
        break;
      }
      base += each.count;
    }
    if (run == nullptr)
      continue;
    const bool indexed = primitive.contains("indices");
    // indices is reused across primitives and readIndices resizes it; an unreadable index accessor
    // drops only this primitive.
    if (indexed && !readIndices(file, unsignedOr(primitive, "indices", SIZE_MAX), indices))
      continue;
    const size_t corners = indexed ? indices.size() : run->count;
    auto corner = [&](size_t k) { return indexed ? size_t{indices[k]} : k; };
    bool over = false;
    // Corners outside the primitive's own run, and triangles with a repeated corner, are dropped
    // silently. The limit is checked before each append, so exactly limit triangles may be held
    // before over is set.
    auto add = [&](size_t a, size_t b, size_t c) {
      if (a >= run->count || b >= run->count || c >= run->count || a == b || b == c || a == c)
        return;
      if (triangles.size() / 3 >= limit) {
        over = true;
        return;
      }
      triangles.insert(triangles.end(), {static_cast<uint32_t>(base + a), static_cast<uint32_t>(base + b),
                                         static_cast<uint32_t>(base + c)});
    };
    if (mode == kTriangleList) {
      for (size_t k = 0; k + 3 <= corners && !over; k += 3)
        add(corner(k), corner(k + 1), corner(k + 2));
    } else if (mode == kTriangleStrip) {
      // Every other triangle of a strip turns the other way round.
      for (size_t k = 0; k + 3 <= corners && !over; ++k) {
        // For corners 0 to 4 this gives (0,1,2), (1,3,2) and (2,3,4), so all faces are wound
        // alike.
        if (k % 2 == 0)
          add(corner(k), corner(k + 1), corner(k + 2));
        else
          add(corner(k), corner(k + 2), corner(k + 1));
      }
    } else {
      // Each fan triangle pairs two consecutive corners with corner 0: four corners give (1,2,0)
      // and (2,3,0).
      for (size_t k = 1; k + 2 <= corners && !over; ++k)
        add(corner(k), corner(k + 1), corner(0));
    }
    // Going over the limit in any primitive discards the faces of the whole mesh, not only the
    // rest of it.
    if (over)
      return std::nullopt;
  }
  return triangles;
}

}  // namespace hostemu
