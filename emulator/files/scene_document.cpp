#include "files/scene_document.h"

#include "core/parallel.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace hostemu {

std::unique_ptr<Document> makeDocument(const Scene &scene) {
  auto document = std::make_unique<Document>();
  // The scene lists a parent before its children, so each parent exists when
  // its children are added.
  std::vector<HostObject *> made;
  made.reserve(scene.objects.size());
  for (const SceneObject &source : scene.objects) {
    // A scene read from a file always names an earlier object as parent.
    HostObject *parent = source.parent < made.size() ? made[source.parent] : nullptr;
    ObjectKind kind = source.type == SceneObjectType::polygon ? ObjectKind::pointObject : ObjectKind::nullObject;
    HostObject &object = document->addObject(parent, source.name, kind);
    object.selected = source.selected;
    object.pointsLocked = source.pointsLocked;
    object.position = source.position;
    object.rotation = source.rotation;
    object.scale = source.scale;
    object.centerOverride = source.bboxCenter;
    object.points = source.points;
    made.push_back(&object);
  }
  return document;
}

namespace {

// Below this, a part costs more to hand to a thread than it saves.
constexpr size_t kObjectsPerPart = 1 << 16;

// Runs work(from, to) over the objects in parts, one per core for many; true
// when every part returned true.
template <typename Work>
bool inParts(size_t count, const Work &work) {
  const size_t parts = std::min(usableCores(), count / kObjectsPerPart + 1);
  std::vector<char> held(parts, 0);
  runParts(parts,
           [&](size_t i) { held[i] = work(count / parts * i, i + 1 == parts ? count : count / parts * (i + 1)); });
  return std::find(held.begin(), held.end(), 0) == held.end();
}

}  // namespace

bool takeDocumentValues(Document &document, Scene &scene) {
  // The document holds the scene's objects in the order makeDocument added
  // them: the same number, each under the same parent. Checked first, so
  // that a mismatch changes nothing. A million objects are a few hundred
  // megabytes to go through: each pass goes through them on all cores.
  const std::vector<HostObject *> &objects = document.objectsInOrderAdded();
  if (objects.size() != scene.objects.size())
    return false;
  const bool sameShape = inParts(objects.size(), [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const size_t parent = scene.objects[i].parent;
      if (parent != kNoParent && parent >= i)
        return false;
      if (objects[i]->parent() != (parent == kNoParent ? nullptr : objects[parent]))
        return false;
    }
    return true;
  });
  if (!sameShape)
    return false;
  inParts(objects.size(), [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      HostObject &source = *objects[i];
      SceneObject &target = scene.objects[i];
      target.selected = source.selected;
      target.position = source.position;
      target.rotation = source.rotation;
      target.scale = source.scale;
      target.points = std::move(source.points);
    }
    return true;
  });
  return true;
}

}  // namespace hostemu
