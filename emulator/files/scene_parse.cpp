// Scene files are read as a stream of JSON events straight into the flat
// scene: a scene of millions of objects or points never exists as a JSON
// document tree as well.
//
// Two JSON libraries give the events. RapidJSON reads first: it is two to
// three times faster than nlohmann's reader, which matters for scenes of
// hundreds of megabytes, and hands each number over as its text, which the
// standard library converts exactly. It stops at anything amiss: a text it refuses,
// a value the scene cannot take, a string that is not well-formed UTF-8. The
// text is then read again with nlohmann's reader, whose places and reasons
// are what the user is told. So a faulty file is described the same whichever
// library met the fault first, and a file nlohmann refuses is never read.
#include "files/scene_parse.h"

#include "files/json_errors.h"
#include "files/json_numbers.h"
#include "files/utf8.h"

#include <rapidjson/filereadstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace hostemu {
namespace {

using Json = nlohmann::json;

enum class Frame : uint8_t {
  root,        // before the top-level value
  top,         // the top-level object
  objectList,  // "objects" or "children"
  object,      // one scene object
  vector,      // position, rotation, scale, bbox_center, or one point
  pointList,   // "points"
  extra,       // inside an unknown field's value, kept as JSON
  done,        // after the top-level value
};

struct FrameState {
  explicit FrameState(Frame k) : kind(k) {}
  Frame kind;
  size_t index = 0;                 // objectList, pointList: elements begun so far
  size_t object = 0;                // object: index in Scene::objects
  size_t parent = kNoParent;        // objectList: the parent of its elements
  std::string key;                  // top, object: the key whose value is being read; empty between values
  std::optional<SceneField> field;  // object: the known field of key
  SceneVector *vector = nullptr;    // vector: where the components go
  bool point = false;               // vector: one of the points, appended when its first component comes
  int components = 0;               // vector: components read so far
};

// The scene from the events of either library; each returns false to stop
// the reading, with the fault in result.error.
class SceneReader {
 public:
  SceneReader(std::string_view source, SceneRead &result) : source_(source), result_(result) {
    frames_.push_back(FrameState(Frame::root));
  }

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool value) { return scalar(Json(value)); }
  // Integers stay integers in unknown fields, as the file had them.
  bool integer(int64_t value) {
    return top().kind == Frame::vector ? vectorComponent(static_cast<double>(value)) : scalar(Json(value));
  }
  bool unsignedInteger(uint64_t value) {
    return top().kind == Frame::vector ? vectorComponent(static_cast<double>(value)) : scalar(Json(value));
  }
  // A number with a fraction or an exponent, or an integer beyond 64 bits,
  // read from its text by the standard library's exact conversion.
  bool floatText(std::string_view text) {
    const std::optional<double> value = numberFromText(text);
    if (!value) {
      std::string what = "\"";
      what += text;
      what += "\" is not a number this program can read";
      return fail(SceneProblem::malformedJson, what);
    }
    return top().kind == Frame::vector ? vectorComponent(*value) : scalar(Json(*value));
  }
  bool string(std::string_view value);
  bool startObject();
  bool key(std::string_view key);
  bool endObject();
  bool startArray();
  bool endArray();
  // The text is not JSON: fault says where and why.
  bool malformed(const JsonFault &fault);
  bool failed() const { return result_.error.has_value(); }
  bool binaryData() { return fail(SceneProblem::wrongType, "binary data is not JSON"); }

 private:
  FrameState &top() { return frames_.back(); }
  SceneObject &currentObject() { return result_.scene.objects[top().object]; }
  std::string path() const;
  bool fail(SceneProblem problem, std::string_view what);
  bool failField(std::string_view expected);

  bool scalar(Json value);
  bool vectorComponent(double value);
  bool endValue();

  bool extraValue(Json value);
  bool beginExtra(Json container);
  bool endExtra();

  bool beginObject();
  bool wrongField(SceneField field);

  std::string_view source_;
  SceneRead &result_;
  std::vector<FrameState> frames_;
  std::vector<Json *> extraStack_;             // open containers of the unknown field being read
  SceneExtra *extra_ = nullptr;                // the unknown field being read
  std::string extraKey_;                       // the key inside it whose value comes next
  std::vector<HostVector> *points_ = nullptr;  // the points being read
};

