#include "cli/changes.h"

#include "core/parallel.h"
#include "core/point_box.h"
#include "files/terminal_text.h"
#include "files/utf8.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace hostemu::cli {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr size_t kNamesShown = 5;
// A path for people shows this many levels at most, and a name this many bytes.
constexpr size_t kLevelsShown = 8;
constexpr size_t kNameBytesShown = 64;
// Points the scene file keeps elsewhere are compared this many at a time.
constexpr size_t kPointsBlock = 1024;

bool same(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Counts the components that differ and keeps the largest difference.
size_t compare(const HostVector &before, const HostVector &after, double unit, const HostObject *object,
               LargestChange &largest) {
  const double b[3] = {before.x, before.y, before.z};
  const double a[3] = {after.x, after.y, after.z};
  size_t changed = 0;
  for (int i = 0; i < 3; ++i) {
    if (same(a[i], b[i]))
      continue;
    ++changed;
    double amount = std::fabs(a[i] - b[i]) * unit;
    if (std::isnan(amount))
      continue;
    if (largest.object == nullptr || amount > largest.amount)
      largest = LargestChange{amount, object};
  }
  return changed;
}

// A box's size on each axis; NaN on an axis that has only NaN.
HostVector extentOf(const PointBox &box) {
  const auto axis = [](double low, double high) {
    return low <= high ? high - low : std::numeric_limits<double>::quiet_NaN();
  };
  return HostVector{axis(box.low().x, box.high().x), axis(box.low().y, box.high().y), axis(box.low().z, box.high().z)};
}

HostVector extent(const std::vector<HostVector> &points) {
  if (points.empty())
    return HostVector{0.0, 0.0, 0.0};
  PointBox box;
  for (const HostVector &p : points)
    box.add(p);
  return extentOf(box);
}

bool finite(const HostVector &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Some axis that was not 0 is 0 now.
bool wentToZero(const HostVector &before, const HostVector &after) {
  return (before.x != 0.0 && after.x == 0.0) || (before.y != 0.0 && after.y == 0.0) ||
         (before.z != 0.0 && after.z == 0.0);
}

// The points of an object after against the same points before: the
// coordinates whose bits differ, the largest difference, and the box after.
struct PointDifferences {
  size_t moved = 0;
  double largest = -1.0;
  PointBox after;

  void add(const HostVector *before, const HostVector *now, size_t count) {
    for (size_t p = 0; p < count; ++p) {
      const double b[3] = {before[p].x, before[p].y, before[p].z};
      const double a[3] = {now[p].x, now[p].y, now[p].z};
      for (int i = 0; i < 3; ++i) {
        const bool differs = !same(a[i], b[i]);
        moved += differs;
        // A NaN difference is passed over.
        const double amount = differs ? std::fabs(a[i] - b[i]) : -1.0;
        largest = amount > largest ? amount : largest;
      }
      after.add(now[p]);
    }
  }

  void merge(const PointDifferences &other) {
    moved += other.moved;
    largest = std::max(largest, other.largest);
    after.merge(other.after);
  }
};

// walk(result, from, size, block) for each block of [0, count), on all
// cores: each slice into a Result of its own, merged in order at the end.
template <typename Result, typename Walk>
Result walkPoints(size_t count, const Walk &walk) {
  return reduceSlices<Result>(
      count, kPointsPerSlice,
      [&](size_t from, size_t to) {
        Result result;
        HostVector block[kPointsBlock];
        for (size_t at = from; at < to; at += kPointsBlock)
          walk(result, at, std::min(kPointsBlock, to - at), block);
        return result;
      },
      [](Result &into, const Result &next) { into.merge(next); });
}

// Compares o's points with the same points before: before(from, size,
// block) gives the points [from, from + size) as they were, in place or read
// into block. Adds the largest difference and a size gone to zero to
// changes; the number of coordinates that differ.
template <typename Before>
size_t comparePoints(const HostObject *o, const HostVector *after, size_t count, const Before &before,
                     Changes &changes) {
  const PointDifferences differences =
      walkPoints<PointDifferences>(count, [&](PointDifferences &d, size_t from, size_t size, auto &block) {
        d.add(before(from, size, block), after + from, size);
      });
  if (differences.largest >= 0.0 && (changes.points.object == nullptr || differences.largest > changes.points.amount))
    changes.points = LargestChange{differences.largest, o};
  // The box before matters only where an extent after is 0: it is found
  // then, in a pass of its own, and not for every comparison.
  const HostVector extent = extentOf(differences.after);
  if (differences.moved > 0 && (extent.x == 0.0 || extent.y == 0.0 || extent.z == 0.0)) {
    const PointBox was = walkPoints<PointBox>(count, [&](PointBox &box, size_t from, size_t size, auto &block) {
      const HostVector *points = before(from, size, block);
      for (size_t p = 0; p < size; ++p)
        box.add(points[p]);
    });
    if (wentToZero(extentOf(was), extent))
      changes.sizeToZero.push_back(o);
  }
  return differences.moved;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value == 0.0 ? 0.0 : value);  // no "-0" in a table for people
  return text;
}

std::string triple(const HostVector &v, double unit = 1.0) {
  return number(v.x * unit) + ", " + number(v.y * unit) + ", " + number(v.z * unit);
}

bool sameVector(const HostVector &a, const HostVector &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A name for a path people read: cut at a character's start when long.
std::string shownName(std::string_view name) {
  if (name.size() <= kNameBytesShown)
    return std::string(name);
  size_t cut = 0;
  while (cut < name.size()) {
    const size_t length = utf8SequenceLength(name, cut);
    if (cut + std::max<size_t>(length, 1) > kNameBytesShown)
      break;
    cut += std::max<size_t>(length, 1);
  }
  return std::string(name.substr(0, cut)) + "...";
}

// A name as the path shows it: "[k]" after a name that siblings share.
std::string label(const HostObject *o) {
  const HostObject *sibling = o->parent() ? o->parent()->firstChild() : o->document()->firstObject();
  size_t before = 0;
  size_t same = 0;
  for (; sibling != nullptr; sibling = sibling->next()) {
    if (sibling->name != o->name)
      continue;
    if (sibling == o)
      before = same;
    ++same;
  }
  std::string shown = shownName(o->name);
  return same > 1 ? shown + "[" + std::to_string(before) + "]" : shown;
}

std::string joinLevels(const std::string *labels, size_t count, bool deeper) {
  std::string path = deeper ? ".../" : "";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0)
      path += '/';
    path += labels[i];
  }
  return path;
}

