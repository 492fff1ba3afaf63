#include "services/document.h"

#include "core/parallel.h"
#include "core/point_box.h"
#include "host_constants.h"

#include <charconv>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

bool HostObject::isInstanceOf(int32_t type) const {
  if (kind == hostemu::ObjectKind::pointObject)
    return type == POINT_OBJECT_TYPE || type == hostemu::POLYGON_OBJECT_TYPE;
  return type == hostemu::NULL_OBJECT_TYPE;
}

HostVector HostObject::boundingBoxCenter() const {
  if (centerOverride)
    return *centerOverride;
  if (points.empty())
    return HostVector{0.0, 0.0, 0.0};
  const hostemu::PointBox box = hostemu::reduceSlices<hostemu::PointBox>(
      points.size(), hostemu::kPointsPerSlice,
      [this](size_t from, size_t to) {
        hostemu::PointBox b;
        // An axis of NaN alone gives a NaN centre. The points are asked for
        // some kilobytes ahead: on its own the hardware keeps too little of a
        // large array in flight to walk it at memory speed.
        constexpr size_t kAhead = 340;
        for (size_t i = from; i < to; ++i) {
          if ((i & 1) == 0 && i + kAhead < to)
            __builtin_prefetch(&points[i + kAhead]);
          b.add(points[i]);
        }
        return b;
      },
      [](hostemu::PointBox &into, const hostemu::PointBox &next) { into.merge(next); });
  const HostVector &low = box.low();
  const HostVector &high = box.high();
  // Halves first: the sum of two large coordinates would overflow.
  return HostVector{low.x * 0.5 + high.x * 0.5, low.y * 0.5 + high.y * 0.5, low.z * 0.5 + high.z * 0.5};
}

namespace hostemu {

Document::~Document() {
  for (HostObject *o : added_)
    delete o;
}

HostObject &Document::addObject(HostObject *parent, std::string name, ObjectKind kind) {
  if (parent != nullptr && parent->document_ != this) {
    throw std::invalid_argument("the parent object belongs to another document");
  }
  auto owned = std::make_unique<HostObject>(std::move(name));
  // Listed before it is linked, so that a failure to list it leaves no trace.
  added_.push_back(owned.get());
  HostObject *object = owned.release();
  object->kind = kind;
  object->document_ = this;
  object->parent_ = parent;
  HostObject *&first = parent ? parent->firstChild_ : first_;
  HostObject *&last = parent ? parent->lastChild_ : last_;
  object->previous_ = last;
  if (last != nullptr) {
    last->next_ = object;
  } else {
    first = object;
  }
  last = object;
  // A new name may now be shared with a sibling, which adds a place to both paths.
  journalPaths_.clear();
  return *object;
}

HostObject *Document::nextInTree(const HostObject *o) {
  if (o->firstChild_ != nullptr)
    return o->firstChild_;
  return nextAfterSubtree(o);
}

HostObject *Document::nextAfterSubtree(const HostObject *o) {
  while (o->next_ == nullptr && o->parent_ != nullptr)
    o = o->parent_;
  return o->next_;
}

HostObject *Document::nextInSubtree(const HostObject *o, const HostObject *root) {
  if (o->firstChild_ != nullptr)
    return o->firstChild_;
  while (o->next_ == nullptr && o->parent_ != nullptr) {
    if (o == root)
      return nullptr;
    o = o->parent_;
  }
  return o == root ? nullptr : o->next_;
}

namespace {

constexpr size_t kPathsShown = 3;

// "Box[1]" → "Box" and 1; false when the component carries no place.
bool splitPlace(std::string_view component, std::string_view &name, size_t &place) {
  if (component.size() < 4 || component.back() != ']')
    return false;
  const size_t open = component.rfind('[');
  if (open == std::string_view::npos || open == 0)
    return false;
  const std::string_view digits = component.substr(open + 1, component.size() - open - 2);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), place);
  if (error != std::errc() || end != digits.data() + digits.size())
    return false;
  name = component.substr(0, open);
  return true;
}

// The objects from first on among siblings that component names.
void matchSiblings(HostObject *first, std::string_view component, std::vector<HostObject *> &out) {
  const size_t before = out.size();
  for (HostObject *o = first; o != nullptr; o = o->next()) {
    if (o->name == component)
      out.push_back(o);
  }
  std::string_view name;
  size_t place = 0;
  if (out.size() > before || !splitPlace(component, name, place))
    return;
  size_t index = 0;
  for (HostObject *o = first; o != nullptr; o = o->next()) {
    if (o->name == name && index++ == place) {
      out.push_back(o);
      return;
    }
  }
}

std::string listPaths(const std::vector<HostObject *> &matches) {
  std::string list;
  for (size_t i = 0; i < matches.size() && i < kPathsShown; ++i) {
    if (i > 0)
      list += ", ";
    list += Document::pathOf(matches[i]);
  }
  if (matches.size() > kPathsShown)
    list += ", ...";
  return list;
}

}  // namespace

