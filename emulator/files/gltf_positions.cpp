/*
 * Finds and checks the POSITION data of glTF meshes so their points can be compared, bounded and
 * written back into their buffers. findPositionOwners runs once per document, counting the meshes
 * that use each position accessor and marking accessors whose bytes overlap in a way that would
 * let an edit to one move another. findMeshPositions turns one mesh's primitives into
 * PositionRuns, telling malformed data (error) from data it will not edit (locked), and consults
 * those owners when sharing is refused. The remaining functions take such runs.
 */
#include "files/gltf_positions.h"

#include "core/parallel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

namespace hostemu {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kFloat = 5126;

// Null unless the collection is an array holding an object at index.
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

// A negative, fractional or non-numeric value counts as absent and gives the fallback.
size_t unsignedOr(const Json &object, const char *key, size_t fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<size_t>() : fallback;
}

bool isText(const Json &object, const char *key, std::string_view text) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && it->get_ref<const std::string &>() == text;
}

// The byte size of one component for each accepted component type; any other type gives 0, which
// makes extentOf drop the accessor.
size_t componentBytes(size_t componentType) {
  switch (componentType) {
    case 5120:
    case 5121:
      return 1;
    case 5122:
    case 5123:
      return 2;
    case 5125:
    case kFloat:
      return 4;
    default:
      return 0;
  }
}

// The bytes of a buffer that a POSITION accessor's elements span, from the
// first byte of the first to the last byte of the last.
struct Extent {
  size_t buffer = 0;
  size_t from = 0;
  size_t to = 0;  // one past the last byte
  // The view's byteStride, or the element size when the view gives none.
  size_t stride = 0;
  size_t element = 0;
  size_t accessor = 0;
  // The mesh that first uses the accessor, which lets the overlap sweep tell one mesh's positions
  // from another's.
  size_t mesh = 0;
};

// None when the accessor has no bytes of its own in a buffer (no bufferView,
// no elements) or is too faulty to tell: a faulty one is reported where its
// mesh's positions are read.
std::optional<Extent> extentOf(const GltfFile &file, size_t accessor) {
  const Json *object = at(file.document, "accessors", accessor);
  if (object == nullptr)
    return std::nullopt;
  const Json *view = at(file.document, "bufferViews", unsignedOr(*object, "bufferView", SIZE_MAX));
  // Only VEC3 accessors get an element size of three components; any other type gives 0 and the
  // accessor is dropped.
  const size_t element =
      isText(*object, "type", "VEC3") ? 3 * componentBytes(unsignedOr(*object, "componentType", 0)) : 0;
  const size_t count = unsignedOr(*object, "count", 0);
  if (view == nullptr || element == 0 || count == 0)
    return std::nullopt;
  Extent extent;
  extent.accessor = accessor;
  extent.buffer = unsignedOr(*view, "buffer", SIZE_MAX);
  const size_t stride = extent.stride = unsignedOr(*view, "byteStride", element);
  extent.element = element;
  const size_t viewOffset = unsignedOr(*view, "byteOffset", 0);
  const size_t offset = unsignedOr(*object, "byteOffset", 0);
  // Both sums are guarded before they are formed, so from and from + element fit in a size_t.
  if (extent.buffer >= file.buffers.size() || viewOffset > SIZE_MAX - offset ||
      viewOffset + offset > SIZE_MAX - element)
    return std::nullopt;
  extent.from = viewOffset + offset;
  // A span larger than a size can count reaches to the end of any buffer.
  const size_t room = SIZE_MAX - extent.from - element;
  // From 8 with 4 elements, stride 16 and element 12, to is 8 + 3*16 + 12 = 68. A stride of 0
  // gives from + element. A span too large to count becomes SIZE_MAX, which overlaps every later
  // extent in the same buffer.
  extent.to = stride == 0 || count - 1 <= room / stride ? extent.from + (count - 1) * stride + element : SIZE_MAX;
  return extent;
}

}  // namespace