std::string nameOf(const Skipped &skipped) {
  std::string name = skipped.object != nullptr ? shownPath(skipped.object) : skipped.name;
  return skipped.why.empty() ? name : name + " (" + skipped.why + ")";
}

std::string largestText(const char *what, const LargestChange &largest, const char *unit) {
  if (largest.object == nullptr)
    return {};
  return std::string(what) + " " + number(largest.amount) + unit + " (" + shownPath(largest.object) + ")";
}

// "A, B, C, and 4 more"
template <typename Names>
std::string listOf(const Names &names, size_t count) {
  std::string list;
  for (const std::string &name : names)
    list += (list.empty() ? "" : ", ") + name;
  if (count > names.size())
    list += ", and " + std::to_string(count - names.size()) + " more";
  return list;
}

void addSkippedLine(std::vector<std::string> &lines, const Changes &changes, SkipReason reason, const char *what) {
  std::vector<std::string> names;
  size_t count = 0;
  for (const Skipped &s : changes.skipped) {
    if (s.reason != reason)
      continue;
    if (count++ < kNamesShown)
      names.push_back(nameOf(s));
  }
  if (count > 0)
    lines.push_back(std::string(what) + ": " + listOf(names, count));
}

void addToZeroLine(std::vector<std::string> &lines, const std::vector<const HostObject *> &objects, const char *what,
                   const char *advice) {
  if (objects.empty())
    return;
  std::vector<std::string> names;
  for (size_t i = 0; i < objects.size() && i < kNamesShown; ++i)
    names.push_back(shownPath(objects[i]));
  lines.push_back(std::string("warning: ") + what + " rounded to 0 on " + std::to_string(objects.size()) +
                  (objects.size() == 1 ? " object: " : " objects: ") + listOf(names, objects.size()) +
                  "; that flattens them for good: " + advice);
}

