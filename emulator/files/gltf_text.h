// Where things stand in a glTF file's JSON text, so that writing changes
// only the values that changed.
//
// Re-serialising the parsed JSON would not do: the library writes numbers in
// its own form (1.10 becomes 1.1, 1e2 becomes 100.0) and spaces things its
// own way. Instead the text is read once more through the JSON library's SAX
// interface with a cursor on the input, which records the byte range of each
// value that can change: the members of every node, accessor, buffer and
// image, and the elements of their number arrays. Writing then copies the
// original text and splices new text in at those ranges (GltfTextEdits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu {

struct TextRange {
  size_t from = 0;
  size_t to = 0;  // one past the last byte
};

// A member of an object: key "key" at keyFrom, value at value.
struct MemberText {
  std::string key;
  size_t keyFrom = 0;
  TextRange value;
  std::vector<TextRange> elements;  // when the value is an array
};

struct ObjectText {
  size_t open = 0;   // the '{'
  size_t close = 0;  // the '}'
  std::vector<MemberText> members;

  const MemberText *member(std::string_view key) const;
};

// The recorded objects of the top-level arrays, by index.
struct GltfTextMap {
  std::vector<ObjectText> nodes, accessors, buffers, images;
};

// Empty when the text is not JSON (the caller has parsed it already and
// reports that itself).
std::optional<GltfTextMap> mapGltfText(std::string_view text);

// Replacements of ranges of the original text, in any order; ranges must
// not overlap, except that any number of insertions (empty ranges) may
// stand at one place, in the order given.
class GltfTextEdits {
 public:
  void replace(TextRange range, std::string text);
  void insert(size_t at, std::string text) { replace(TextRange{at, at}, std::move(text)); }
  bool empty() const { return edits_.empty(); }
  // The text with every edit made, handed over in pieces.
  template <typename Write>
  bool apply(std::string_view original, const Write &write) const;
  size_t sizeAfter(size_t originalSize) const;

 private:
  struct Edit {
    TextRange range;
    std::string text;
    size_t order;
  };
  std::vector<Edit> sorted() const;
  std::vector<Edit> edits_;
};

template <typename Write>
bool GltfTextEdits::apply(std::string_view original, const Write &write) const {
  size_t at = 0;
  for (const Edit &edit : sorted()) {
    if (edit.range.from > at && !write(original.substr(at, edit.range.from - at)))
      return false;
    if (!edit.text.empty() && !write(std::string_view(edit.text)))
      return false;
    at = std::max(at, edit.range.to);
  }
  return at >= original.size() || write(original.substr(at));
}

// Number text for a JSON file: the shortest that reads back to the same
// double (or float). False for NaN and the infinities, which JSON cannot hold.
bool appendJsonNumber(std::string &out, double value);
bool appendJsonNumber(std::string &out, float value);

}  // namespace hostemu