std::string SceneReader::path() const {
  std::string out;
  for (const FrameState &frame : frames_) {
    switch (frame.kind) {
      case Frame::top:
        out += frame.key;
        break;
      case Frame::object:
        if (!frame.key.empty()) {
          out += '.';
          out += frame.key;
        }
        break;
      case Frame::objectList:
      case Frame::pointList:
        if (frame.index > 0)
          out += "[" + std::to_string(frame.index - 1) + "]";
        break;
      default:
        break;
    }
  }
  return out;
}

bool SceneReader::fail(SceneProblem problem, std::string_view what) {
  if (result_.error)
    return false;
  SceneError error;
  error.problem = problem;
  error.path = path();
  error.message = std::string(source_) + ": " + (error.path.empty() ? std::string("top level") : error.path) + ": " +
                  std::string(what);
  result_.error = std::move(error);
  return false;
}

bool SceneReader::failField(std::string_view expected) {
  const FrameState &frame = top();
  if (frame.field == SceneField::type)
    return fail(SceneProblem::wrongType, "\"type\" must be \"null\" or \"polygon\"");
  std::string what = "\"" + frame.key + "\" must be " + std::string(expected);
  SceneProblem problem = SceneProblem::wrongType;
  if (frame.field == SceneField::position || frame.field == SceneField::rotation || frame.field == SceneField::scale ||
      frame.field == SceneField::bboxCenter) {
    problem = SceneProblem::badVector;
  }
  return fail(problem, what);
}

// A value has been read completely in the innermost frame.
bool SceneReader::endValue() {
  FrameState &frame = top();
  if (frame.kind == Frame::object || frame.kind == Frame::top) {
    frame.key.clear();
    frame.field.reset();
  }
  return true;
}

bool SceneReader::extraValue(Json value) {
  if (extraStack_.empty()) {
    extra_->value = std::move(value);
    extra_ = nullptr;
    return endValue();
  }
  Json &container = *extraStack_.back();
  if (container.is_array()) {
    container.push_back(std::move(value));
  } else {
    container[std::move(extraKey_)] = std::move(value);
  }
  return true;
}

bool SceneReader::scalar(Json value) {
  FrameState &frame = top();
  switch (frame.kind) {
    case Frame::root:
      return fail(SceneProblem::wrongType, "a scene file must hold one JSON object with an \"objects\" array");
    case Frame::extra:
      return extraValue(std::move(value));
    case Frame::top:
      if (extra_ != nullptr)
        return extraValue(std::move(value));
      return fail(SceneProblem::wrongType, "\"objects\" must be an array of objects");
    case Frame::object:
      if (extra_ != nullptr)
        return extraValue(std::move(value));
      if ((frame.field == SceneField::selected || frame.field == SceneField::pointsLocked) && value.is_boolean()) {
        (frame.field == SceneField::selected ? currentObject().selected : currentObject().pointsLocked) =
            value.get<bool>();
        return endValue();
      }
      return wrongField(*frame.field);
    case Frame::objectList:
      ++frame.index;
      return fail(SceneProblem::wrongType, "an object must be a JSON object {...}");
    case Frame::pointList:
      ++frame.index;
      return fail(SceneProblem::badPoint, "a point must be three numbers [x, y, z]");
    case Frame::vector:
      if (frame.point)
        return fail(SceneProblem::badPoint, "a point must be three numbers [x, y, z]");
      frames_.pop_back();
      return failField("three numbers [x, y, z]");
    case Frame::done:
      break;
  }
  return fail(SceneProblem::malformedJson, "unexpected value");
}

// Reports a field that got a value of the wrong kind.
bool SceneReader::wrongField(SceneField field) {
  switch (field) {
    case SceneField::name:
      return failField("a string");
    case SceneField::selected:
    case SceneField::pointsLocked:
      return failField("true or false");
    case SceneField::points:
      return failField("an array of points [[x, y, z], ...]");
    case SceneField::children:
      return failField("an array of objects");
    case SceneField::type:
      return failField("");
    default:
      return failField("three numbers [x, y, z]");
  }
}

bool SceneReader::vectorComponent(double value) {
  FrameState &frame = top();
  if (frame.components == 3) {
    if (frame.point)
      return fail(SceneProblem::badPoint, "a point must be three numbers [x, y, z]");
    frames_.pop_back();
    return failField("three numbers [x, y, z]");
  }
  if (frame.point && frame.components == 0) {
    points_->push_back(HostVector{0.0, 0.0, 0.0});
    frame.vector = &points_->back();
  }
  double *component[3] = {&frame.vector->x, &frame.vector->y, &frame.vector->z};
  *component[frame.components] = value;
  ++frame.components;
  return true;
}