// The table's rows of one object, the first marked as such.
void addObjectRows(std::vector<TableRow> &rows, const SceneObject &was, const HostObject *o, size_t index,
                   bool pointsMoved) {
  const size_t first = rows.size();
  rows.push_back(TableRow{o, index, "position", triple(was.position), triple(o->position),
                          !sameVector(was.position, o->position)});
  rows.push_back(TableRow{o, index, "rotation", triple(was.rotation, kDegreesPerRadian) + " deg",
                          triple(o->rotation, kDegreesPerRadian) + " deg", !sameVector(was.rotation, o->rotation)});
  rows.push_back(TableRow{o, index, "scale", triple(was.scale), triple(o->scale), !sameVector(was.scale, o->scale)});
  if (!was.points.empty() && was.points.size() == o->points.size())
    rows.push_back(TableRow{o, index, "size", triple(extent(was.points)), triple(extent(o->points)), pointsMoved});
  rows[first].firstOfObject = true;
}

bool pointsMovedFrom(const SceneObject &was, const HostObject *o) {
  return !was.points.empty() && was.points.size() == o->points.size() &&
         std::memcmp(was.points.data(), o->points.data(), was.points.size() * sizeof(HostVector)) != 0;
}

// The paths of a whole tree in its order, each made once from its parent's:
// the cost of a row does not grow with the depth or with the siblings.
class PathWalk {
 public:
  // The path of o, the next object in tree order after the last one asked.
  std::string next(const HostObject *o) {
    // o is a child of the last object, or a sibling of it or of one above.
    while (!stack_.empty() && stack_.back() != o->parent())
      pop();
    const HostObject *first = o->parent() ? o->parent()->firstChild() : o->document()->firstObject();
    if (groups_.size() <= stack_.size() || groups_[stack_.size()].first != first)
      enterGroup(stack_.size(), first);
    Group &group = groups_[stack_.size()];
    std::string shown = shownName(o->name);
    if (!group.counts.empty()) {
      const size_t count = group.counts[o->name];
      if (count > 1)
        shown += "[" + std::to_string(group.seen[o->name]++) + "]";
    }
    stack_.push_back(o);
    labels_.push_back(std::move(shown));
    const size_t levels = std::min(labels_.size(), kLevelsShown);
    return joinLevels(labels_.data() + labels_.size() - levels, levels, labels_.size() > levels);
  }

 private:
  struct Group {
    const HostObject *first = nullptr;
    std::unordered_map<std::string_view, size_t> counts;  // empty for a group of one
    std::unordered_map<std::string_view, size_t> seen;
  };

  void pop() {
    stack_.pop_back();
    labels_.pop_back();
  }

  void enterGroup(size_t depth, const HostObject *first) {
    if (groups_.size() <= depth)
      groups_.resize(depth + 1);
    Group &group = groups_[depth];
    group.first = first;
    group.counts.clear();
    group.seen.clear();
    if (first->next() == nullptr)
      return;
    for (const HostObject *o = first; o != nullptr; o = o->next())
      ++group.counts[o->name];
  }

  std::vector<const HostObject *> stack_;  // the last object and its parents, from the top
  std::vector<std::string> labels_;
  std::vector<Group> groups_;  // the sibling group at each depth
};

}  // namespace

std::string shownPath(const HostObject *object) {
  std::vector<std::string> labels;
  const HostObject *o = object;
  for (; o != nullptr && labels.size() < kLevelsShown; o = o->parent())
    labels.push_back(label(o));
  std::vector<std::string> downward(labels.rbegin(), labels.rend());
  return joinLevels(downward.data(), downward.size(), o != nullptr);
}

namespace {

// Points [from, from + size) of scene object index as they were, read a
// block at a time from where the scene keeps them: millions of them are not
// copied whole.
auto readBefore(const PointsBefore &points, size_t index) {
  return [&points, index](size_t from, size_t size, HostVector(&block)[kPointsBlock]) {
    points.read(index, from, size, block);
    return static_cast<const HostVector *>(block);
  };
}

}  // namespace

