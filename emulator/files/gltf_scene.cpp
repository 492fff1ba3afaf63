/*
 * Reads a glTF file into the host's scene and keeps, for each node reached from the default scene,
 * what is needed to hand its points out and to judge later which parts of its transform the host
 * changed. read checks the document, counts mesh users over the whole file, walks the default
 * scene's hierarchy depth first and pushes one SceneObject and one GltfObject per node at the same
 * time, so index k names both. fillPoints, settle and notes pair objects_[k] with the document's
 * k-th object in order added. readAgain, holds, shownPoints, triangles and originalPoints each
 * answer for one k.
 */
#include "files/gltf_scene.h"

#include "core/large_memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace hostemu {
namespace {

using Json = nlohmann::ordered_json;

// A rotation whose new quaternion differs from the file's by no more than
// this in every component is the file's rotation at float32 precision (a
// few units in the last place of a component near 1): it is kept as written,
// not re-rounded.
constexpr double kQuaternionTolerance = 1.0 / (1 << 22);

// Compares raw bytes, not values: 0.0 and -0.0 differ here, and a NaN matches a NaN with the same
// bits.
bool sameBits(const HostVector &a, const HostVector &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string nodePlace(size_t node) {
  return "nodes[" + std::to_string(node) + "]";
}

// An array of count numbers at key of object, into out; false with problem
// set when it is there but is not that.
bool readNumbers(const Json &object, const char *key, size_t count, double *out, const std::string &place,
                 std::string &problem) {
  // An absent key gives false with problem left untouched, so callers tell absence from a fault
  // only by whether problem was set.
  auto it = object.find(key);
  if (it == object.end())
    return false;
  const std::string where = place + "." + key;
  if (!it->is_array() || it->size() != count) {
    problem = where + ": must be " + std::to_string(count) + " numbers";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!(*it)[i].is_number()) {
      problem = where + ": must be " + std::to_string(count) + " numbers";
      return false;
    }
    out[i] = (*it)[i].get<double>();
    if (!std::isfinite(out[i])) {
      problem = where + ": holds a number too large for a double";
      return false;
    }
  }
  return true;
}

std::string checkIndex(const Json &value, size_t limit, const std::string &where, const char *what, size_t &out) {
  // Only non-negative JSON integers pass; 1.0 and -1 are refused. With limit 3, indices 0, 1 and 2
  // are accepted and 3 is not.
  if (!value.is_number_unsigned() || value.get<uint64_t>() >= limit)
    return where + ": must be the index of one of the file's " + std::to_string(limit) + " " + what;
  out = value.get<size_t>();
  return {};
}

const Json &listOf(const Json &document, const char *key, std::string &problem) {
  // A missing key reads as an empty list, not a fault. The static empty array lets a reference be
  // returned in every case. A later faulty key replaces the message of an earlier one.
  static const Json empty = Json::array();
  auto it = document.find(key);
  if (it == document.end())
    return empty;
  if (!it->is_array()) {
    problem = std::string(key) + ": must be an array";
    return empty;
  }
  return *it;
}

// The count points of runs, as doubles, in place of what points held.
// Reserved, not resized: ten million points are not set to zero first.
void readPoints(const GltfFile &file, const std::vector<PositionRun> &runs, size_t count,
                std::vector<HostVector> &points) {
  // count must be the sum of the runs' counts, so the push_backs below stay within the reserved
  // block.
  points.clear();
  points.reserve(count);
  prepareLargeMemory(points.data(), count * sizeof(HostVector));
  for (const PositionRun &run : runs) {
    for (size_t i = 0; i < run.count; ++i)
      points.push_back(readPosition(file, run, i));
  }
}

}  // namespace

