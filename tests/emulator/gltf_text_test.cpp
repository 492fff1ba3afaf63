// Where values stand in a glTF file's text, so that a write changes only
// them: odd number texts, spaces, escapes and nesting located exactly, and
// edits spliced in with everything else kept byte for byte.
#include "files/gltf_text.h"
#include "files/gltf_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hostemu::GltfTextEdits;

// Cuts the half-open range [from, to) out of the text.
std::string Slice(std::string_view text, hostemu::TextRange range) {
  return std::string(text.substr(range.from, range.to - range.from));
}

// Joins the pieces that apply hands to the callback, then checks that sizeAfter predicted the
// joined length, so every edit set applied here tests sizeAfter as well.
std::string Apply(std::string_view text, const GltfTextEdits &edits) {
  std::string out;
  edits.apply(text, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  EXPECT_EQ(out.size(), edits.sizeAfter(text.size()));
  return out;
}

// Holds traps for the mapper: a key with an escaped quote that must not end it, an extras object
// with its own translation, a name holding quotes and brackets, spaces around colons and commas,
// numbers such as 1.10, 1e2, -0.0 and 2.50000 kept as written, a scale array broken over a line,
// and an empty node.
const std::string kText = R"({ "asset": {"version": "2.0"},
  "skip\"nodes": [ {"translation": [9]} ],
  "nodes" : [
    { "name": "a \"quoted\" [name]", "extras": { "translation": [7, 7, 7], "deep": [[1], {"x": 2}] },
      "translation" :[ 1.10 ,1e2,-0.0 ], "rotation": [0,0,0,1] },
    {},
    { "scale":[1E0,
               2.50000, 3] }
  ],
  "accessors": [ {"min": [-1.6, -0.4, 0.0], "max": [1.6,0.4,1.1], "count": 3} ],
  "buffers": [ {"uri": "a b.bin", "byteLength": 36} ]
})";

TEST(GltfText, ValuesAreFoundWhereTheyStand) {
  auto map = hostemu::mapGltfText(kText);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->nodes.size(), 3u);
  const hostemu::ObjectText &first = map->nodes[0];
  // The four members are name, extras, translation and rotation; the translation nested in extras
  // is not one of them, and member() returns the node's own.
  ASSERT_EQ(first.members.size(), 4u);
  const hostemu::MemberText *translation = first.member("translation");
  ASSERT_NE(translation, nullptr);
  // The value range runs from bracket to bracket with the inner spaces, while each element range
  // holds only the number's text.
  EXPECT_EQ(Slice(kText, translation->value), "[ 1.10 ,1e2,-0.0 ]");
  ASSERT_EQ(translation->elements.size(), 3u);
  EXPECT_EQ(Slice(kText, translation->elements[0]), "1.10");
  EXPECT_EQ(Slice(kText, translation->elements[1]), "1e2");
  EXPECT_EQ(Slice(kText, translation->elements[2]), "-0.0");
  EXPECT_EQ(Slice(kText, first.member("name")->value), R"("a \"quoted\" [name]")");
  EXPECT_EQ(Slice(kText, first.member("extras")->value).substr(0, 16), "{ \"translation\":");
  // keyFrom is the offset of the key's opening quote, and open and close are the offsets of the
  // braces themselves.
  EXPECT_EQ(kText.substr(first.members[0].keyFrom, 6), "\"name\"");
  EXPECT_EQ(kText[first.open], '{');
  EXPECT_EQ(kText[first.close], '}');
  EXPECT_TRUE(map->nodes[1].members.empty());
  const hostemu::MemberText *scale = map->nodes[2].member("scale");
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(Slice(kText, scale->elements[0]), "1E0");
  EXPECT_EQ(Slice(kText, scale->elements[1]), "2.50000");
  ASSERT_EQ(map->accessors.size(), 1u);
  EXPECT_EQ(Slice(kText, map->accessors[0].member("max")->elements[2]), "1.1");
  EXPECT_EQ(Slice(kText, map->buffers[0].member("uri")->value), "\"a b.bin\"");
  // A trailing comma and a repeated nodes key each make mapping fail.
  EXPECT_FALSE(hostemu::mapGltfText("{\"nodes\": [ {\"a\": 1,} ]}"));
  EXPECT_FALSE(hostemu::mapGltfText(R"({"nodes": [{}], "nodes": [{"a": 1}]})"));
}