Changes compareScene(const Scene &before, const Document &after, const PointsBefore *points, PointComparisons *later) {
  Changes changes;
  if (later != nullptr && points != nullptr)
    later->points = *points;
  size_t index = 0;
  for (const HostObject *o = after.firstObject(); o != nullptr && index < before.objects.size();
       o = Document::nextInTree(o), ++index) {
    const SceneObject &was = before.objects[index];
    ++changes.objects;
    if (o->updateMessages > 0)
      ++changes.visited;
    size_t changed = compare(was.position, o->position, 1.0, o, changes.position) +
                     compare(was.rotation, o->rotation, kDegreesPerRadian, o, changes.rotation) +
                     compare(was.scale, o->scale, 1.0, o, changes.scale);
    if (wentToZero(was.scale, o->scale))
      changes.scaleToZero.push_back(o);
    if (was.points.size() == o->points.size()) {
      changed += comparePoints(
          o, o->points.data(), o->points.size(),
          [&was](size_t from, size_t, HostVector(&)[kPointsBlock]) { return was.points.data() + from; }, changes);
    } else if (points != nullptr && was.points.empty() && points->count(index) == o->points.size()) {
      if (later != nullptr) {
        later->left.push_back(PointComparisons::Left{o, index, o->points.data(), o->points.size(), changed > 0});
      } else {
        changed += comparePoints(o, o->points.data(), o->points.size(), readBefore(*points, index), changes);
      }
    }
    changes.changedValues += changed;
    if (changed > 0)
      ++changes.changedObjects;
  }
  return changes;
}

void compareBeside(const PointComparisons &later, Changes &changes, const std::function<void()> &meanwhile) {
  const auto compareLeft = [&later, &changes] {
    for (const PointComparisons::Left &left : later.left) {
      const size_t moved =
          comparePoints(left.object, left.after, left.count, readBefore(later.points, left.index), changes);
      changes.changedValues += moved;
      if (moved > 0 && !left.valuesChanged)
        ++changes.changedObjects;
    }
  };
  if (later.left.empty()) {
    meanwhile();
    return;
  }
  std::jthread comparing;
  try {
    comparing = std::jthread(compareLeft);
  } catch (const std::system_error &) {
    meanwhile();
    compareLeft();
    return;
  }
  meanwhile();
}

void addObjectsNotSized(const Document &document, Changes &changes) {
  for (const HostObject *o = document.firstObject(); o != nullptr; o = Document::nextInTree(o)) {
    if (o->updateMessages == 0)
      continue;
    if (!o->isPointObject()) {
      changes.skipped.push_back(Skipped{SkipReason::notPointObject, o, {}, {}});
    } else if (o->pointsLocked) {
      changes.skipped.push_back(Skipped{SkipReason::pointsNotAccessible, o, {}, {}});
    }
  }
}

void addObjectsKeptFinite(const Document &document, Changes &changes) {
  for (const HostObject *o = document.firstObject(); o != nullptr; o = Document::nextInTree(o)) {
    if (o->updateMessages > 0 && o->pointsOutWithoutUndo)
      changes.skipped.push_back(Skipped{SkipReason::wouldNotStayFinite, o, {}, {}});
  }
}

void addWarnedObjects(const std::vector<ConsoleLine> &lines, Changes &changes) {
  // The module's two warnings: "Object NAME is not a point object" and
  // "Object NAME has points but the points not accessible".
  struct Warning {
    std::string_view suffix;
    SkipReason reason;
  };
  const Warning warnings[] = {{" is not a point object", SkipReason::notPointObject},
                              {" has points but the points not accessible", SkipReason::pointsNotAccessible}};
  constexpr std::string_view prefix = "Object ";
  for (const ConsoleLine &line : lines) {
    std::string_view text = line.text;
    if (text.substr(0, prefix.size()) != prefix)
      continue;
    for (const Warning &w : warnings) {
      if (text.size() >= prefix.size() + w.suffix.size() && text.substr(text.size() - w.suffix.size()) == w.suffix) {
        std::string name(text.substr(prefix.size(), text.size() - prefix.size() - w.suffix.size()));
        changes.skipped.push_back(Skipped{w.reason, nullptr, std::move(name), {}});
      }
    }
  }
}

void addSkipReasons(const Document &document, const std::function<std::string(size_t object)> &why, Changes &changes) {
  const std::vector<HostObject *> &objects = document.objectsInOrderAdded();
  std::unordered_map<const HostObject *, size_t> byObject;
  std::unordered_map<std::string_view, size_t> byName;  // the first object of a name
  for (size_t k = objects.size(); k-- > 0;) {
    byObject[objects[k]] = k;
    byName[objects[k]->name] = k;
  }
  for (Skipped &skipped : changes.skipped) {
    if (skipped.reason != SkipReason::pointsNotAccessible)
      continue;
    if (skipped.object != nullptr) {
      if (auto it = byObject.find(skipped.object); it != byObject.end())
        skipped.why = why(it->second);
    } else if (auto it = byName.find(skipped.name); it != byName.end()) {
      skipped.why = why(it->second);
    }
  }
}