std::unique_ptr<GltfScene> GltfScene::read(const std::filesystem::path &path, EulerOrder order, Scene &scene,
                                           std::string &error) {
  auto result = std::unique_ptr<GltfScene>(new GltfScene());
  result->order_ = order;
  GltfFile &file = result->file_;
  // readGltfFile's message is passed on as it stands; later faults go through fail, which puts the
  // path in front.
  if (std::string problem = readGltfFile(path, file); !problem.empty()) {
    error = problem;
    return nullptr;
  }
  std::string problem;
  auto fail = [&](const std::string &what) {
    error = path.string() + ": " + what;
    return nullptr;
  };
  const Json &document = file.document;
  auto asset = document.find("asset");
  // rfind at 0 is a prefix test: "2.0" and "2.1" pass, "1.0" and "20" do not.
  if (asset == document.end() || !asset->is_object() || !asset->contains("version") ||
      !(*asset)["version"].is_string() || (*asset)["version"].get<std::string>().rfind("2.", 0) != 0) {
    return fail("asset.version: not a glTF 2.0 file (asset.version must be \"2.0\")");
  }
  // All four keys are checked before failing; accessors is only checked for being an array here.
  const Json &nodes = listOf(document, "nodes", problem);
  const Json &meshes = listOf(document, "meshes", problem);
  const Json &scenes = listOf(document, "scenes", problem);
  listOf(document, "accessors", problem);
  if (!problem.empty())
    return fail(problem);

  // Who uses what, over the whole file: a mesh of two nodes, or positions
  // whose bytes two meshes (or two primitives) read, cannot change for one of
  // them alone.
  std::vector<size_t> meshUsers(meshes.size(), 0);
  // Every node of the file counts, not only those in the default scene. Two nodes naming mesh 0
  // give meshUsers[0] == 2, so that mesh counts as shared. This loop also checks every mesh index
  // that the walk below reads without checking.
  for (size_t n = 0; n < nodes.size(); ++n) {
    if (!nodes[n].is_object())
      return fail(nodePlace(n) + ": must be an object");
    if (auto mesh = nodes[n].find("mesh"); mesh != nodes[n].end()) {
      size_t m = 0;
      if (std::string bad = checkIndex(*mesh, meshes.size(), nodePlace(n) + ".mesh", "meshes", m); !bad.empty())
        return fail(bad);
      ++meshUsers[m];
    }
  }
  const PositionOwners positionOwners = findPositionOwners(file);

  // The default scene's roots, then each node's children, in pre-order.
  std::vector<size_t> roots;
  // With no scenes nothing is shown; with no "scene" key, scene 0 is used.
  if (!scenes.empty()) {
    size_t chosen = 0;
    if (auto it = document.find("scene"); it != document.end()) {
      if (std::string bad = checkIndex(*it, scenes.size(), "scene", "scenes", chosen); !bad.empty())
        return fail(bad);
    }
    const std::string place = "scenes[" + std::to_string(chosen) + "]";
    if (!scenes[chosen].is_object())
      return fail(place + ": must be an object");
    if (auto list = scenes[chosen].find("nodes"); list != scenes[chosen].end()) {
      if (!list->is_array())
        return fail(place + ".nodes: must be an array");
      for (size_t i = 0; i < list->size(); ++i) {
        size_t n = 0;
        if (std::string bad =
                checkIndex((*list)[i], nodes.size(), place + ".nodes[" + std::to_string(i) + "]", "nodes", n);
            !bad.empty())
          return fail(bad);
        roots.push_back(n);
      }
    }
  }
  std::vector<size_t> reachedFrom(nodes.size(), kNoParent);
  std::vector<char> reached(nodes.size(), 0);
  struct Pending {
    size_t node;
    size_t parent;  // object index
  };
  std::vector<Pending> stack;
  // Pushed in reverse so that the first root is popped first, keeping file order in the pre-order
  // walk.
  for (size_t i = roots.size(); i-- > 0;)
    stack.push_back(Pending{roots[i], kNoParent});
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    const size_t n = next.node;
    // Catches a node listed twice among the roots, a child of two parents, or a cycle. As each
    // node is taken once, the walk always ends.
    if (reached[n]) {
      return fail(nodePlace(n) +
                  ": reached twice in the scene's hierarchy (a node may have one parent and no "
                  "cycle)");
    }
    reached[n] = 1;
    const Json &node = nodes[n];
    const std::string place = nodePlace(n);
    GltfObject object;
    object.node = n;
    SceneObject target;
    auto name = node.find("name");
    target.name = name != node.end() && name->is_string() ? name->get<std::string>() : "node " + std::to_string(n);
    target.parent = next.parent;
    // Only the scene's roots start out selected.
    target.selected = next.parent == kNoParent;

    double values[16];
    // The matrix is read first, so translation, rotation or scale keys in the same node override
    // its parts. When it cannot be split, only its last column is taken as translation and kept
    // records why.
    if (readNumbers(node, "matrix", 16, values, place, problem)) {
      std::array<double, 16> m;
      std::copy(values, values + 16, m.begin());
      object.matrix = true;
      const Decomposition parts = decomposeMatrix(m);
      if (parts.parts) {
        object.translation = parts.parts->translation;
        object.rotation = parts.parts->rotation;
        object.scale = parts.parts->scale;
      } else {
        object.kept = parts.why;
        object.translation = HostVector{m[12], m[13], m[14]};
      }
    }
    if (readNumbers(node, "translation", 3, values, place, problem))
      object.translation = HostVector{values[0], values[1], values[2]};
    if (readNumbers(node, "rotation", 4, values, place, problem))
      object.rotation = Quaternion{values[0], values[1], values[2], values[3]};
    if (readNumbers(node, "scale", 3, values, place, problem))
      object.scale = HostVector{values[0], values[1], values[2]};
    // Checked once after all four keys, so only the last fault's message is reported.
    if (!problem.empty())
      return fail(problem);
    object.euler = eulerOfQuaternion(object.rotation, order);
    // Adding 0.0 turns -0.0 into +0.0. change compares these angles bit for bit with the host's.
    object.euler = HostVector{object.euler.x + 0.0, object.euler.y + 0.0, object.euler.z + 0.0};  // no -0.0

    if (auto mesh = node.find("mesh"); mesh != node.end()) {
      target.type = SceneObjectType::polygon;
      // The mesh index was checked against meshes.size() in the counting loop above.
      MeshPositions positions = findMeshPositions(file, mesh->get<size_t>(), meshUsers, positionOwners);
      if (!positions.error.empty())
        return fail(positions.error);
      object.locked = positions.locked;
      target.pointsLocked = !positions.locked.empty();
      object.points = std::move(positions.runs);
      for (const PositionRun &run : object.points)
        object.pointCount += run.count;
      // Locked positions are looked up again with sharing allowed, only to show them. If that also
      // fails or stays locked, shown stays empty and no fault is raised.
      if (!object.locked.empty()) {
        MeshPositions shown = findMeshPositions(file, mesh->get<size_t>(), meshUsers, positionOwners, Sharing::allowed);
        if (shown.locked.empty() && shown.error.empty()) {
          object.shown = std::move(shown.runs);
          for (const PositionRun &run : object.shown)
            object.shownCount += run.count;
        }
      }
    }
    target.position = object.translation;
    target.rotation = object.euler;
    target.scale = object.scale;
    for (SceneField field : {SceneField::name, SceneField::type, SceneField::selected, SceneField::position,
                             SceneField::rotation, SceneField::scale}) {
      target.addField(field);
    }
    if (target.type == SceneObjectType::polygon)
      target.addField(target.pointsLocked ? SceneField::pointsLocked : SceneField::points);

    // The object's place in scene.objects is the parent index handed to its children. Because both
    // lists grow together, it is also its place in objects_.
    const size_t index = scene.objects.size();
    scene.objects.push_back(std::move(target));
    result->objects_.push_back(std::move(object));

    if (auto children = node.find("children"); children != node.end()) {
      if (!children->is_array())
        return fail(place + ".children: must be an array");
      for (size_t i = children->size(); i-- > 0;) {
        size_t child = 0;
        if (std::string bad = checkIndex((*children)[i], nodes.size(), place + ".children[" + std::to_string(i) + "]",
                                         "nodes", child);
            !bad.empty())
          return fail(bad);
        stack.push_back(Pending{child, index});
      }
    }
  }
  // A parent is always pushed before its children, so each parent index is already valid here.
  for (SceneObject &object : scene.objects) {
    if (object.parent == kNoParent)
      continue;
    SceneObject &parent = scene.objects[object.parent];
    parent.addField(SceneField::children);
  }
  scene.hasObjectsKey = true;
  return result;
}

