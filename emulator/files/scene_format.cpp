// Scene files are written by hand rather than through a JSON document: a
// scene of millions of points is formatted straight from the flat scene, one
// object or point a line, so that a diff of two scenes reads well. The text
// is handed to the file a stretch at a time, so a large scene is never held
// whole as text.
#include "files/scene_file.h"

#include "files/file_replace.h"
#include "files/json_numbers.h"
#include "files/json_strings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <system_error>

namespace hostemu {
namespace {

// Deep hierarchies would otherwise grow the file with the square of the depth.
constexpr size_t kMaxIndentLevels = 32;

void appendIndent(std::string &out, size_t levels) {
  out.append(2 * std::min(levels, kMaxIndentLevels), ' ');
}

// The text being made, handed to write whenever a stretch of it is ready.
// Each stretch is written on a thread of its own while the next one is
// formatted, so that the system's copying of a large scene into the file
// overlaps the formatting of its numbers. Stretches are written one at a
// time and in order, and none after a write has failed.
class SceneText {
 public:
  explicit SceneText(const ContentWriter &write) : write_(write) { out_.reserve(2 * kStretch); }
  std::string &out() { return out_; }
  // Between two objects or points: hands the text over once there is enough.
  void mayHandOver() {
    if (out_.size() >= kStretch)
      handOver();
  }
  void finish() {
    awaitWriting();
    if (!failed_ && !out_.empty())
      failed_ = !write_(out_);
    out_.clear();
  }