PathLookup Document::find(std::string_view path) const {
  std::vector<HostObject *> matches;
  const bool bare = path.find('/') == std::string_view::npos;
  if (bare) {
    for (HostObject *o = first_; o != nullptr; o = nextInTree(o)) {
      if (o->name == path)
        matches.push_back(o);
    }
    if (matches.empty())
      matchSiblings(first_, path, matches);
  } else {
    // Level by level: the objects that match the components read so far.
    std::vector<HostObject *> level{nullptr};
    std::vector<HostObject *> below;
    size_t start = 0;
    while (start <= path.size() && !level.empty()) {
      size_t end = path.find('/', start);
      if (end == std::string_view::npos)
        end = path.size();
      below.clear();
      for (HostObject *parent : level)
        matchSiblings(parent != nullptr ? parent->firstChild() : first_, path.substr(start, end - start), below);
      level.swap(below);
      start = end + 1;
    }
    matches = std::move(level);
  }
  PathLookup result;
  result.matches = matches.size();
  if (matches.size() == 1) {
    result.object = matches[0];
  } else if (matches.empty()) {
    result.problem = "no object is named \"" + std::string(path) + "\"" +
                     (bare ? std::string() : " (a path goes from the top level, names joined by '/')");
  } else {
    result.problem = std::to_string(matches.size()) + " objects are named \"" + std::string(path) + "\" (" +
                     listPaths(matches) + "); give the one you mean by its path";
  }
  return result;
}

std::string Document::pathOf(const HostObject *object) {
  std::vector<std::string> components;
  for (const HostObject *o = object; o != nullptr; o = o->parent_) {
    const HostObject *sibling = o->parent_ ? o->parent_->firstChild_ : o->document_->first_;
    size_t before = 0;
    size_t same = 0;
    for (; sibling != nullptr; sibling = sibling->next_) {
      if (sibling->name != o->name)
        continue;
      if (sibling == o)
        before = same;
      ++same;
    }
    components.push_back(same > 1 ? o->name + "[" + std::to_string(before) + "]" : o->name);
  }
  std::string path;
  for (auto it = components.rbegin(); it != components.rend(); ++it) {
    if (!path.empty())
      path += '/';
    path += *it;
  }
  return path;
}

const std::string &Document::journalPathOf(const HostObject *object) {
  return object->document_->journalPaths_.pathOf(object, object->document_->first_);
}

void Document::clearSelection() {
  for (HostObject *o = first_; o != nullptr; o = nextInTree(o))
    o->selected = false;
}

void Document::activeObjects(std::vector<HostObject *> &out, int32_t flags) const {
  out.clear();
  const bool everySelected = (flags & GETACTIVEOBJECTFLAGS_CHILDREN) != 0;
  HostObject *o = first_;
  while (o != nullptr) {
    if (o->selected) {
      out.push_back(o);
      // Nothing below a listed object is listed without CHILDREN.
      if (!everySelected) {
        o = nextAfterSubtree(o);
        continue;
      }
    }
    o = nextInTree(o);
  }
}

bool Document::startUndo() {
  if (undoDepth_++ == 0) {
    ++undoGroup_;
    openStep_ = Step();
  }
  return true;
}

bool Document::endUndo() {
  if (undoDepth_ == 0)
    return false;
  if (--undoDepth_ == 0 && !openStep_.empty()) {
    undoSteps_.push_back(std::move(openStep_));
    openStep_ = Step();
  }
  return true;
}

bool Document::addUndo(int32_t type, HostObject *object) {
  if (type != UNDOTYPE_CHANGE || object == nullptr || object->document_ != this)
    return false;
  object->pointsOutWithoutUndo = false;
  if (undoGroupOpen()) {
    capture(object);
    return true;
  }
  startUndo();
  capture(object);
  endUndo();
  return true;
}

void Document::capture(HostObject *object) {
  // The first record of an object in a group holds its state from before the
  // group's changes; later records of the same object add nothing to undo.
  if (object->undoGroup_ == undoGroup_)
    return;
  object->undoGroup_ = undoGroup_;
  redoSteps_.clear();  // a new change makes the undone steps unreachable
  openStep_.values.push_back(ValueChange{object, object->position, object->rotation, object->scale});
  // A null object never has points: the host hands out none to change.
  if (!object->isPointObject() && object->points.empty())
    return;
  if (pointsSource_ != nullptr && object->sourcePoints != kNoSourcePoints &&
      pointsSource_->holds(object->sourcePoints, object->points)) {
    openStep_.points.push_back(PointsChange{object, SavedPoints::asRead(object->sourcePoints)});
    return;
  }
  openStep_.points.push_back(PointsChange{object, SavedPoints(object->points)});
  if (!object->points.empty())
    ++pointArrayCopies_;
}

void Document::exchange(Step &step, const PointsSource *source) {
  // Swapping puts the saved state into the object and the object's current
  // state into the step, so that the same step takes the change back again.
  step.values.forEach([](ValueChange &change) {
    HostObject &o = *change.object;
    std::swap(o.position, change.position);
    std::swap(o.rotation, change.rotation);
    std::swap(o.scale, change.scale);
  });
  for (PointsChange &change : step.points)
    change.points.exchange(change.object->points, source);
}

bool Document::undo() {
  if (!canUndo())
    return false;
  Step step = std::move(undoSteps_.back());
  undoSteps_.pop_back();
  exchange(step, pointsSource_);
  redoSteps_.push_back(std::move(step));
  return true;
}

bool Document::redo() {
  if (!canRedo())
    return false;
  Step step = std::move(redoSteps_.back());
  redoSteps_.pop_back();
  exchange(step, pointsSource_);
  undoSteps_.push_back(std::move(step));
  return true;
}

}  // namespace hostemu
