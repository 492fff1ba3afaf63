// The document as the pages have it: a copy of the scene with the values the
// pages were last sent. After each action the document is compared with it;
// what differs goes to the pages, and after a change of values the same
// summary and table as `hostemu round` prints.
#pragma once

#include "cli/changes.h"
#include "core/host_console.h"
#include "files/gltf_scene.h"
#include "files/scene.h"
#include "services/document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hostemu::web {

// Points a page is sent, all objects together; an object whose points would
// go past this is drawn as its bounding box only.
inline constexpr size_t kPointsSent = 2'000'000;
// Triangles a page is sent, all meshes of a glTF scene together. A closed
// mesh has about two triangles a point, and a triangle (three whole
// numbers) takes about as much text as a point (three doubles): so much
// goes with the points above. A mesh whose triangles would go past this is
// drawn by its points.
inline constexpr size_t kTrianglesSent = 4'000'000;
// Objects the table of a change lists; the summary counts them all.
inline constexpr size_t kTableObjects = 200;

struct MirrorUpdate {
  bool valuesChanged = false;  // position, rotation, scale or points of an object
  bool selectionChanged = false;
  std::string diff;    // JSON: the changed values, points, boxes and selection; empty when nothing changed
  std::string report;  // JSON: summary and table of a change of values; empty without one
};

class SceneMirror {
 public:
  explicit SceneMirror(size_t pointsSent = kPointsSent, size_t trianglesSent = kTrianglesSent)
      : pointsSent_(pointsSent), trianglesSent_(trianglesSent) {}

  // Starts from document, just made from scene; gltf is the file a glTF
  // scene was read from, whose meshes give the faces.
  void reset(const Scene &scene, const Document &document, const GltfScene *gltf = nullptr);

  // The whole scene for a page that starts: the objects (name, parent, kind,
  // point count), every value, the selection, boxes and points, and the
  // faces of meshes as indices into their points. Faces do not change: the
  // updates after it send only points.
  std::string sceneJson(const Document &document, uint64_t revision, const std::string &name) const;

  // Compares document with the mirror and brings the mirror up to date.
  // consoleLines are the lines the action wrote (for the objects the module
  // warned about); what names the action in the report.
  MirrorUpdate update(const Document &document, const std::vector<ConsoleLine> &consoleLines, const std::string &what);

  // The scene with the document's values as of the last update.
  const Scene &scene() const { return scene_; }

 private:
  size_t pointsSent_;
  size_t trianglesSent_;
  Scene scene_;
  // The points a page is sent of an object, or of one whose points the
  // host does not hand out: those it is shown (a glTF mesh that other nodes
  // use as well).
  const std::vector<HostVector> &pointsOf(size_t i, const HostObject &o) const;

  // Per object whose points a page is sent and whose mesh has triangles:
  // its index and the triangles, three indices into its points each.
  std::vector<std::pair<size_t, std::vector<uint32_t>>> faces_;
  // Per object: the points it is shown, read within the budget, and how many
  // it has; empty and 0 but for glTF meshes the host does not hand out.
  std::vector<std::vector<HostVector>> shown_;
  std::vector<size_t> shownCounts_;
  std::vector<uint64_t> updateMessages_;  // MSG_UPDATE_CODE seen per object at the last update
};

}  // namespace hostemu::web