bool SceneReader::string(std::string_view value) {
  FrameState &frame = top();
  if (frame.kind == Frame::vector) {
    if (std::optional<double> special = specialNumberFromText(value))
      return vectorComponent(*special);
    return scalar(Json());
  }
  if (frame.kind == Frame::object && extra_ == nullptr) {
    if (frame.field == SceneField::name) {
      currentObject().name.assign(value);
      return endValue();
    }
    if (frame.field == SceneField::type) {
      if (value == "null" || value == "polygon") {
        currentObject().type = value == "null" ? SceneObjectType::null : SceneObjectType::polygon;
        return endValue();
      }
      std::string what = "unknown type \"";
      what += value;
      what += "\"; a type is \"null\" or \"polygon\"";
      return fail(SceneProblem::unknownType, what);
    }
  }
  return scalar(Json(std::string(value)));
}

bool SceneReader::beginExtra(Json container) {
  if (extraStack_.size() >= kMaxUnknownFieldDepth) {
    return fail(SceneProblem::tooDeep, "nested more than " + std::to_string(kMaxUnknownFieldDepth) +
                                           " levels deep; no scene field needs that, remove it");
  }
  if (extraStack_.empty()) {
    extra_->value = std::move(container);
    extraStack_.push_back(&extra_->value);
  } else {
    Json &parent = *extraStack_.back();
    Json *child = nullptr;
    if (parent.is_array()) {
      parent.push_back(std::move(container));
      child = &parent.back();
    } else {
      child = &(parent[std::move(extraKey_)] = std::move(container));
    }
    extraStack_.push_back(child);
  }
  if (top().kind != Frame::extra)
    frames_.push_back(FrameState(Frame::extra));
  return true;
}

bool SceneReader::endExtra() {
  extraStack_.pop_back();
  if (!extraStack_.empty())
    return true;
  frames_.pop_back();
  extra_ = nullptr;
  return endValue();
}

bool SceneReader::beginObject() {
  FrameState &list = top();
  ++list.index;
  const size_t parent = list.parent;
  Scene &scene = result_.scene;
  scene.objects.emplace_back();
  scene.objects.back().parent = parent;
  FrameState frame{Frame::object};
  frame.object = scene.objects.size() - 1;
  frames_.push_back(std::move(frame));
  return true;
}

bool SceneReader::startObject() {
  FrameState &frame = top();
  switch (frame.kind) {
    case Frame::root:
      frames_.push_back(FrameState(Frame::top));
      return true;
    case Frame::objectList:
      return beginObject();
    case Frame::extra:
      return beginExtra(Json::object());
    case Frame::top:
    case Frame::object:
      if (extra_ != nullptr)
        return beginExtra(Json::object());
      break;
    default:
      break;
  }
  return scalar(Json());
}

bool SceneReader::key(std::string_view key) {
  FrameState &frame = top();
  if (frame.kind == Frame::extra) {
    extraKey_.assign(key);
    return true;
  }
  SceneExtra *extras = nullptr;
  if (frame.kind == Frame::top) {
    if (key == "objects") {
      if (result_.scene.hasObjectsKey) {
        frame.key = key;
        return fail(SceneProblem::duplicateField, "\"objects\" is given twice");
      }
      result_.scene.hasObjectsKey = true;
      frame.key = key;
      return true;
    }
    for (SceneExtra &known : result_.scene.extras) {
      if (known.key == key) {
        frame.key = key;
        return fail(SceneProblem::duplicateField, "\"" + frame.key + "\" is given twice");
      }
    }
    result_.scene.extras.push_back(
        SceneExtra{std::string(key), Json(), result_.scene.hasObjectsKey ? uint8_t{1} : uint8_t{0}});
    extras = &result_.scene.extras.back();
  } else {
    SceneObject &object = currentObject();
    frame.field = sceneFieldOfKey(key);
    frame.key = key;
    if (frame.field) {
      if (object.hasField(*frame.field)) {
        return fail(SceneProblem::duplicateField, "\"" + frame.key + "\" is given twice; keep one");
      }
      object.addField(*frame.field);
      return true;
    }
    for (SceneExtra &known : object.extras) {
      if (known.key == frame.key) {
        return fail(SceneProblem::duplicateField, "\"" + frame.key + "\" is given twice; keep one");
      }
    }
    object.extras.push_back(SceneExtra{std::string(key), Json(), object.fieldCount});
    extras = &object.extras.back();
  }
  frame.key = key;
  extra_ = extras;
  if (result_.unknownFields++ == 0)
    result_.firstUnknownField = path();
  return true;
}

