// The document as the pages have it: a copy of the scene with the values the
// pages were last sent. After each action the document is compared with it;
// what differs goes to the pages, and after a change of values the same
// summary and table as `hostemu round` prints.
#pragma once

#include "cli/changes.h"
#include "core/host_console.h"
#include "files/scene.h"
#include "services/document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostemu::web {

// Points a page is sent, all objects together; an object whose points would
// go past this is drawn as its bounding box only.
inline constexpr size_t kPointsSent = 2'000'000;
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
  explicit SceneMirror(size_t pointsSent = kPointsSent) : pointsSent_(pointsSent) {}

  // Starts from document, just made from scene.
  void reset(const Scene &scene, const Document &document);

  // The whole scene for a page that starts: the objects (name, parent, kind,
  // point count), every value, the selection, boxes and points.
  std::string sceneJson(const Document &document, uint64_t revision, const std::string &name) const;

  // Compares document with the mirror and brings the mirror up to date.
  // consoleLines are the lines the action wrote (for the objects the module
  // warned about); what names the action in the report.
  MirrorUpdate update(const Document &document, const std::vector<ConsoleLine> &consoleLines, const std::string &what);

  // The scene with the document's values as of the last update.
  const Scene &scene() const { return scene_; }

 private:
  size_t pointsSent_;
  Scene scene_;
  std::vector<uint64_t> updateMessages_;  // MSG_UPDATE_CODE seen per object at the last update
};

}  // namespace hostemu::web
