// A glTF 2.0 scene as the host's document: each node of the default scene
// (the file's "scene", else its first) is an object in the node hierarchy,
// named by the node's name or "node N". A node with a mesh is a point
// object whose points are its primitives' POSITION data; every other node is
// a null. translation is the position, scale the scale, and the rotation
// quaternion is shown as Euler angles in radians (gltf_rotation.h). A node
// given by a matrix is shown decomposed when it has no shear. Root nodes of
// the default scene start selected.
//
// Writing changes only what the pass changed: a value keeps its text when
// its bits are as read, a rotation also when its new quaternion is the
// file's within float32 precision; changed points are written as float32 in
// place of the file's, and the min and max of the accessors they changed are
// recomputed. Everything else is copied as it was (gltf_write.cpp).
#pragma once

#include "files/gltf_faces.h"
#include "files/gltf_file.h"
#include "files/gltf_positions.h"
#include "files/gltf_rotation.h"
#include "files/scene.h"
#include "services/document.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostemu {

struct GltfObject {
  size_t node = 0;
  bool matrix = false;                    // given by a matrix, shown decomposed
  std::string kept;                       // why the transform cannot change (a matrix with shear); empty when it can
  std::string locked;                     // why the points are not accessible; empty when they are
  HostVector translation{0.0, 0.0, 0.0};  // as shown to the host
  HostVector euler{0.0, 0.0, 0.0};
  HostVector scale{1.0, 1.0, 1.0};
  Quaternion rotation{0.0, 0.0, 0.0, 1.0};  // as the file has it, or decomposed
  std::vector<PositionRun> points;
  size_t pointCount = 0;
  // Points the host does not hand out because other nodes or meshes read
  // them too, which the page can still show; none otherwise.
  std::vector<PositionRun> shown;
  size_t shownCount = 0;
};

// What writing a node changes.
struct NodeChange {
  bool translation = false;
  bool rotation = false;
  bool scale = false;
  Quaternion quaternion{0.0, 0.0, 0.0, 1.0};  // the new rotation
  bool any() const { return translation || rotation || scale; }
};

// The points source of the document made from it: what the file holds is
// never changed.
class GltfScene final : public PointsSource {
 public:
  // Reads file into scene (objects in tree pre-order). Null with error set
  // when the file cannot be read or is faulty.
  static std::unique_ptr<GltfScene> read(const std::filesystem::path &file, EulerOrder order, Scene &scene,
                                         std::string &error);

  // The points of every accessible point object, read into the document
  // made from the scene (they are not kept in the scene twice); the scene is
  // the document's points source.
  void fillPoints(Document &document) const;
  void readAgain(size_t object, std::vector<HostVector> &points) const override;
  bool holds(size_t object, const std::vector<HostVector> &points) const override;
  // Gives back the values the file cannot take (a transform kept as it is,
  // a rotation within float32 precision of the file's), so that what the
  // document shows is what gets written.
  void settle(Document &document) const;
  // Points [from, from + count) of object as the file holds them, into out.
  void originalPoints(size_t object, size_t from, size_t count, HostVector *out) const;
  size_t pointCount(size_t object) const { return objects_[object].pointCount; }
  // The points of an object the host does not hand out but the page can
  // show (a mesh other nodes use as well): how many, and the points.
  size_t shownPointCount(size_t object) const { return objects_[object].shownCount; }
  std::vector<HostVector> shownPoints(size_t object) const;
  // The triangles of object's mesh as indices into its points, or into its
  // shown points (gltf_faces.h); none for an object without either, nothing
  // when there are more than limit.
  std::optional<std::vector<uint32_t>> triangles(size_t object, size_t limit) const;
  const std::vector<GltfObject> &objects() const { return objects_; }
  // Lines for the summary: transforms kept as in the file, and why.
  std::vector<std::string> notes(const Document &document) const;

  NodeChange change(const GltfObject &object, const HostVector &translation, const HostVector &euler,
                    const HostVector &scale) const;

  // Writes the scene's values into a copy of the file at target: .glb or
  // .gltf by target's extension, a .gltf with its buffers beside it. Empty
  // when done; otherwise one line saying what failed. gltf_write.cpp.
  std::string write(const std::filesystem::path &target, const Scene &scene) const;

 private:
  GltfFile file_;
  EulerOrder order_ = EulerOrder::xyz;
  std::vector<GltfObject> objects_;  // as Scene::objects
};

}  // namespace hostemu
