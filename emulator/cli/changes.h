// What a run did to the scene, found by comparing the scene as read with the
// document at the end: the short summary printed on stderr and the
// before/after table of `hostemu round --table`.
#pragma once

#include "core/host_console.h"
#include "files/scene.h"
#include "services/document.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hostemu::cli {

struct LargestChange {
  double amount = 0.0;  // absolute; degrees for rotations
  const HostObject *object = nullptr;
};

// Why an object, or one of its values, was left as it was.
enum class SkipReason {
  notPointObject,       // size: no points to size
  pointsNotAccessible,  // size: the host does not hand the points out
  wouldNotStayFinite,   // size: moving the points would make finite coordinates infinite or NaN
  valueNotFinite,       // position, rotation or scale holds NaN or an infinity
};

struct Skipped {
  SkipReason reason;
  const HostObject *object = nullptr;
  std::string name;  // when the object is only known by the name in a console line
  std::string why;   // what the scene file says of it ("mesh shared by 2 nodes"), or which value; may be empty
};

struct Changes {
  size_t objects = 0;
  size_t visited = 0;  // objects the module told the host it had changed
  size_t changedObjects = 0;
  size_t changedValues = 0;  // components of position, rotation, scale and points whose bits differ
  LargestChange position, rotation, scale, points;
  std::vector<Skipped> skipped;
  std::vector<std::string> notes;  // lines the scene file adds ("transform kept as in the file, ...")
  // Objects that a rounding flattened for good: a scale, or an extent of
  // their points, that was not 0 on some axis and is 0 now.
  std::vector<const HostObject *> scaleToZero, sizeToZero;
};

// The points of objects whose points the scene does not hold (a glTF file
// keeps them in its buffers): how many object k has, and count of them from
// the from-th on, copied into out.
struct PointsBefore {
  std::function<size_t(size_t object)> count;
  std::function<void(size_t object, size_t from, size_t count, HostVector *out)> read;
};

// Comparisons of points the scene keeps elsewhere, left for later: they
// read the points through pointers taken when they were left, and the
// scene's own points not at all, so they may run while the scene is written.
struct PointComparisons {
  struct Left {
    const HostObject *object = nullptr;
    size_t index = 0;  // in the scene's objects
    const HostVector *after = nullptr;
    size_t count = 0;
    bool valuesChanged = false;  // the object's position, rotation or scale changed
  };
  PointsBefore points;
  std::vector<Left> left;
};

// The document must have the scene's tree (made from it, values changed
// only). With later, points kept elsewhere are left there to compare.
Changes compareScene(const Scene &before, const Document &after, const PointsBefore *points = nullptr,
                     PointComparisons *later = nullptr);
// Adds the comparisons left for later to changes, on another thread while
// meanwhile runs here, or after it where no thread can be had. The points
// must stay where they were and as they are until it returns.
void compareBeside(const PointComparisons &later, Changes &changes, const std::function<void()> &meanwhile);

// Visited objects whose size could not be rounded: not point objects, or
// points the host does not hand out.
void addObjectsNotSized(const Document &document, Changes &changes);
// Visited point objects whose points the module took and left as they were,
// without an undo record: moving them would have made finite coordinates
// infinite or NaN. The module writes no warning for these.
void addObjectsKeptFinite(const Document &document, Changes &changes);
// The first two reasons from the module's console warnings, for runs whose settings are
// not known here.
void addWarnedObjects(const std::vector<ConsoleLine> &lines, Changes &changes);
// Why objects' points are not accessible, by object in the order added
// (empty where nothing is said), for the objects listed as skipped.
void addSkipReasons(const Document &document, const std::function<std::string(size_t object)> &why, Changes &changes);
// Visited objects whose position, rotation or scale holds a value that is
// not finite, which rounding leaves as it is.
void addValuesNotFinite(const Scene &before, const Document &after, Changes &changes);

// An object's path for people: its last levels when it lies deep ("…/B/C"),
// a long name cut short.
std::string shownPath(const HostObject *object);

// The summary as lines for people: objects visited and values changed, the
// largest change of each kind, the objects whose size was not rounded.
std::vector<std::string> summaryLines(const Changes &changes);
// The same lines on out, each after "hostemu: ".
void printSummary(std::FILE *out, const Changes &changes);

// One line of the before/after table: a value of an object, as text.
struct TableRow {
  const HostObject *object = nullptr;
  size_t index = 0;        // the object's place in tree order
  const char *label = "";  // position, rotation, scale, size
  std::string before;
  std::string after;
  bool changed = false;
  bool firstOfObject = false;
};

// The table's rows for the first maxObjects objects, or for the first
// maxObjects of those that changed.
std::vector<TableRow> tableRows(const Scene &before, const Document &after, bool changedObjectsOnly, size_t maxObjects);
void printTable(std::FILE *out, const Scene &before, const Document &after);

}  // namespace hostemu::cli