 private:
  static constexpr size_t kStretch = 1 << 20;
  void awaitWriting() {
    if (writing_.valid() && !writing_.get())
      failed_ = true;
  }
  void handOver() {
    awaitWriting();
    if (failed_) {
      out_.clear();
      return;
    }
    written_.swap(out_);
    out_.clear();
    out_.reserve(2 * kStretch);
    try {
      writing_ = std::async(std::launch::async, [this] { return write_(written_); });
    } catch (const std::system_error &) {
      failed_ = !write_(written_);  // no thread to be had: written here
    }
  }
  const ContentWriter &write_;
  std::string out_;
  std::string written_;  // the stretch being written
  bool failed_ = false;
  // Last, so that it is destroyed first: its destructor waits for the write
  // that uses written_.
  std::future<bool> writing_;
};

// Vectors are put together in a small buffer and appended at once: a
// scene of millions of points is mostly made of them.
constexpr size_t kVectorText = 3 * kNumberTextRoom + 8;

char *writeVector(char *out, const SceneVector &v) {
  *out++ = '[';
  out = writeNumberText(out, v.x);
  *out++ = ',';
  *out++ = ' ';
  out = writeNumberText(out, v.y);
  *out++ = ',';
  *out++ = ' ';
  out = writeNumberText(out, v.z);
  *out++ = ']';
  return out;
}

void appendVector(std::string &out, const SceneVector &v) {
  char text[kVectorText];
  out.append(text, writeVector(text, v));
}

bool sameBits(const SceneVector &a, const SceneVector &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void appendPoints(SceneText &text, const SceneObject &object, size_t levels) {
  const size_t indent = 2 * std::min(levels + 1, kMaxIndentLevels);
  char line[2 + 2 * kMaxIndentLevels + kVectorText];
  text.out() += '[';
  for (size_t i = 0; i < object.points.size(); ++i) {
    char *next = line;
    if (i > 0)
      *next++ = ',';
    *next++ = '\n';
    next = std::fill_n(next, indent, ' ');
    text.out().append(line, writeVector(next, object.points[i]));
    text.mayHandOver();
  }
  if (!object.points.empty()) {
    text.out() += '\n';
    appendIndent(text.out(), levels);
  }
  text.out() += ']';
}

bool hasChildren(const Scene &scene, size_t index) {
  return index + 1 < scene.objects.size() && scene.objects[index + 1].parent == index;
}

// Whether a field the input did not give must be written all the same.
bool differsFromDefault(const Scene &scene, size_t index, SceneField field) {
  const SceneObject &object = scene.objects[index];
  switch (field) {
    case SceneField::name:
      return !object.name.empty();
    case SceneField::type:
      return object.type != SceneObjectType::null;
    case SceneField::selected:
      return object.selected;
    case SceneField::position:
      return !sameBits(object.position, SceneVector{0.0, 0.0, 0.0});
    case SceneField::rotation:
      return !sameBits(object.rotation, SceneVector{0.0, 0.0, 0.0});
    case SceneField::scale:
      return !sameBits(object.scale, SceneVector{1.0, 1.0, 1.0});
    case SceneField::bboxCenter:
      return object.bboxCenter.has_value();
    case SceneField::pointsLocked:
      return object.pointsLocked;
    case SceneField::points:
      return !object.points.empty();
    case SceneField::children:
      return hasChildren(scene, index);
  }
  return false;
}

// Walks an object's fields: first those the input gave, in its order, with
// the unknown ones where they stood; then the others that need writing.
struct FieldCursor {
  uint8_t known = 0;
  size_t extra = 0;
  int canonical = 0;

  enum class Kind { field, extra, end };
  struct Item {
    Kind kind;
    SceneField field;
    const SceneExtra *extra;
  };

  Item next(const Scene &scene, size_t index) {
    const SceneObject &object = scene.objects[index];
    if (extra < object.extras.size() && object.extras[extra].afterFields <= known) {
      return {Kind::extra, SceneField::name, &object.extras[extra++]};
    }
    if (known < object.fieldCount)
      return {Kind::field, object.fieldOrder[known++], nullptr};
    if (extra < object.extras.size())
      return {Kind::extra, SceneField::name, &object.extras[extra++]};
    while (canonical < kSceneFieldCount) {
      auto field = static_cast<SceneField>(canonical++);
      if (!object.hasField(field) && differsFromDefault(scene, index, field))
        return {Kind::field, field, nullptr};
    }
    return {Kind::end, SceneField::name, nullptr};
  }
};

void appendField(SceneText &text, const SceneObject &object, SceneField field, size_t levels) {
  if (field == SceneField::points) {
    appendPoints(text, object, levels);
    return;
  }
  std::string &out = text.out();
  switch (field) {
    case SceneField::name:
      appendEscapedJsonString(out, object.name);
      break;
    case SceneField::type:
      out += object.type == SceneObjectType::polygon ? "\"polygon\"" : "\"null\"";
      break;
    case SceneField::selected:
      out += object.selected ? "true" : "false";
      break;
    case SceneField::pointsLocked:
      out += object.pointsLocked ? "true" : "false";
      break;
    case SceneField::position:
      appendVector(out, object.position);
      break;
    case SceneField::rotation:
      appendVector(out, object.rotation);
      break;
    case SceneField::scale:
      appendVector(out, object.scale);
      break;
    case SceneField::bboxCenter:
      if (object.bboxCenter) {
        appendVector(out, *object.bboxCenter);
      } else {
        out += "null";
      }
      break;
    case SceneField::points:
      break;  // above
    case SceneField::children:
      break;  // written by the caller, which walks the tree
  }
}

// "\"position\": " and the like: a known key needs no escapes, and a million
// objects have several each.
std::string_view keyOpening(SceneField field) {
  static const auto openings = [] {
    std::array<std::string, kSceneFieldCount> all;
    for (int i = 0; i < kSceneFieldCount; ++i)
      all[i] = std::string("\"") + sceneFieldKey(static_cast<SceneField>(i)) + "\": ";
    return all;
  }();
  return openings[static_cast<size_t>(field)];
}

struct OpenObject {
  size_t index;
  FieldCursor cursor;
  bool firstField = true;
  bool inChildren = false;
  bool firstChild = true;
};

// Writes the subtree of scene.objects[*next] and advances *next past it.
// open: the objects being written, empty; the caller's, so that a million
// objects are not a million allocations. Walks the tree without recursion,
// so that no depth of nesting exhausts the stack.
void appendSubtree(SceneText &text, const Scene &scene, size_t &next, size_t baseLevels,
                   std::vector<OpenObject> &open) {
  open.push_back(OpenObject{next++, {}});
  text.out() += '{';
  while (!open.empty()) {
    OpenObject &current = open.back();
    size_t levels = baseLevels + open.size() - 1;
    if (current.inChildren) {
      if (next < scene.objects.size() && scene.objects[next].parent == current.index) {
        text.out() += current.firstChild ? "\n" : ",\n";
        current.firstChild = false;
        appendIndent(text.out(), levels + 1);
        text.out() += '{';
        open.push_back(OpenObject{next++, {}});
        text.mayHandOver();
      } else {
        if (!current.firstChild) {
          text.out() += '\n';
          appendIndent(text.out(), levels);
        }
        text.out() += ']';
        current.inChildren = false;
      }
      continue;
    }
    FieldCursor::Item item = current.cursor.next(scene, current.index);
    if (item.kind == FieldCursor::Kind::end) {
      text.out() += '}';
      open.pop_back();
      continue;
    }
    if (!current.firstField)
      text.out() += ", ";
    current.firstField = false;
    if (item.kind == FieldCursor::Kind::extra) {
      appendEscapedJsonString(text.out(), item.extra->key);
      text.out() += ": ";
      text.out() += item.extra->value.dump();
      continue;
    }
    text.out() += keyOpening(item.field);
    if (item.field == SceneField::children) {
      text.out() += '[';
      current.inChildren = true;
    } else {
      appendField(text, scene.objects[current.index], item.field, levels);
    }
  }
}

void appendExtra(std::string &out, const SceneExtra &extra, bool &first) {
  out += first ? "\n  " : ",\n  ";
  first = false;
  appendEscapedJsonString(out, extra.key);
  out += ": ";
  out += extra.value.dump();
}

}  // namespace

void formatScene(const Scene &scene, const ContentWriter &write) {
  SceneText text(write);
  text.out() += '{';
  bool first = true;
  size_t extra = 0;
  for (; extra < scene.extras.size() && scene.extras[extra].afterFields == 0; ++extra) {
    appendExtra(text.out(), scene.extras[extra], first);
  }
  text.out() += first ? "\n  \"objects\": [" : ",\n  \"objects\": [";
  first = false;
  std::vector<OpenObject> open;
  for (size_t next = 0; next < scene.objects.size();) {
    text.out() += next == 0 ? "\n    " : ",\n    ";
    appendSubtree(text, scene, next, 2, open);
  }
  text.out() += scene.objects.empty() ? "]" : "\n  ]";
  for (; extra < scene.extras.size(); ++extra)
    appendExtra(text.out(), scene.extras[extra], first);
  text.out() += "\n}\n";
  text.finish();
}

std::string formatScene(const Scene &scene) {
  std::string out;
  formatScene(scene, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

std::string writeSceneFile(const std::filesystem::path &file, const Scene &scene) {
  return replaceFile(file, [&scene](const ContentWriter &write) { formatScene(scene, write); });
}

}  // namespace hostemu