void GltfScene::fillPoints(Document &document) const {
  const std::vector<HostObject *> &made = document.objectsInOrderAdded();
  // Objects are paired by position; any beyond the shorter list are skipped.
  for (size_t k = 0; k < objects_.size() && k < made.size(); ++k) {
    const GltfObject &object = objects_[k];
    if (!object.locked.empty() || object.pointCount == 0)
      continue;
    readPoints(file_, object.points, object.pointCount, made[k]->points);
    // sourcePoints records k so the document can call readAgain or holds for this object.
    made[k]->sourcePoints = k;
  }
  document.setPointsSource(this);
}

void GltfScene::readAgain(size_t k, std::vector<HostVector> &points) const {
  readPoints(file_, objects_[k].points, objects_[k].pointCount, points);
}

bool GltfScene::holds(size_t k, const std::vector<HostVector> &points) const {
  const GltfObject &object = objects_[k];
  // Locked objects never hold points. Otherwise each run is compared in turn against its slice of
  // points, starting at offset at.
  if (!object.locked.empty() || points.size() != object.pointCount)
    return false;
  size_t at = 0;
  for (const PositionRun &run : object.points) {
    if (!positionsHeld(file_, run, points.data() + at))
      return false;
    at += run.count;
  }
  return true;
}

std::vector<HostVector> GltfScene::shownPoints(size_t k) const {
  std::vector<HostVector> points;
  readPoints(file_, objects_[k].shown, objects_[k].shownCount, points);
  return points;
}

