#include "files/gltf_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <set>

namespace hostemu {
namespace {

// An input iterator over the text that tells the SAX handler how far the
// parser has read. The parser reads one character past a number to see
// where it ends (and keeps it for the next token); every other value ends
// exactly where the parser stands when it reports the value.
struct CursorIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char *;
  using reference = const char &;

  const char *at = nullptr;
  const char **cursor = nullptr;

  reference operator*() const { return *at; }
  CursorIterator &operator++() {
    *cursor = ++at;
    return *this;
  }
  CursorIterator operator++(int) {
    CursorIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CursorIterator &other) const { return at == other.at; }
  bool operator!=(const CursorIterator &other) const { return at != other.at; }
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

enum class Collection { none, nodes, accessors, buffers, images };

class Locator {
 public:
  using json = nlohmann::json;

  Locator(std::string_view text, const char **cursor) : text_(text), cursor_(cursor) {}

  GltfTextMap map;
  bool lost = false;  // a recorded range did not hold what it should

  bool null() { return value(0); }
  bool boolean(bool) { return value(0); }
  bool number_integer(json::number_integer_t) { return value(1); }
  bool number_unsigned(json::number_unsigned_t) { return value(1); }
  bool number_float(json::number_float_t, const json::string_t &) { return value(1); }
  bool string(json::string_t &) { return value(0); }
  bool binary(json::binary_t &) { return value(0); }

  bool start_object(size_t) { return open(false); }
  bool end_object() { return close(); }
  bool start_array(size_t) { return open(true); }
  bool end_array() { return close(); }

  bool key(json::string_t &key) {
    Frame &frame = frames_.back();
    frame.key = key;
    if (frame.object != nullptr) {
      MemberText member;
      member.key = key;
      member.keyFrom = skipSeparators(frame.lastEnd);
      frame.object->members.push_back(std::move(member));
    }
    frame.lastEnd = here();  // the value starts after the ':' that follows
    return true;
  }

  bool parse_error(size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

 private:
  struct Frame {
    bool array = false;
    size_t start = 0;                          // the opening bracket
    size_t lastEnd = 0;                        // after the opening bracket or the last value
    std::string key;                           // of the member being read, in an object
    Collection collection = Collection::none;  // an array of these
    ObjectText *object = nullptr;              // a recorded object
    MemberText *member = nullptr;              // an array that is a recorded member
    size_t count = 0;                          // elements so far, in an array
  };

  size_t here() const { return static_cast<size_t>(*cursor_ - text_.data()); }

  size_t skipSeparators(size_t at) const {
    while (at < text_.size() && (isSpace(text_[at]) || text_[at] == ',' || text_[at] == ':'))
      ++at;
    return at;
  }

  // A value ended at end (one past its last byte).
  void ended(size_t from, size_t end) {
    if (frames_.empty())
      return;
    Frame &frame = frames_.back();
    if (frame.object != nullptr && !frame.object->members.empty())
      frame.object->members.back().value = TextRange{from, end};
    if (frame.member != nullptr)
      frame.member->elements.push_back(TextRange{from, end});
    frame.lastEnd = end;
    if (frame.array)
      ++frame.count;
  }

  size_t valueStart() const { return frames_.empty() ? 0 : skipSeparators(frames_.back().lastEnd); }

  bool value(int lookahead) {
    const size_t end = here() - static_cast<size_t>(lookahead);
    if (lookahead != 0 &&
        (end == 0 || !isNumberChar(text_[end - 1]) || (end < text_.size() && isNumberChar(text_[end]))))
      lost = true;
    ended(valueStart(), end);
    return true;
  }

  bool open(bool array) {
    const size_t at = here() - 1;
    if (text_[at] != (array ? '[' : '{'))
      lost = true;
    Frame frame;
    frame.array = array;
    frame.start = at;
    frame.lastEnd = at + 1;
    const size_t depth = frames_.size();
    if (depth >= 1) {
      Frame &parent = frames_.back();
      if (depth == 1 && !seenTopKeys_.insert(parent.key).second)
        lost = true;  // a key given twice: which one counts is not for this map to guess
      if (array && depth == 1) {
        frame.collection = parent.key == "nodes"       ? Collection::nodes
                           : parent.key == "accessors" ? Collection::accessors
                           : parent.key == "buffers"   ? Collection::buffers
                           : parent.key == "images"    ? Collection::images
                                                       : Collection::none;
      }
      if (parent.collection != Collection::none) {
        std::vector<ObjectText> &list = parent.collection == Collection::nodes       ? map.nodes
                                        : parent.collection == Collection::accessors ? map.accessors
                                        : parent.collection == Collection::buffers   ? map.buffers
                                                                                     : map.images;
        // Indices stay aligned with the array even where an element is not
        // an object (the file is refused for that elsewhere).
        list.resize(parent.count + 1);
        if (!array) {
          frame.object = &list[parent.count];
          frame.object->open = at;
        }
      }
      if (array && parent.object != nullptr && !parent.object->members.empty())
        frame.member = &parent.object->members.back();
    }
    frames_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    const size_t end = here();
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.object != nullptr)
      frame.object->close = end - 1;
    ended(frame.start, end);
    return true;
  }

  std::string_view text_;
  const char **cursor_;
  std::vector<Frame> frames_;
  std::set<std::string> seenTopKeys_;
};

}  // namespace

const MemberText *ObjectText::member(std::string_view key) const {
  for (const MemberText &m : members) {
    if (m.key == key)
      return &m;
  }
  return nullptr;
}

std::optional<GltfTextMap> mapGltfText(std::string_view text) {
  const char *cursor = text.data();
  Locator locator(text, &cursor);
  CursorIterator first{text.data(), &cursor};
  CursorIterator last{text.data() + text.size(), &cursor};
  // Recorded objects are kept by address while their arrays grow: a list
  // grows only when its array gets an element, never while an element of
  // it is open, since the arrays are not nested in one another.
  const bool parsed = nlohmann::json::sax_parse(first, last, &locator, nlohmann::json::input_format_t::json, true);
  if (!parsed || locator.lost)
    return std::nullopt;
  return std::move(locator.map);
}

void GltfTextEdits::replace(TextRange range, std::string text) {
  edits_.push_back(Edit{range, std::move(text), edits_.size()});
}

std::vector<GltfTextEdits::Edit> GltfTextEdits::sorted() const {
  std::vector<Edit> edits = edits_;
  std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
    if (a.range.from != b.range.from)
      return a.range.from < b.range.from;
    return a.order < b.order;
  });
  return edits;
}

size_t GltfTextEdits::sizeAfter(size_t originalSize) const {
  size_t size = originalSize;
  for (const Edit &edit : edits_)
    size = size - (edit.range.to - edit.range.from) + edit.text.size();
  return size;
}

namespace {

template <class Number>
bool appendShortest(std::string &out, Number value) {
  if (!std::isfinite(value))
    return false;
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  out.append(text, end);
  return error == std::errc();
}

}  // namespace

bool appendJsonNumber(std::string &out, double value) {
  return appendShortest(out, value);
}

bool appendJsonNumber(std::string &out, float value) {
  return appendShortest(out, value);
}

}  // namespace hostemu