bool SceneReader::endObject() {
  FrameState &frame = top();
  if (frame.kind == Frame::extra)
    return endExtra();
  if (frame.kind == Frame::top) {
    frames_.pop_back();
    frames_.back().kind = Frame::done;
    return true;
  }
  // An object.
  const SceneObject &object = currentObject();
  if (object.type == SceneObjectType::null && !object.points.empty()) {
    return fail(SceneProblem::pointsOnNull, "an object of type \"null\" has no points; give it \"type\": \"polygon\"");
  }
  frames_.pop_back();
  return true;
}

bool SceneReader::startArray() {
  FrameState &frame = top();
  switch (frame.kind) {
    case Frame::extra:
      return beginExtra(Json::array());
    case Frame::top:
      if (extra_ != nullptr)
        return beginExtra(Json::array());
      {
        FrameState list{Frame::objectList};
        frames_.push_back(std::move(list));
      }
      return true;
    case Frame::object: {
      if (extra_ != nullptr)
        return beginExtra(Json::array());
      SceneObject &object = currentObject();
      FrameState next{Frame::vector};
      switch (*frame.field) {
        case SceneField::position:
          next.vector = &object.position;
          break;
        case SceneField::rotation:
          next.vector = &object.rotation;
          break;
        case SceneField::scale:
          next.vector = &object.scale;
          break;
        case SceneField::bboxCenter:
          object.bboxCenter.emplace();
          next.vector = &*object.bboxCenter;
          break;
        case SceneField::points:
          points_ = &object.points;
          next = FrameState(Frame::pointList);
          break;
        case SceneField::children:
          next = FrameState(Frame::objectList);
          next.parent = frame.object;
          break;
        default:
          return wrongField(*frame.field);
      }
      frames_.push_back(std::move(next));
      return true;
    }
    case Frame::pointList: {
      ++frame.index;
      frames_.emplace_back(Frame::vector).point = true;
      return true;
    }
    case Frame::objectList:
      ++frame.index;
      return fail(SceneProblem::wrongType, "an object must be a JSON object {...}");
    case Frame::vector:
      if (frame.point)
        return fail(SceneProblem::badPoint, "a point must be three numbers [x, y, z]");
      frames_.pop_back();
      return failField("three numbers [x, y, z]");
    default:
      break;
  }
  return scalar(Json());
}

bool SceneReader::endArray() {
  FrameState &frame = top();
  switch (frame.kind) {
    case Frame::extra:
      return endExtra();
    case Frame::vector: {
      bool isPoint = frame.point;
      if (frame.components != 3) {
        if (isPoint)
          return fail(SceneProblem::badPoint, "a point must be three numbers [x, y, z]");
        frames_.pop_back();
        return failField("three numbers [x, y, z]");
      }
      frames_.pop_back();
      return isPoint ? true : endValue();
    }
    case Frame::objectList:
      frames_.pop_back();
      return endValue();
    case Frame::pointList:
      frames_.pop_back();
      return endValue();
    default:
      break;
  }
  return fail(SceneProblem::malformedJson, "unexpected end of array");
}

bool SceneReader::malformed(const JsonFault &fault) {
  if (result_.error)
    return false;
  const std::string where = path();
  SceneError failure;
  failure.problem = SceneProblem::malformedJson;
  failure.path = where;
  failure.message = std::string(source_) + ": " + fault.place +
                    (where.empty() ? std::string() : " (in " + where + ")") + ": malformed JSON: " + fault.reason;
  result_.error = std::move(failure);
  return false;
}

// Memory for RapidJSON's own stack (the text of a string or number being
// read), failing as the rest of the program fails: with std::bad_alloc,
// which the caller reports, where the library's own would hand it null.
class StackMemory {
 public:
  static const bool kNeedFree = true;
  void *Malloc(size_t size) {
    if (size == 0)
      return nullptr;
    void *memory = std::malloc(size);
    if (memory == nullptr)
      throw std::bad_alloc();
    return memory;
  }
  void *Realloc(void *memory, size_t, size_t size) {
    if (size == 0) {
      std::free(memory);
      return nullptr;
    }
    void *moved = std::realloc(memory, size);
    if (moved == nullptr)
      throw std::bad_alloc();
    return moved;
  }
  static void Free(void *memory) { std::free(memory); }
};