std::optional<std::vector<uint32_t>> GltfScene::triangles(size_t k, size_t limit) const {
  const GltfObject &object = objects_[k];
  const bool handedOut = object.locked.empty();
  const std::vector<PositionRun> &runs = handedOut ? object.points : object.shown;
  // No points gives an empty list rather than none. Locked objects use their shown runs.
  if ((handedOut ? object.pointCount : object.shownCount) == 0)
    return std::vector<uint32_t>();
  // at() throws if a key is missing. The node's mesh index was checked in read.
  const Json &node = file_.document.at("nodes").at(object.node);
  return readMeshTriangles(file_, node.at("mesh").get<size_t>(), runs, limit);
}

void GltfScene::originalPoints(size_t k, size_t from, size_t count, HostVector *out) const {
  for (const PositionRun &run : objects_[k].points) {
    if (count == 0)
      return;
    // Whole runs are skipped while from lies past them. With runs of 4 and 6 points, from 5 and
    // count 3 skips the first run (from becomes 1) and reads indices 1 to 3 of the second.
    if (from >= run.count) {
      from -= run.count;
      continue;
    }
    for (; from < run.count && count > 0; ++from, --count)
      *out++ = readPosition(file_, run, from);
    from = 0;
  }
  // Whatever count is left after the last run is filled with zero vectors.
  std::fill(out, out + count, HostVector{0.0, 0.0, 0.0});
}

NodeChange GltfScene::change(const GltfObject &object, const HostVector &translation, const HostVector &euler,
                             const HostVector &scale) const {
  NodeChange change;
  // A transform kept as in the file is never reported as changed; the NodeChange goes back as
  // constructed.
  if (!object.kept.empty())
    return change;
  change.translation = !sameBits(translation, object.translation);
  change.scale = !sameBits(scale, object.scale);
  if (!sameBits(euler, object.euler)) {
    // Passing the file's rotation as near keeps the new quaternion in the same hemisphere, so the
    // component-wise comparison is meaningful. The tolerance 2^-22 is about 2.4e-7.
    change.quaternion = quaternionOfEuler(euler, order_, &object.rotation);
    for (size_t i = 0; i < 4; ++i) {
      if (!(std::fabs(change.quaternion[i] - object.rotation[i]) <= kQuaternionTolerance))
        change.rotation = true;
    }
  }
  // An unchanged rotation hands back the file's quaternion exactly, not a rebuilt one.
  if (!change.rotation)
    change.quaternion = object.rotation;
  return change;
}

void GltfScene::settle(Document &document) const {
  const std::vector<HostObject *> &made = document.objectsInOrderAdded();
  for (size_t k = 0; k < objects_.size() && k < made.size(); ++k) {
    HostObject &host = *made[k];
    const GltfObject &object = objects_[k];
    // Any part judged unchanged is set back to the file's exact values, so a host value within
    // tolerance snaps back to what was read.
    const NodeChange change = this->change(object, host.position, host.rotation, host.scale);
    if (!change.translation)
      host.position = object.translation;
    if (!change.rotation)
      host.rotation = object.euler;
    if (!change.scale)
      host.scale = object.scale;
  }
}

std::vector<std::string> GltfScene::notes(const Document &document) const {
  std::vector<std::string> lines;
  const std::vector<HostObject *> &made = document.objectsInOrderAdded();
  for (size_t k = 0; k < objects_.size() && k < made.size(); ++k) {
    // A note is made only for a kept transform whose host object has had updates.
    if (!objects_[k].kept.empty() && made[k]->updateMessages > 0)
      lines.push_back("transform kept as in the file, " + objects_[k].kept + ": " + Document::pathOf(made[k]));
  }
  return lines;
}

}  // namespace hostemu
