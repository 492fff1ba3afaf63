/*
 * Keeps a copy of the scene as the pages last got it and writes the document as JSON for them.
 * reset copies the scene and the document's current values. For glTF input it also picks, within
 * the point and triangle budgets, which meshes get shown points and faces. sceneJson writes the
 * whole state from that copy. update compares each object's values bit for bit with the copy and
 * writes a diff, plus a summary and table report when values changed. Only then does it copy the
 * new values in. Objects are numbered by the document's order of addition throughout.
 */
#include "web/scene_mirror.h"

#include "web/json_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace hostemu::web {
namespace {

bool sameBits(const HostVector &a, const HostVector &b) {
  // Comparing bits counts -0 against 0 as a change and a NaN that stays the same NaN as no change,
  // where == would say otherwise.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool samePoints(const std::vector<HostVector> &a, const std::vector<HostVector> &b) {
  // The empty check keeps memcmp from being handed the data pointers of empty vectors.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(HostVector)) == 0);
}

void appendVector(std::string &out, const HostVector &v) {
  appendNumber(out, v.x);
  out += ',';
  appendNumber(out, v.y);
  out += ',';
  appendNumber(out, v.z);
}

// [index,px,py,pz,rx,ry,rz,sx,sy,sz]
void appendValues(std::string &out, size_t index, const HostObject &o) {
  out += '[';
  out += std::to_string(index);
  out += ',';
  appendVector(out, o.position);
  out += ',';
  appendVector(out, o.rotation);
  out += ',';
  appendVector(out, o.scale);
  out += ']';
}

// The axis-aligned box of the points in the object's own space:
// [minx,miny,minz,maxx,maxy,maxz]; NaN coordinates are left out.
void appendBox(std::string &out, const std::vector<HostVector> &points) {
  HostVector low{0.0, 0.0, 0.0};
  HostVector high{0.0, 0.0, 0.0};
  bool any = false;
  for (const HostVector &p : points) {
    // x != x holds only for NaN, so points with any NaN coordinate are skipped.
    if (p.x != p.x || p.y != p.y || p.z != p.z)
      continue;
    if (!any) {
      // The first point without NaN seeds both corners; with none at all, the box stays all zeros.
      low = high = p;
      any = true;
      continue;
    }
    low = HostVector{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = HostVector{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  // For points (1,5,0), (3,2,NaN) and (0,7,4), the second is skipped and the box is [0,5,0,1,7,4].
  out += '[';
  appendVector(out, low);
  out += ',';
  appendVector(out, high);
  out += ']';
}

void appendPoints(std::string &out, const std::vector<HostVector> &points) {
  out += '[';
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0)
      out += ',';
    appendVector(out, points[i]);
  }
  out += ']';
}

void appendIndices(std::string &out, const std::vector<uint32_t> &indices) {
  out += '[';
  char digits[16];
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i > 0)
      out += ',';
    // Sixteen chars hold any uint32_t (at most ten digits). to_chars writes no terminator, so only
    // the digits up to written.ptr are appended.
    const auto written = std::to_chars(digits, digits + sizeof digits, indices[i]);
    out.append(digits, written.ptr);
  }
  out += ']';
}

void appendSelection(std::string &out, const std::vector<HostObject *> &objects) {
  out += '[';
  bool first = true;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]->selected)
      continue;
    if (!first)
      out += ',';
    first = false;
    // Indices are positions in objectsInOrderAdded, the same numbering values, boxes and points
    // use.
    out += std::to_string(i);
  }
  out += ']';
}

// Points are sent while the running total stays within the budget.
bool sendPoints(size_t count, size_t &budget) {
  // Example: budget 10 and objects of 4, 7 and 5 points. 4 is sent (6 left), 7 is skipped, and 5
  // is sent (1 left). A skipped object does not end the walk; an empty one is not sent and uses
  // nothing.
  if (count == 0 || count > budget)
    return false;
  budget -= count;
  return true;
}

}  // namespace