void addValuesNotFinite(const Scene &before, const Document &after, Changes &changes) {
  size_t index = 0;
  for (const HostObject *o = after.firstObject(); o != nullptr && index < before.objects.size();
       o = Document::nextInTree(o), ++index) {
    if (o->updateMessages == 0)
      continue;
    const SceneObject &was = before.objects[index];
    const std::pair<const char *, const HostVector *> values[] = {
        {"position", &was.position}, {"rotation", &was.rotation}, {"scale", &was.scale}};
    for (const auto &[name, value] : values) {
      if (!finite(*value))
        changes.skipped.push_back(Skipped{SkipReason::valueNotFinite, o, {}, name});
    }
  }
}

std::vector<std::string> summaryLines(const Changes &changes) {
  std::vector<std::string> lines;
  char counts[160];
  std::snprintf(counts, sizeof counts, "%zu of %zu object%s visited, %zu value%s changed in %zu object%s",
                changes.visited, changes.objects, changes.objects == 1 ? "" : "s", changes.changedValues,
                changes.changedValues == 1 ? "" : "s", changes.changedObjects, changes.changedObjects == 1 ? "" : "s");
  lines.push_back(counts);
  std::string largest;
  for (const std::string &part :
       {largestText("position", changes.position, ""), largestText("rotation", changes.rotation, " deg"),
        largestText("scale", changes.scale, ""), largestText("points", changes.points, "")}) {
    if (!part.empty())
      largest += (largest.empty() ? "" : ", ") + part;
  }
  if (!largest.empty())
    lines.push_back("largest change: " + largest);
  addSkippedLine(lines, changes, SkipReason::notPointObject, "size not rounded, not point objects");
  addSkippedLine(lines, changes, SkipReason::pointsNotAccessible, "size not rounded, points not accessible");
  addSkippedLine(lines, changes, SkipReason::wouldNotStayFinite, "size not rounded, would not stay finite");
  addSkippedLine(lines, changes, SkipReason::valueNotFinite, "left as they were, values not finite");
  addToZeroLine(lines, changes.scaleToZero, "scale", "a smaller scale step or the mode highest keeps them");
  addToZeroLine(lines, changes.sizeToZero, "size", "a smaller size step or the mode highest keeps them");
  for (const std::string &note : changes.notes)
    lines.push_back(note);
  return lines;
}

void printSummary(std::FILE *out, const Changes &changes) {
  for (const std::string &line : summaryLines(changes))
    printLine(out, "hostemu: " + line);
}

std::vector<TableRow> tableRows(const Scene &before, const Document &after, bool changedObjectsOnly,
                                size_t maxObjects) {
  std::vector<TableRow> rows;
  size_t index = 0;
  size_t shown = 0;
  for (const HostObject *o = after.firstObject(); o != nullptr && index < before.objects.size() && shown < maxObjects;
       o = Document::nextInTree(o), ++index) {
    const SceneObject &was = before.objects[index];
    const bool pointsMoved = pointsMovedFrom(was, o);
    const bool changed = !sameVector(was.position, o->position) || !sameVector(was.rotation, o->rotation) ||
                         !sameVector(was.scale, o->scale) || pointsMoved;
    if (changedObjectsOnly && !changed)
      continue;
    ++shown;
    addObjectRows(rows, was, o, index, pointsMoved);
  }
  return rows;
}

void printTable(std::FILE *out, const Scene &before, const Document &after) {
  std::fprintf(out, "%-32s %-10s %-36s %s\n", "object", "value", "before", "after");
  // Row by row, each object's path made from its parent's: the table of a
  // million objects, or of a chain a million deep, is never held whole.
  PathWalk paths;
  std::vector<TableRow> rows;
  size_t index = 0;
  for (const HostObject *o = after.firstObject(); o != nullptr && index < before.objects.size();
       o = Document::nextInTree(o), ++index) {
    // A reader that went away (| head) has all it wanted.
    if (std::ferror(out))
      return;
    const SceneObject &was = before.objects[index];
    rows.clear();
    addObjectRows(rows, was, o, index, pointsMovedFrom(was, o));
    const std::string path = terminalText(paths.next(o));
    for (const TableRow &row : rows) {
      std::fprintf(out, "%-32s %-10s %-36s %s\n", row.firstOfObject ? path.c_str() : "", row.label, row.before.c_str(),
                   row.changed ? row.after.c_str() : "=");
    }
  }
}

}  // namespace hostemu::cli