PositionOwners findPositionOwners(const GltfFile &file) {
  PositionOwners owners;
  const Json &document = file.document;
  auto accessors = document.find("accessors");
  const size_t accessorCount = accessors != document.end() && accessors->is_array() ? accessors->size() : 0;
  // meshes[a] counts the distinct meshes that use accessor a; overlap[a] holds why a's bytes are
  // refused, and is empty when they are not.
  owners.meshes.assign(accessorCount, 0);
  owners.overlap.assign(accessorCount, std::string());
  auto meshes = document.find("meshes");
  if (meshes == document.end() || !meshes->is_array())
    return owners;
  std::vector<Extent> extents;
  for (size_t m = 0; m < meshes->size(); ++m) {
    const Json &mesh = (*meshes)[m];
    auto primitives = mesh.is_object() ? mesh.find("primitives") : mesh.end();
    if (!mesh.is_object() || primitives == mesh.end() || !primitives->is_array())
      continue;
    std::vector<size_t> seen;
    for (const Json &primitive : *primitives) {
      auto attributes = primitive.is_object() ? primitive.find("attributes") : primitive.end();
      if (!primitive.is_object() || attributes == primitive.end() || !attributes->is_object())
        continue;
      auto position = attributes->find("POSITION");
      if (position == attributes->end() || !position->is_number_unsigned())
        continue;
      const size_t a = position->get<size_t>();
      // seen makes a mesh count once per accessor, however many of its primitives share it.
      if (a >= accessorCount || std::find(seen.begin(), seen.end(), a) != seen.end())
        continue;
      seen.push_back(a);
      // Only the first mesh to use an accessor records its extent, so each accessor's bytes enter
      // the sweep once.
      if (owners.meshes[a]++ > 0)
        continue;
      if (std::optional<Extent> extent = extentOf(file, a)) {
        extent->mesh = m;
        extents.push_back(*extent);
      }
    }
  }
  // Sorted by where they start, extents that overlap one before them form a
  // group: every accessor of a group of two or more shares bytes with
  // another. Where the group holds another mesh's positions, rounding one
  // mesh would move the other's points. Two primitives of one mesh may read
  // one array of points (rounded alike, the shared points come out alike),
  // but not the same bytes as different coordinates.
  std::sort(extents.begin(), extents.end(), [](const Extent &a, const Extent &b) {
    return a.buffer != b.buffer ? a.buffer < b.buffer : a.from < b.from;
  });
  // A sweep over the sorted extents: end grows to the furthest byte any member reaches, and an
  // extent in the same buffer that starts before end joins the group.
  for (size_t first = 0; first < extents.size();) {
    const Extent &head = extents[first];
    size_t end = head.to;
    size_t last = first + 1;
    bool otherMesh = false;
    bool inStep = head.stride >= head.element;
    for (; last < extents.size() && extents[last].buffer == head.buffer && extents[last].from < end; ++last) {
      const Extent &next = extents[last];
      end = std::max(end, next.to);
      otherMesh |= next.mesh != head.mesh;
      inStep = inStep && next.stride == head.stride && next.element == head.element &&
               (next.from - head.from) % head.stride == 0;
    }
    // A lone extent, or a group of one mesh's primitives that are in step, is left unmarked.
    if (last - first > 1 && (otherMesh || !inStep)) {
      const std::string reason = std::string(otherMesh ? "positions overlapping another mesh's"
                                                       : "positions of two primitives overlapping out of step") +
                                 " in buffers[" + std::to_string(head.buffer) + "]";
      for (size_t i = first; i < last; ++i)
        owners.overlap[extents[i].accessor] = reason;
    }
    first = last;
  }
  return owners;
}