void SceneMirror::reset(const Scene &scene, const Document &document, const GltfScene *gltf) {
  scene_ = scene;
  const std::vector<HostObject *> &objects = document.objectsInOrderAdded();
  // Faces for the meshes whose points go to the page, in the order
  // sceneJson sends points, while they stay within their own budget.
  faces_.clear();
  shown_.assign(objects.size(), {});
  shownCounts_.assign(objects.size(), 0);
  if (gltf != nullptr) {
    // Works on local copies, so pointsSent_ and trianglesSent_ stay whole for sceneJson and
    // update.
    size_t points = pointsSent_;
    size_t triangles = trianglesSent_;
    for (size_t i = 0; i < objects.size() && i < gltf->objects().size(); ++i) {
      const HostObject &o = *objects[i];
      if (o.points.empty())
        shownCounts_[i] = gltf->shownPointCount(i);
      if (!sendPoints(o.points.empty() ? shownCounts_[i] : o.points.size(), points))
        continue;
      if (o.points.empty())
        shown_[i] = gltf->shownPoints(i);
      // triangles is the remaining triangle budget handed to the file. What comes back holds three
      // indices per triangle, so size()/3 comes off the budget.
      std::optional<std::vector<uint32_t>> found = gltf->triangles(i, triangles);
      if (!found || found->empty())
        continue;
      triangles -= found->size() / 3;
      faces_.emplace_back(i, std::move(*found));
    }
  }
  updateMessages_.assign(objects.size(), 0);
  for (size_t i = 0; i < objects.size() && i < scene_.objects.size(); ++i) {
    // Recording each object's update count now makes update count only messages that arrive after
    // this reset.
    updateMessages_[i] = objects[i]->updateMessages;
    SceneObject &mirrored = scene_.objects[i];
    mirrored.position = objects[i]->position;
    mirrored.rotation = objects[i]->rotation;
    mirrored.scale = objects[i]->scale;
    mirrored.selected = objects[i]->selected;
    mirrored.points = objects[i]->points;
  }
  // The table of a change names its objects by path; worked out here for
  // every group of siblings at once, a Round of a hundred thousand objects
  // does not wait for it.
  for (const HostObject *o : objects)
    Document::journalPathOf(o);
}

const std::vector<HostVector> &SceneMirror::pointsOf(size_t i, const HostObject &o) const {
  // Uses the document's own points unless they are empty and shown_ has an entry for i.
  return o.points.empty() && i < shown_.size() ? shown_[i] : o.points;
}

std::string SceneMirror::sceneJson(const Document &document, uint64_t revision, const std::string &name) const {
  const std::vector<HostObject *> &objects = document.objectsInOrderAdded();
  std::string out;
  // About 160 bytes per object plus room for the header, to cut regrowth; the string still grows
  // past it as needed.
  out.reserve(objects.size() * 160 + 256);
  out += "{\"revision\":" + std::to_string(revision) + ",\"name\":";
  appendString(out, name);
  out += ",\"objects\":[";
  for (size_t i = 0; i < objects.size(); ++i) {
    const HostObject &o = *objects[i];
    if (i > 0)
      out += ',';
    out += "{\"name\":";
    appendString(out, o.name);
    out += ",\"parent\":";
    // The parent is a position in the same list, or -1 when the mirror has none for this object.
    out += i < scene_.objects.size() && scene_.objects[i].parent != kNoParent ? std::to_string(scene_.objects[i].parent)
                                                                              : std::string("-1");
    if (o.isPointObject()) {
      const size_t count = o.points.empty() && i < shownCounts_.size() ? shownCounts_[i] : o.points.size();
      out += ",\"kind\":\"point\",\"pointCount\":" + std::to_string(count);
      if (o.pointsLocked)
        out += ",\"locked\":true";
    } else {
      out += ",\"kind\":\"null\"";
    }
    out += '}';
  }
  out += "],\"values\":[";
  for (size_t i = 0; i < objects.size(); ++i) {
    if (i > 0)
      out += ',';
    appendValues(out, i, *objects[i]);
  }
  out += "],\"selected\":";
  appendSelection(out, objects);
  out += ",\"boxes\":[";
  bool first = true;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Boxes go out for every object with points, within the point budget or not, so an object left
    // out of points is still drawn as its box.
    const std::vector<HostVector> &points = pointsOf(i, *objects[i]);
    if (points.empty())
      continue;
    out += first ? "[" : ",[";
    first = false;
    out += std::to_string(i) + ',';
    appendBox(out, points);
    out += ']';
  }
  out += "],\"points\":[";
  // A fresh budget on each call, walked in the same order as reset's, so repeated calls pick the
  // same objects.
  size_t budget = pointsSent_;
  first = true;
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::vector<HostVector> &points = pointsOf(i, *objects[i]);
    if (!sendPoints(points.size(), budget))
      continue;
    out += first ? "[" : ",[";
    first = false;
    out += std::to_string(i) + ',';
    appendPoints(out, points);
    out += ']';
  }
  out += "],\"faces\":[";
  first = true;
  for (const auto &[i, triangles] : faces_) {
    out += first ? "[" : ",[";
    first = false;
    out += std::to_string(i) + ',';
    appendIndices(out, triangles);
    out += ']';
  }
  out += "]}";
  return out;
}