// RapidJSON's events, for the first reading. Numbers come as their text
// (told apart as nlohmann tells them: an integer that fits 64 bits is an
// integer), strings are checked to be UTF-8 as nlohmann checks them.
class QuickEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, QuickEvents> {
 public:
  explicit QuickEvents(SceneReader &reader) : reader_(reader) {}

  bool Null() { return reader_.null(); }
  bool Bool(bool value) { return reader_.boolean(value); }
  bool RawNumber(const char *text, rapidjson::SizeType length, bool) {
    const char *end = text + length;
    if (std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
      if (*text == '-') {
        int64_t value = 0;
        const auto [stop, error] = std::from_chars(text, end, value);
        if (error == std::errc() && stop == end)
          return reader_.integer(value);
      } else {
        uint64_t value = 0;
        const auto [stop, error] = std::from_chars(text, end, value);
        if (error == std::errc() && stop == end)
          return reader_.unsignedInteger(value);
      }
    }
    return reader_.floatText(std::string_view(text, length));
  }
  bool String(const char *text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    return isUtf8(value) && reader_.string(value);
  }
  bool Key(const char *text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    return isUtf8(key) && reader_.key(key);
  }
  bool StartObject() { return reader_.startObject(); }
  bool EndObject(rapidjson::SizeType) { return reader_.endObject(); }
  bool StartArray() { return reader_.startArray(); }
  bool EndArray(rapidjson::SizeType) { return reader_.endArray(); }
  // Numbers come only as text (RawNumber): the other kinds are not asked for.
  bool Default() { return false; }

 private:
  SceneReader &reader_;
};

// nlohmann's events (its SAX interface), for the second reading.
class CarefulEvents {
 public:
  CarefulEvents(std::string_view text, SceneReader &reader) : text_(text), reader_(reader) {}

  bool null() { return reader_.null(); }
  bool boolean(bool value) { return reader_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return reader_.integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return reader_.unsignedInteger(value); }
  // The library's own conversion may differ between C runtimes; the text is
  // what counts.
  bool number_float(Json::number_float_t, const std::string &text) { return reader_.floatText(text); }
  bool string(std::string &value) { return reader_.string(value); }
  bool binary(Json::binary_t &) { return reader_.binaryData(); }
  bool start_object(std::size_t) { return reader_.startObject(); }
  bool key(std::string &key) { return reader_.key(key); }
  bool end_object() { return reader_.endObject(); }
  bool start_array(std::size_t) { return reader_.startArray(); }
  bool end_array() { return reader_.endArray(); }
  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &error) {
    return reader_.malformed(describeJsonFault(error, text_, position));
  }

 private:
  std::string_view text_;
  SceneReader &reader_;
};

// The first reading: true when it read the whole scene.
template <typename Stream>
bool readQuickly(Stream &stream, std::string_view source, SceneRead &result) {
  SceneReader reader(source, result);
  QuickEvents events(reader);
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, StackMemory> parser;
  // Iterative: no depth of nesting can exhaust the stack.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  return !parser.Parse<kFlags>(stream, events).IsError() && !reader.failed();
}

}  // namespace

std::optional<SceneRead> readSceneQuickly(std::FILE *file, std::string_view source) {
  std::vector<char> buffer(size_t{1} << 16);
  rapidjson::FileReadStream stream(file, buffer.data(), buffer.size());
  std::optional<SceneRead> result(std::in_place);
  if (!readQuickly(stream, source, *result))
    result.reset();
  return result;
}

SceneRead parseSceneCarefully(std::string_view text, std::string_view source) {
  SceneRead result;
  SceneReader reader(source, result);
  CarefulEvents events(text, reader);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &events);
  if (!ok && !result.error)
    result.error = SceneError{SceneProblem::malformedJson, {}, std::string(source) + ": malformed JSON"};
  return result;
}

SceneRead parseScene(std::string_view text, std::string_view source) {
  if (text.size() <= kLargestQuickText) {
    SceneRead result;
    rapidjson::MemoryStream stream(text.data(), text.size());
    if (readQuickly(stream, source, result))
      return result;
  }
  return parseSceneCarefully(text, source);
}

}  // namespace hostemu