MeshPositions findMeshPositions(const GltfFile &file, size_t mesh, const std::vector<size_t> &usedBy,
                                const PositionOwners &owners, Sharing sharing) {
  // With sharing refused, positions that another node or mesh also uses are locked instead of
  // being handed out.
  const bool refuseShared = sharing == Sharing::refused;
  MeshPositions result;
  const std::string meshPlace = "meshes[" + std::to_string(mesh) + "]";
  const Json *meshObject = at(file.document, "meshes", mesh);
  if (meshObject == nullptr) {
    result.error = meshPlace + ": no such mesh";
    return result;
  }
  // usedBy is indexed by mesh and must have an entry for this one.
  if (refuseShared && usedBy[mesh] > 1) {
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
    // A primitive compressed with KHR_draco_mesh_compression locks the whole mesh, even when its
    // other primitives could be read.
    if (hasExtension(primitive, "KHR_draco_mesh_compression")) {
      result.locked = "Draco-compressed, KHR_draco_mesh_compression";
      return result;
    }
    auto attributes = primitive.find("attributes");
    // A primitive without POSITION adds no run and is not an error.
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
    // owners must come from findPositionOwners on the same file, so that its vectors cover every
    // accessor index that passed the check above.
    if (refuseShared && owners.meshes[index] > 1) {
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
    // Only plain float positions that are not normalized are edited; any other component type is
    // reported as quantized.
    if (unsignedOr(*accessor, "componentType", 0) != kFloat || accessor->value("normalized", false)) {
      result.locked = "quantized, KHR_mesh_quantization";
      return result;
    }
    if (accessor->value("type", std::string()) != "VEC3") {
      result.error = accessorPlace + ".type: POSITION must be VEC3";
      return result;
    }
    // An accessor without a bufferView has no bytes in any buffer that could be rewritten.
    if (view == nullptr) {
      result.locked = "positions without a bufferView";
      return result;
    }
    PositionRun run;
    run.accessor = index;
    run.count = unsignedOr(*accessor, "count", 0);
    run.buffer = unsignedOr(*view, "buffer", SIZE_MAX);
    // A missing byteStride means tightly packed points of 12 bytes each.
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
    // A buffer without bytes counts as empty, so any view with a nonzero offset or length runs
    // past its end.
    const size_t bytes = buffer.source == GltfBufferSource::none ? 0 : buffer.byteLength;
    if (viewOffset > bytes || viewLength > bytes - viewOffset) {
      result.error = viewPlace + ": runs past the end of its buffer";
      return result;
    }
    // Written by division so nothing overflows: the last point must start at least 12 bytes before
    // the view's end. With viewLength 100, offset 0 and stride 16, (100 - 12) / 16 = 5, so 6
    // points fit and 7 do not.
    if (run.count > 0 && (accessorOffset > viewLength || viewLength - accessorOffset < 12 ||
                          (viewLength - accessorOffset - 12) / run.stride < run.count - 1)) {
      result.error =
          accessorPlace + ": its " + std::to_string(run.count) + " positions run past the end of " + viewPlace;
      return result;
    }
    // The overlap check comes after the bounds checks, so a malformed accessor is reported as an
    // error rather than as locked.
    if (refuseShared && !owners.overlap[index].empty()) {
      result.locked = owners.overlap[index];
      return result;
    }
    // The run's offset counts from the start of the buffer, adding the view's and the accessor's
    // offsets.
    run.offset = viewOffset + accessorOffset;
    result.runs.push_back(run);
  }
  return result;
}

namespace {

// Nearest float32 to each double.
void toFloats(const HostVector &point, float (&v)[3]) {
  v[0] = static_cast<float>(point.x);
  v[1] = static_cast<float>(point.y);
  v[2] = static_cast<float>(point.z);
}

}  // namespace

// True only when every point read back by readPosition equals the matching entry of points bit for
// bit, so 0.0 and -0.0 differ. The slices are checked in parallel, and their answers are combined
// with AND.
bool positionsHeld(const GltfFile &file, const PositionRun &run, const HostVector *points) {
  // char, not bool: a vector<bool> of the slices' answers would share bytes
  // between threads.
  return reduceSlices<char>(
      run.count, kPointsPerSlice,
      [&](size_t from, size_t to) -> char {
        for (size_t i = from; i < to; ++i) {
          const HostVector stored = readPosition(file, run, i);
          if (std::memcmp(&stored, &points[i], sizeof stored) != 0)
            return 0;
        }
        return 1;
      },
      [](char &into, char next) { into = into != 0 && next != 0 ? 1 : 0; });
}

// Compares in the float form that is stored, so a point that rounds to the stored float counts as
// unchanged; the comparison is bitwise and stops at the first difference.
bool positionsChange(const GltfFile &file, const PositionRun &run, const HostVector *points) {
  const char *at = file.buffers[run.buffer].data + run.offset;
  for (size_t i = 0; i < run.count; ++i, at += run.stride) {
    float v[3];
    toFloats(points[i], v);
    if (std::memcmp(at, v, sizeof v) != 0)
      return true;
  }
  return false;
}

// Widens low and high on each axis to cover both bounds.
void PositionBounds::merge(const PositionBounds &other) {
  for (int a = 0; a < 3; ++a) {
    low[a] = std::min(low[a], other.low[a]);
    high[a] = std::max(high[a], other.high[a]);
  }
}

// Bounds of the points after rounding to float, as they would be written; each slice is bounded on
// its own and the results are merged.
PositionBounds narrowedBounds(const HostVector *points, size_t count) {
  return reduceSlices<PositionBounds>(
      count, kPointsPerSlice,
      [&](size_t from, size_t to) {
        PositionBounds bounds;
        for (size_t i = from; i < to; ++i) {
          float v[3];
          toFloats(points[i], v);
          for (int a = 0; a < 3; ++a) {
            bounds.low[a] = v[a] < bounds.low[a] ? v[a] : bounds.low[a];
            bounds.high[a] = v[a] > bounds.high[a] ? v[a] : bounds.high[a];
          }
        }
        return bounds;
      },
      [](PositionBounds &into, const PositionBounds &next) { into.merge(next); });
}

namespace {

// Copies bytes [from, from + size) of the pending points' buffer into out,
// with the pending points in place of the buffer's.
void preparePiece(const GltfFile &file, size_t buffer, const std::vector<PendingPositions> &pending, size_t from,
                  size_t size, char *out) {
  std::memcpy(out, file.buffers[buffer].data + from, size);
  const size_t to = from + size;
  // Runs are applied in the order of pending, so where two pending runs cover the same bytes, the
  // later one's values end up in out.
  for (const PendingPositions &p : pending) {
    const PositionRun &run = p.run;
    if (run.buffer != buffer || run.count == 0)
      continue;
    // The points whose 12 bytes reach into [from, to).
    const size_t first = from >= run.offset + 12 ? (from - run.offset - 12) / run.stride + 1 : 0;
    const size_t past = to > run.offset ? to - run.offset : 0;
    // end is one past the last point that starts before to, capped at count. For to = 40, 40 / 12
    // rounds up to 4, so point 3, which starts at byte 36, is included.
    const size_t end = std::min(run.count, past / run.stride + (past % run.stride != 0 ? 1 : 0));
    for (size_t i = first; i < end; ++i) {
      float v[3];
      toFloats(p.points[i], v);
      const size_t at = run.offset + i * run.stride;
      if (at >= from && at + sizeof v <= to) {
        std::memcpy(out + (at - from), v, sizeof v);
        continue;
      }
      // A point cut by the piece's edge gives the piece its part.
      const size_t low = std::max(at, from);
      const size_t high = std::min(at + sizeof v, to);
      // A point at byte 36 cut by a piece ending at 40 gets its first 4 bytes here and its last 8
      // in the next piece.
      std::memcpy(out + (low - from), reinterpret_cast<const char *>(v) + (low - at), high - low);
    }
  }
}

}  // namespace

// Streams the first size bytes of a buffer to write, with every pending run on that buffer
// substituted, and stops at the first failed write. Pieces are double-buffered: while piece k is
// written from one half of staging, piece k+1 is prepared into the other half on a second thread.
// pieceBytes must be nonzero.
bool writeBuffer(const GltfFile &file, size_t buffer, size_t size, const std::vector<PendingPositions> &pending,
                 const std::function<bool(std::string_view)> &write, size_t pieceBytes) {
  const bool anyPending = std::any_of(pending.begin(), pending.end(),
                                      [buffer](const PendingPositions &p) { return p.run.buffer == buffer; });
  if (!anyPending)
    return write(std::string_view(file.buffers[buffer].data, size));
  // Pieces are pieceBytes long, the last one possibly shorter: size 10 with pieceBytes 4 gives
  // pieces of 4, 4 and 2.
  const size_t pieces = (size + pieceBytes - 1) / pieceBytes;
  const auto pieceSize = [&](size_t piece) { return std::min(pieceBytes, size - piece * pieceBytes); };
  // Each half holds one piece, so only two pieces are ever held at once.
  std::unique_ptr<char[]> memory(new char[2 * std::min(pieceBytes, size)]);
  char *const staging[2] = {memory.get(), memory.get() + std::min(pieceBytes, size)};
  const auto prepare = [&](size_t piece) {
    preparePiece(file, buffer, pending, piece * pieceBytes, pieceSize(piece), staging[piece % 2]);
  };
  if (pieces > 0)
    prepare(0);
  for (size_t piece = 0; piece < pieces; ++piece) {
    std::thread next;
    bool prepareHere = false;
    if (piece + 1 < pieces) {
      try {
        next = std::thread([&prepare, piece] { prepare(piece + 1); });
      } catch (const std::system_error &) {
        prepareHere = true;  // no thread: the next piece is made ready after this one is written
      }
    }
    const bool written = write(std::string_view(staging[piece % 2], pieceSize(piece)));
    // The thread is joined before the write's result is acted on, so it never outlives prepare,
    // staging or memory. The join also finishes the half that the next pass writes from.
    if (next.joinable())
      next.join();
    if (prepareHere)
      prepare(piece + 1);
    if (!written)
      return false;
  }
  return true;
}

}  // namespace hostemu