TEST(GltfText, EditsChangeOnlyTheirRanges) {
  auto map = hostemu::mapGltfText(kText);
  ASSERT_TRUE(map);
  GltfTextEdits edits;
  const hostemu::MemberText *translation = map->nodes[0].member("translation");
  // "1.10" is four characters replaced by one, which is why the expected text resumes at number +
  // 4.
  edits.replace(translation->elements[0], "1");
  // Both insertions go just inside node 1's opening brace, and in the order given the scale member
  // comes before the comma.
  edits.insert(map->nodes[1].open + 1, "\"scale\":[2,2,2]");
  edits.insert(map->nodes[1].open + 1, ",");  // several insertions at one place keep their order
  const std::string out = Apply(kText, edits);
  const std::string text = kText;
  const size_t number = translation->elements[0].from;
  const size_t open = map->nodes[1].open + 1;
  // The replacement lies before the insertion point, so the expected text can be built by cutting
  // kText in order.
  ASSERT_LT(number + 4, open);
  EXPECT_EQ(out, text.substr(0, number) + "1" + text.substr(number + 4, open - (number + 4)) + "\"scale\":[2,2,2]," +
                     text.substr(open));
  EXPECT_EQ(Apply(kText, GltfTextEdits()), kText);
}

TEST(GltfText, NumbersAreTheShortestThatReadBack) {
  struct Case {
    double value;
    const char *text;
  };
  // -0.0 keeps its sign as "-0", and 1e21 is written with an exponent.
  for (const Case &c : {Case{1.0, "1"}, Case{0.1, "0.1"}, Case{-0.0, "-0"}, Case{1e21, "1e+21"},
                        Case{0.7071067811865476, "0.7071067811865476"}}) {
    std::string out;
    EXPECT_TRUE(hostemu::appendJsonNumber(out, c.value));
    EXPECT_EQ(out, c.text);
  }
  std::string out;
  // 1e-9 is under half a float step near 0.05 (about 1.9e-9), so the sum is 0.05f; as a double
  // that float reads 0.05000000074505806, so "0.05" holds only when digits are chosen for float
  // precision.
  EXPECT_TRUE(hostemu::appendJsonNumber(out, 0.05f + 1e-9f));
  EXPECT_EQ(out, "0.05");
  // JSON has no text for NaN, and the call reports this by returning false.
  EXPECT_FALSE(hostemu::appendJsonNumber(out, std::nan("")));
}

TEST(GltfText, UrisAndDataUrisComeBackAsTheyWere) {
  EXPECT_EQ(hostemu::pathOfRelativeUri("tex%20a/b.png"), std::filesystem::u8path("tex a/b.png"));
  // A URI with a scheme, or one with an absolute path, gives an empty path.
  EXPECT_TRUE(hostemu::pathOfRelativeUri("http://example/a.bin").empty());
  EXPECT_TRUE(hostemu::pathOfRelativeUri("/abs/a.bin").empty());
  EXPECT_EQ(hostemu::uriOfRelativePath(std::filesystem::u8path("tex a") / "b.png"), "tex%20a/b.png");
  // Lengths 0, 1, 2 and 5 leave every remainder modulo 3, and the last holds a NUL and a byte
  // above 0x7f.
  for (const std::string &bytes : {std::string(""), std::string("a"), std::string("ab"), std::string("abc\0\xff", 5)}) {
    const std::string uri = hostemu::encodeDataUri("application/octet-stream", bytes.data(), bytes.size());
    std::vector<char> back;
    ASSERT_TRUE(hostemu::decodeDataUri(uri, back)) << uri;
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
    EXPECT_EQ(hostemu::dataUriMediaType(uri), "application/octet-stream");
  }
  std::vector<char> back;
  // A data URI without the ;base64 marker is refused.
  EXPECT_FALSE(hostemu::decodeDataUri("data:text/plain,hello", back));
}

}  // namespace