MirrorUpdate SceneMirror::update(const Document &document, const std::vector<ConsoleLine> &consoleLines,
                                 const std::string &what) {
  MirrorUpdate result;
  const std::vector<HostObject *> &objects = document.objectsInOrderAdded();
  // Objects past the end of either list are not compared.
  const size_t count = std::min(objects.size(), scene_.objects.size());

  std::vector<size_t> changed;
  std::vector<size_t> moved;  // of those, the objects whose points changed
  for (size_t i = 0; i < count; ++i) {
    const HostObject &o = *objects[i];
    const SceneObject &was = scene_.objects[i];
    const bool pointsChanged = !samePoints(was.points, o.points);
    if (!sameBits(was.position, o.position) || !sameBits(was.rotation, o.rotation) || !sameBits(was.scale, o.scale) ||
        pointsChanged) {
      changed.push_back(i);
      if (pointsChanged)
        moved.push_back(i);
    }
    // Selection is tracked apart from values: a change of selection alone gives a diff but no
    // report.
    if (was.selected != o.selected)
      result.selectionChanged = true;
  }
  result.valuesChanged = !changed.empty();
  // With nothing changed, diff and report stay empty and the mirror, update counts included, is
  // left as it is.
  if (!result.valuesChanged && !result.selectionChanged)
    return result;

  if (result.valuesChanged) {
    // compareScene runs against the mirror before it is brought up to date below, so "before"
    // still means what the pages last had.
    cli::Changes changes = cli::compareScene(scene_, document);
    // Counted for this action alone: the document's counts run on.
    changes.visited = 0;
    for (size_t i = 0; i < count; ++i) {
      // An object counts as visited when its update count rose since the last recording: 5
      // recorded and 7 now counts once, not twice.
      if (objects[i]->updateMessages <= updateMessages_[i])
        continue;
      ++changes.visited;
      if (objects[i]->pointsOutWithoutUndo)
        changes.skipped.push_back(cli::Skipped{cli::SkipReason::wouldNotStayFinite, objects[i], {}, {}});
    }
    cli::addWarnedObjects(consoleLines, changes);
    std::string &report = result.report;
    report = "{\"action\":";
    appendString(report, what);
    report += ",\"changedObjects\":" + std::to_string(changes.changedObjects) + ",\"summary\":[";
    bool first = true;
    for (const std::string &line : cli::summaryLines(changes)) {
      if (!first)
        report += ',';
      first = false;
      appendString(report, line);
    }
    report += "],\"rows\":[";
    first = true;
    std::string path;
    for (const cli::TableRow &row : cli::tableRows(scene_, document, true, kTableObjects)) {
      // The path is worked out once per object, on its first row, and reused for the rest of its
      // rows.
      if (row.firstOfObject)
        path = Document::journalPathOf(row.object);  // kept per group of siblings: cheap for many
      if (!first)
        report += ',';
      first = false;
      report += "{\"index\":" + std::to_string(row.index) + ",\"object\":";
      appendString(report, path);
      report += ",\"value\":";
      appendString(report, row.label);
      report += ",\"before\":";
      appendString(report, row.before);
      report += ",\"after\":";
      appendString(report, row.after);
      report += row.changed ? ",\"changed\":true}" : ",\"changed\":false}";
    }
    report += "]}";
  }

  std::string &diff = result.diff;
  diff.reserve(changed.size() * 120 + 64);
  diff = "{\"values\":[";
  for (size_t k = 0; k < changed.size(); ++k) {
    if (k > 0)
      diff += ',';
    appendValues(diff, changed[k], *objects[changed[k]]);
  }
  diff += "],\"boxes\":[";
  for (size_t k = 0; k < moved.size(); ++k) {
    diff += k > 0 ? ",[" : "[";
    diff += std::to_string(moved[k]) + ',';
    // Only objects whose points changed get a new box; a change of position, rotation or scale
    // alone keeps the box the page has.
    appendBox(diff, objects[moved[k]]->points);
    diff += ']';
  }
  diff += "],\"points\":[";
  // The budget covers this update's moved objects only, not what the page already holds.
  size_t budget = pointsSent_;
  bool first = true;
  for (size_t i : moved) {
    if (!sendPoints(objects[i]->points.size(), budget))
      continue;
    diff += first ? "[" : ",[";
    first = false;
    diff += std::to_string(i) + ',';
    appendPoints(diff, objects[i]->points);
    diff += ']';
  }
  diff += ']';
  if (result.selectionChanged) {
    diff += ",\"selected\":";
    appendSelection(diff, objects);
  }
  diff += '}';

  // The mirror is updated only after diff and report are written, since compareScene and tableRows
  // read its old values.
  for (size_t i : changed) {
    SceneObject &mirrored = scene_.objects[i];
    mirrored.position = objects[i]->position;
    mirrored.rotation = objects[i]->rotation;
    mirrored.scale = objects[i]->scale;
  }
  for (size_t i : moved)
    scene_.objects[i].points = objects[i]->points;
  // Selection and update counts are copied for every compared object, changed or not.
  for (size_t i = 0; i < count; ++i) {
    scene_.objects[i].selected = objects[i]->selected;
    updateMessages_[i] = objects[i]->updateMessages;
  }
  return result;
}

}  // namespace hostemu::web
