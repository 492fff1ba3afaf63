// Scene files: numbers come back to the same bits, the file's own order and
// unknown fields survive a read and a write, and each kind of faulty file is
// named with its place.
#include "files/scene_file.h"

#include "bit_exact.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using hostemu::formatScene;
using hostemu::parseScene;
using hostemu::Scene;
using hostemu::SceneObject;
using hostemu::SceneProblem;
using hostemu::SceneRead;

// Every test reads under the name "scene.json", so each error message is expected to begin with
// "scene.json: " and the expected texts can spell that prefix out.
SceneRead Parse(std::string_view text) {
  return parseScene(text, "scene.json");
}

// Returns the scene even when reading failed, so a faulty text shows up as a failed expectation
// here, not a crash. The streamed message is evaluated only when the expectation fails, that is,
// only when error holds a value.
Scene MustParse(std::string_view text) {
  SceneRead read = Parse(text);
  EXPECT_FALSE(read.error) << read.error->message;
  return std::move(read.scene);
}

// The values cover both zeros, the smallest and largest subnormals, the extremes, sums with long
// shortest forms, integers past 2^53 and 2^64, NaN and both infinities. Each point holds v, -v, v,
// so the negated form of every value is written too.
TEST(SceneNumbers, EveryKindOfDoubleReadsBackToTheSameBits) {
  constexpr double max = std::numeric_limits<double>::max();
  constexpr double denormal = std::numeric_limits<double>::denorm_min();
  const double values[] = {0.0,
                           -0.0,
                           denormal,
                           -denormal,
                           std::numeric_limits<double>::min(),
                           2.2250738585072009e-308,  // largest subnormal
                           max,
                           -max,
                           0.1,
                           1.0 / 3.0,
                           3 * 0.1,
                           1e300,
                           9007199254740993.0,
                           18446744073709551616.0,
                           1e23,
                           -123456789.0,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  // One polygon carries every value as points; position adds a mix of extremes in a single vector.
  Scene scene;
  SceneObject &object = scene.objects.emplace_back();
  object.type = hostemu::SceneObjectType::polygon;
  for (double v : values)
    object.points.push_back(HostVector{v, -v, v});
  // Position is written apart from points, so its own number path is checked as well.
  object.position = {max, -0.0, denormal};

  std::string text = formatScene(scene);
  Scene back = MustParse(text);
  ASSERT_EQ(back.objects.size(), 1u);
  ASSERT_EQ(back.objects[0].points.size(), std::size(values));
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_TRUE(bit_exact::SameBits(back.objects[0].points[i], object.points[i])) << "point " << i;
  }
  EXPECT_TRUE(bit_exact::SameBits(back.objects[0].position, object.position));
  // A second write of the scene that was read must equal the first write byte for byte, so
  // repeated saves cannot drift.
  EXPECT_EQ(formatScene(back), text) << "writing what was read changes nothing";
}

// The strings "NaN", "Infinity" and "-Infinity" stand for the non-finite values. Integers outside
// 64 bits, such as 18446744073709551615 or 10^23 written out, read as the nearest double.
TEST(SceneNumbers, TextFormsReadAsTheNumbersTheyName) {
  struct Case {
    const char *text;
    double value;
  };
  const Case cases[] = {
      {"\"NaN\"", std::numeric_limits<double>::quiet_NaN()},
      {"\"Infinity\"", std::numeric_limits<double>::infinity()},
      {"\"-Infinity\"", -std::numeric_limits<double>::infinity()},
      {"-0.0", -0.0},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"18446744073709551615", 18446744073709551615.0},
      {"-9223372036854775808", -9223372036854775808.0},
      {"100000000000000000000000", 1e23},
  };
  for (const Case &c : cases) {
    // Each case is placed as the x of a lone object's position, with plain zeros as the other two
    // components.
    std::string text = std::string("{\"objects\": [{\"position\": [") + c.text + ", 0, 0]}]}";
    Scene scene = MustParse(text);
    ASSERT_EQ(scene.objects.size(), 1u) << c.text;
    EXPECT_TRUE(bit_exact::SameBits(scene.objects[0].position.x, c.value)) << c.text;
  }
}

// Written numbers are the shortest text that reads back to the same double. Whole values keep ".0"
// so they read back as floats, large exponents carry a sign ("1e+300"), and NaN is written as a
// quoted string.
TEST(SceneNumbers, WrittenFormsAreShortAndReadAsFloats) {
  struct Case {
    double value;
    const char *text;
  };
  const Case cases[] = {
      {1.0, "1.0"},       {-0.0, "-0.0"},
      {0.1, "0.1"},       {1e300, "1e+300"},
      {2.5, "2.5"},       {-3.0, "-3.0"},
      {5e-324, "5e-324"}, {std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
      {1e21, "1e+21"},    {123456789.0, "123456789.0"},
  };
  for (const Case &c : cases) {
    Scene scene;
    scene.objects.emplace_back();
    scene.objects[0].position = {c.value, 0.0, 0.0};
    const std::string text = formatScene(scene);
    // The search includes ", 0.0, 0.0]", which also pins down that zeros are written as "0.0" and
    // components are separated by ", ".
    EXPECT_NE(text.find(std::string("\"position\": [") + c.text + ", 0.0, 0.0]"), std::string::npos) << text;
  }
}

// Object 0 leads with [0, 0, 0] and object 1 with ["NaN", 0, 0]. After that lead point both carry
// the same numbers, so the two must read to equal bits point by point.
TEST(SceneNumbers, ArraysReadAlikeWithAndWithoutStringNumbers) {
  // Numbers in an array read the same whether or not one of its neighbours
  // is a string such as "NaN".
  const char *numbers[] = {"0",
                           "-0",
                           "-0.0",
                           "0.1",
                           "1E5",
                           "2.5e-3",
                           "4.9e-324",
                           "1e-400",
                           "3.0e+2",
                           "12345678901234567890123",
                           "9007199254740993",
                           "-9223372036854775808",
                           "0.30000000000000004"};
  std::string plain;
  std::string mixed = "[\"NaN\", 0, 0]";
  for (const char *n : numbers) {
    std::string point = std::string(", [") + n + ", " + n + ", " + n + "]";
    plain += point;
    mixed += point;
  }
  // The lead point gives both objects numbers+1 points, so index i names the same number text in
  // each.
  Scene scene = MustParse(std::string(R"({"objects": [{"type": "polygon", "points": [[0, 0, 0])") + plain +
                          R"(]}, {"type": "polygon", "points": [)" + mixed + "]}]}");
  ASSERT_EQ(scene.objects.size(), 2u);
  ASSERT_EQ(scene.objects[0].points.size(), std::size(numbers) + 1);
  ASSERT_EQ(scene.objects[1].points.size(), std::size(numbers) + 1);
  // Starts at 1 to skip the lead point, which differs on purpose (0 against NaN).
  for (size_t i = 1; i <= std::size(numbers); ++i) {
    EXPECT_TRUE(bit_exact::SameBits(scene.objects[0].points[i], scene.objects[1].points[i])) << numbers[i - 1];
  }
  // Point 3 is "-0.0" (numbers[2]), which keeps its sign. Point 2 is "-0" (numbers[1]), an
  // integer, which reads as +0.0.
  EXPECT_TRUE(bit_exact::SameBits(scene.objects[0].points[3].x, -0.0));
  EXPECT_TRUE(bit_exact::SameBits(scene.objects[0].points[2].x, 0.0)) << "an integer zero has no sign";
}

// The unknown field "x" is written back compact, with no spaces after commas. 18446744073709551615
// fits an unsigned 64-bit integer and stays an integer. 18446744073709551616 and
// -9223372036854775809 do not, so they become floats. "-0" becomes the integer 0, "1E5" becomes
// 100000.0, and 5e-400 and 0e400 become 0.0.
TEST(SceneNumbers, UnknownFieldsKeepIntegersApartFromFloats) {
  // An integer that fits 64 bits stays an integer; a wider one, and one with
  // a fraction or an exponent, is a float.
  Scene scene = MustParse(R"({"objects": [{"x": [123456789012345678901234, -9223372036854775809, -0, 1E5, 1.0,
                                                -0.0, 18446744073709551615, 18446744073709551616, 5e-400, 0e400]}]})");
  EXPECT_NE(formatScene(scene).find(R"({"x": [1.2345678901234569e+23,-9.223372036854776e+18,0,100000.0,1.0,-0.0,)"
                                    R"(18446744073709551615,1.8446744073709552e+19,0.0,0.0]})"),
            std::string::npos)
      << formatScene(scene);
}

TEST(SceneErrors, TextsAtTheEdgesOfJsonReadAsTheJsonLibraryReadsThem) {
  // A scene is read by a fast reader first and, when that one stops, again
  // by the JSON library that describes faults. The two differ at the edges
  // of JSON (a byte order mark, lone surrogates, exponents past 308, what
  // counts as UTF-8); each text must read, or be refused, as the library has it.
  struct Case {
    std::string text;
    // An outcome is compared whole when the read fails; otherwise it is searched for in the
    // formatted scene.
    const char *outcome;  // the object as written, or the message
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"objects\": [{\"name\": \"A\"}]}", R"({"name": "A"})"},
      {R"({"objects": [{"name": "a\u0000b"}]})", R"({"name": "a\u0000b"})"},
      {R"({"objects": [{"position": [-0, 0e400, -0e-5]}]})", R"({"position": [0.0, 0.0, -0.0]})"},
      {R"({"objects": [{"name": "\uDC00"}]})",
       "scene.json: line 1, column 29 (in objects[0].name): malformed JSON: syntax error while parsing value - "
       "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '\"\\uDC00'"},
      {R"({"objects": [{"name": "A", "\uDC00": 1}]})",
       "scene.json: line 1, column 34 (in objects[0]): malformed JSON: syntax error while parsing object key - "
       "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '\"\\uDC00'; expected "
       "string literal"},
      {"{\"objects\": [{\"name\": \"\xED\xA0\x80\"}]}",
       "scene.json: line 1, column 25 (in objects[0].name): malformed JSON: syntax error while parsing value - "
       "invalid string: ill-formed UTF-8 byte; last read: '\"\xED\xA0'"},
      {R"({"objects": [{"position": [1, 0, 0]}]} x)",
       "scene.json: line 1, column 40: malformed JSON: syntax error while parsing value - invalid literal; last "
       "read: '0]}]} x'; expected end of input"},
      {R"({"objects": [{"position": [1e400, 0, 0]}]})",
       "scene.json: line 1, column 32 (in objects[0].position): malformed JSON: number overflow parsing '1e400'; a "
       "number must lie within -1.7976931348623157e308 to 1.7976931348623157e308"},
  };
  // The loop lets the read's own result choose the branch, so a text that wrongly reads, or is
  // wrongly refused, fails on a message or search mismatch.
  for (const Case &c : cases) {
    SceneRead read = Parse(c.text);
    if (read.error) {
      EXPECT_EQ(read.error->message, c.outcome) << c.text;
    } else {
      EXPECT_NE(formatScene(read.scene).find(c.outcome), std::string::npos) << c.text << "\n"
                                                                            << formatScene(read.scene);
    }
  }
}

// Each text is refused by the library, and the library's own "line L, column C" must appear in the
// reader's message.
TEST(SceneErrors, MalformedJsonIsPlacedWhereTheLibraryPlacesIt) {
  // The reader reads long number arrays itself, past the library's own count
  // of lines and columns; the place it gives must be the library's all the same.
  std::string longArray = "{\"objects\": [{\"type\": \"polygon\", \"points\": [\n";
  // A thousand lines of points put the fault far from the start, so a place counted from the wrong
  // base would show.
  for (int i = 0; i < 1000; ++i)
    longArray += "  [1.5, -2.25, 3e2],\n";
  longArray += "  [0, 0, 0]\n], \"position\": [1, 2, 3]\n";
  const std::string texts[] = {
      longArray + ", \"name\": nul}]}",
      longArray + "}",
      longArray + "}]",
      longArray + ", \"scale\": [1, 2, 1e400]}]}",
      "{\"objects\": [\n  {\"name\": \"A\"}\n  {\"name\": \"B\"}\n]}",
      "{\"objects\": [{\"type\": \"polygon\", \"points\": [[1, 2, 3], [4, 5, 6],]}]}",
      "",
      // Faults among the members of an object, which the reader also reads itself.
      "{\"objects\": [{\"name\": \"A\", \"selected\": truex}]}",
      "{\"objects\": [{\"name\": \"A\", \"type\": \"null\",}]}",
      "{\"objects\": [{\"name\": \"A\" \"type\": \"null\"}]}",
      "{\"objects\": [{\"name\": \"A\", \"position\": [1, 2, 3] ]}]}",
      "{\"objects\": [{\"name\": \"A\", \"selected\": true",
      "{\"objects\": [{\"name\": \"A\x01\"}]}",
      "{\"objects\": [{\"name\": \"\xff\"}]}",
      "{\"objects\": [{\"name\": \"A\"}, {\"name\": \"B\", }]}",
  };
  // Each text's expected place is taken from the library's own exception, not written by hand.
  for (const std::string &text : texts) {
    std::string expected;
    try {
      nlohmann::json ignored = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &error) {
      // An overflowing number is reported without a place.
      std::string what = error.what();
      size_t line = what.find("line ");
      expected = line == std::string::npos ? "line " : what.substr(line, what.find(':', line) - line);
    }
    // An empty expected would mean the library accepted the text, which would make the case
    // meaningless.
    ASSERT_FALSE(expected.empty());
    SceneRead read = Parse(text);
    ASSERT_TRUE(read.error);
    // Every one of these texts is classed as malformed JSON, whatever the library's message says.
    EXPECT_EQ(read.error->problem, SceneProblem::malformedJson);
    EXPECT_NE(read.error->message.find(expected), std::string::npos) << read.error->message << "\nwant " << expected;
  }
}

// Each member list is read twice: as it is, and after a leading unknown field "x": 0.
TEST(SceneFields, MembersReadAlikeAfterAnUnknownField) {
  // An unknown field first changes nothing of how the known ones read.
  const std::string members[] = {
      R"("name": "Null 1", "type": "polygon", "selected": true, "points_locked": false, "position": [0.1, -0, 1e-400],
         "rotation": [-0.0, 2.5e-3, 1E5], "scale": [3, 4, 5], "bbox_center": [1, 2, 3], "points": [[1, 2, 3]])",
      R"("type": "null", "name": "N\u00fcll \"q\"", "scale": [1, "NaN", 2], "selected": false)",
      "\"name\": \"N\xc3\xbcll\", \"position\": [1, 2, 3], \"children\": [{\"name\": \"child\", \"rotation\": [0, 0, "
      "1]}]",
      R"( "rotation" : [ 1 , 2 , 3 ] , "name":"x" )",
      // Escapes and bytes past ASCII in long names, past the first words.
      R"("name": "abcdefghij\"k", "type": "polygon")",
      R"("name": "abcdefghijklmnop\\q", "selected": true)",
      "\"name\": \"abcdefghijklmno\xc3\xbc\", \"selected\": true",
      R"("name": "abcdefgh", "position": [1, 2, 3])",
  };
  for (const std::string &m : members) {
    // The members are wrapped in the sole object of a scene.
    Scene own = MustParse("{\"objects\": [{" + m + "}]}");
    // The same members follow the unknown field "x": 0, and every known field must read alike
    // either way.
    Scene library = MustParse("{\"objects\": [{\"x\": 0, " + m + "}]}");
    ASSERT_EQ(own.objects.size(), library.objects.size()) << m;
    // Besides the field checks, the last check removes the 8 characters of "x": 0, from the second
    // write. What remains must equal the first write, so field order is unchanged.
    for (size_t i = 0; i < own.objects.size(); ++i) {
      const SceneObject &a = own.objects[i];
      const SceneObject &b = library.objects[i];
      EXPECT_EQ(a.name, b.name) << m;
      EXPECT_EQ(a.type, b.type) << m;
      EXPECT_EQ(a.selected, b.selected) << m;
      EXPECT_EQ(a.pointsLocked, b.pointsLocked) << m;
      EXPECT_TRUE(bit_exact::SameBits(a.position, b.position)) << m;
      EXPECT_TRUE(bit_exact::SameBits(a.rotation, b.rotation)) << m;
      EXPECT_TRUE(bit_exact::SameBits(a.scale, b.scale)) << m;
      EXPECT_EQ(a.bboxCenter.has_value(), b.bboxCenter.has_value()) << m;
      EXPECT_EQ(a.points.size(), b.points.size()) << m;
      EXPECT_EQ(a.parent, b.parent) << m;
      // The file's order of fields is kept either way.
      EXPECT_EQ(formatScene(own),
                std::string(formatScene(library)).replace(formatScene(library).find("\"x\": 0, "), 8, ""))
          << m;
    }
  }
}

// An object with only children takes type null, selected false, zero position and rotation, unit
// scale, no bbox_center and no parent. Its child is flattened after it with parent index 0.
TEST(SceneFields, MissingFieldsTakeTheirDefaults) {
  Scene scene = MustParse(R"({"objects": [{"children": [{"name": "Child", "type": "polygon"}]}]})");
  ASSERT_EQ(scene.objects.size(), 2u);
  const SceneObject &parent = scene.objects[0];
  EXPECT_EQ(parent.type, hostemu::SceneObjectType::null);
  EXPECT_FALSE(parent.selected);
  EXPECT_TRUE(bit_exact::SameBits(parent.position, HostVector{0.0, 0.0, 0.0}));
  EXPECT_TRUE(bit_exact::SameBits(parent.rotation, HostVector{0.0, 0.0, 0.0}));
  EXPECT_TRUE(bit_exact::SameBits(parent.scale, HostVector{1.0, 1.0, 1.0}));
  EXPECT_FALSE(parent.bboxCenter);
  EXPECT_EQ(parent.parent, hostemu::kNoParent);
  EXPECT_EQ(scene.objects[1].parent, 0u);
  EXPECT_EQ(scene.objects[1].name, "Child");
  EXPECT_TRUE(scene.objects[1].points.empty());
}

// "version", "tag", "colour" and "after" are the 4 unknown fields, and the first counted is the
// first in the file. Children are flattened depth first, so the order is A, B, C, D.
TEST(SceneFields, TreeOrderFieldOrderAndUnknownFieldsSurviveAWrite) {
  const char *input = R"({"version": 3, "objects": [
    {"children": [{"name": "B", "colour": {"r": [1, 2.5]}, "type": "polygon", "points": [[1, 2, 3]]},
                  {"name": "C"}],
     "name": "A", "position": [0.5, 0, 0], "tag": null},
    {"name": "D", "selected": true, "points_locked": true, "type": "polygon", "bbox_center": [1, 2, 3]}
  ], "after": "x"})";
  // The read is kept whole here because the unknown-field count and first name live on SceneRead,
  // not on Scene.
  SceneRead read = Parse(input);
  ASSERT_FALSE(read.error);
  EXPECT_EQ(read.unknownFields, 4u);
  EXPECT_EQ(read.firstUnknownField, "version");

  std::string text = formatScene(read.scene);
  Scene back = MustParse(text);
  // Only B and C hang under A (index 0). D is a second top-level object.
  ASSERT_EQ(back.objects.size(), 4u);
  const char *names[] = {"A", "B", "C", "D"};
  const size_t parents[] = {hostemu::kNoParent, 0, 0, hostemu::kNoParent};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.objects[i].name, names[i]);
    EXPECT_EQ(back.objects[i].parent, parents[i]);
  }
  EXPECT_TRUE(back.objects[3].pointsLocked);
  EXPECT_TRUE(back.objects[3].selected);
  ASSERT_TRUE(back.objects[3].bboxCenter);
  // Top-level fields keep the file's order around "objects".
  EXPECT_LT(text.find("\"version\": 3"), text.find("\"objects\""));
  EXPECT_LT(text.find("\"objects\""), text.find("\"after\": \"x\""));
  // A's "children" came before its "name" in the file and must still do so.
  EXPECT_LT(text.find("\"children\""), text.find("\"name\": \"A\""));
  EXPECT_LT(text.find("\"name\": \"A\""), text.find("\"tag\": null"));
  // An unknown nested object is written compact, as {"r":[1,2.5]}.
  EXPECT_LT(text.find("\"name\": \"B\""), text.find("\"colour\": {\"r\":[1,2.5]}"));
  EXPECT_LT(text.find("\"colour\""), text.find("\"type\": \"polygon\""));
  // Writing the re-read scene reproduces the same text.
  EXPECT_EQ(formatScene(back), text);
}

// Fields absent from the file are still written once their value differs. A -0.0 position differs
// from the default 0.0 in bits, so it counts as changed. B's untouched selected stays false.
TEST(SceneFields, ChangedValuesOfAbsentFieldsAreWritten) {
  Scene scene = MustParse(R"({"objects": [{"name": "A"}, {"name": "B"}]})");
  scene.objects[0].selected = true;
  scene.objects[1].position.x = -0.0;
  Scene back = MustParse(formatScene(scene));
  EXPECT_TRUE(back.objects[0].selected);
  EXPECT_FALSE(back.objects[1].selected);
  EXPECT_TRUE(bit_exact::SameBits(back.objects[1].position.x, -0.0));
}

// The name mixes quotes, a backslash, a newline, a tab, the control byte 0x01 and a UTF-8
// character. Each must be escaped so the name reads back unchanged.
TEST(SceneFields, NamesWithQuotesAndControlCharactersRoundTrip) {
  Scene scene;
  scene.objects.emplace_back().name = "a \"b\" \\ c\n\t\x01 ü";
  EXPECT_EQ(MustParse(formatScene(scene)).objects[0].name, scene.objects[0].name);
}

// 30000 nested children, far deeper than the 300 brackets refused as tooDeep inside an unknown
// field, must still read and write.
TEST(SceneFields, ADeepChainOfChildrenReadsAndWrites) {
  constexpr int depth = 30000;
  std::string text = "{\"objects\": [";
  for (int i = 0; i < depth; ++i)
    text += "{\"children\": [";
  for (int i = 0; i < depth; ++i)
    text += "]}";
  text += "]}";
  Scene scene = MustParse(text);
  ASSERT_EQ(scene.objects.size(), static_cast<size_t>(depth));
  // Objects are numbered depth first from 0 to depth-1, so the innermost one's parent is depth-2.
  EXPECT_EQ(scene.objects.back().parent, static_cast<size_t>(depth - 2));
  Scene back = MustParse(formatScene(scene));
  EXPECT_EQ(back.objects.size(), scene.objects.size());
}

// Each case gives the fault class and the path where it was found. An empty path marks a fault at
// the root or before any field.
TEST(SceneErrors, EachFaultIsNamedWithItsPlace) {
  struct Case {
    std::string text;
    SceneProblem problem;
    const char *path;
  };
  const Case cases[] = {
      {"", SceneProblem::malformedJson, ""},
      {"{\"objects\": [{\"name\": \"A\",}]}", SceneProblem::malformedJson, "objects[0]"},
      {"[1, 2]", SceneProblem::wrongType, ""},
      {"{\"objects\": {}}", SceneProblem::wrongType, "objects"},
      {"{\"objects\": [1]}", SceneProblem::wrongType, "objects[0]"},
      {"{\"objects\": [{}, {\"type\": \"cube\"}]}", SceneProblem::unknownType, "objects[1].type"},
      {"{\"objects\": [{\"type\": 5}]}", SceneProblem::wrongType, "objects[0].type"},
      {"{\"objects\": [{\"name\": 5}]}", SceneProblem::wrongType, "objects[0].name"},
      {"{\"objects\": [{\"selected\": 1}]}", SceneProblem::wrongType, "objects[0].selected"},
      {"{\"objects\": [{\"children\": {}}]}", SceneProblem::wrongType, "objects[0].children"},
      {"{\"objects\": [{\"position\": [1, 2]}]}", SceneProblem::badVector, "objects[0].position"},
      {"{\"objects\": [{\"scale\": [1, 2, 3, 4]}]}", SceneProblem::badVector, "objects[0].scale"},
      {"{\"objects\": [{\"rotation\": [1, \"x\", 3]}]}", SceneProblem::badVector, "objects[0].rotation"},
      {"{\"objects\": [{\"bbox_center\": 0}]}", SceneProblem::badVector, "objects[0].bbox_center"},
      {"{\"objects\": [{\"type\": \"polygon\", \"points\": [[0, 0, 0], [1, 2]]}]}", SceneProblem::badPoint,
       "objects[0].points[1]"},
      {"{\"objects\": [{}, {}, {\"children\": [{\"type\": \"polygon\", \"points\": [[0,0,0],[0,0,0],[0,0,0],"
       "[0,0,0],[0,0,0],[1,2,\"x\"]]}]}]}",
       SceneProblem::badPoint, "objects[2].children[0].points[5]"},
      {"{\"objects\": [{\"type\": \"polygon\", \"points\": [1, 2, 3]}]}", SceneProblem::badPoint,
       "objects[0].points[0]"},
      {"{\"objects\": [{\"type\": \"polygon\", \"points\": [[1, 2, [3]]]}]}", SceneProblem::badPoint,
       "objects[0].points[0]"},
      {"{\"objects\": [{\"name\": \"A\", \"name\": \"B\"}]}", SceneProblem::duplicateField, "objects[0].name"},
      {"{\"objects\": [{\"points\": [[0, 0, 0]]}]}", SceneProblem::pointsOnNull, "objects[0]"},
      {"{\"objects\": [{\"position\": [1, 2, 3]]}", SceneProblem::malformedJson, "objects[0]"},
      {"{\"objects\": [{\"x\": " + std::string(300, '[') + std::string(300, ']') + "}]}", SceneProblem::tooDeep,
       "objects[0].x"},
  };
  // Every message must be a single line, begin with the file name and contain the path. An empty
  // path is found trivially at position 0.
  for (const Case &c : cases) {
    SceneRead read = Parse(c.text);
    ASSERT_TRUE(read.error) << c.text;
    EXPECT_EQ(read.error->problem, c.problem) << c.text << "\n" << read.error->message;
    EXPECT_EQ(read.error->path, c.path) << c.text << "\n" << read.error->message;
    EXPECT_EQ(read.error->message.find('\n'), std::string::npos);
    EXPECT_EQ(read.error->message.rfind("scene.json: ", 0), 0u) << read.error->message;
    EXPECT_NE(read.error->message.find(c.path), std::string::npos) << read.error->message;
  }
}

TEST(SceneErrors, MalformedJsonGivesLineAndColumn) {
  SceneRead read = Parse("{\"objects\": [\n  {\"name\": \"A\"}\n  {\"name\": \"B\"}\n]}");
  ASSERT_TRUE(read.error);
  EXPECT_NE(read.error->message.find("line 3, column 3"), std::string::npos) << read.error->message;
}

// writeSceneFile returns an empty string on success. The file written must read back to the same
// formatted text.
TEST(SceneFiles, AMissingFileIsUnreadableAndAWrittenFileReadsBack) {
  std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "scene_file_test";
  std::filesystem::create_directories(folder);
  SceneRead missing = hostemu::readSceneFile(folder / "missing.json");
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->problem, SceneProblem::unreadable);

  Scene scene = MustParse(R"({"objects": [{"name": "A", "position": [0.1, -0.0, 3]}]})");
  ASSERT_EQ(hostemu::writeSceneFile(folder / "out.json", scene), "");
  SceneRead back = hostemu::readSceneFile(folder / "out.json");
  ASSERT_FALSE(back.error);
  EXPECT_EQ(formatScene(back.scene), formatScene(scene));
  std::filesystem::remove_all(folder);
}

// Each file's result must match reading the same text directly, with file.string() as the name, so
// the messages match too.
TEST(SceneFiles, AFileReadsAndIsRefusedAsItsTextIs) {
  // A file is read as it streams in, and again whole when that reading
  // stops: what it reads to, or the message, is the text's own.
  std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "scene_file_stream_test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "scene.json";
  std::string longArray = "{\"objects\": [{\"type\": \"polygon\", \"points\": [\n";
  // 20000 lines of points make the file long, so the fault in the second and third texts lies far
  // from its start.
  for (int i = 0; i < 20000; ++i)
    longArray += "  [1.5, -2.25, 3e2],\n";
  const std::string texts[] = {
      longArray + "  [0, 0, 0]\n]}]}",        longArray + "  [0, 0, 0]\n], \"name\": nul}]}",
      longArray + "  [0, 0, \"x\"]\n]}]}",    "\xEF\xBB\xBF{\"objects\": [{\"name\": \"A\"}]}",
      R"({"objects": [{"name": "\uDC00"}]})",
  };
  for (const std::string &text : texts) {
    // Written in binary so the BOM and other bytes reach the file unchanged.
    std::ofstream(file, std::ios::binary) << text;
    SceneRead fromFile = hostemu::readSceneFile(file);
    SceneRead fromText = parseScene(text, file.string());
    ASSERT_EQ(fromFile.error.has_value(), fromText.error.has_value()) << text.substr(0, 80);
    if (fromFile.error) {
      EXPECT_EQ(fromFile.error->message, fromText.error->message);
      EXPECT_EQ(fromFile.error->problem, fromText.error->problem);
    } else {
      EXPECT_EQ(formatScene(fromFile.scene), formatScene(fromText.scene));
    }
  }
  std::filesystem::remove_all(folder);
}

// The hook installed by changeNextSceneFileWhileRead appends a newline during the read. The read
// must then fail as unreadable with a message saying the file changed.
TEST(SceneFiles, AFileChangedWhileItIsReadIsReportedNotRead) {
  std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "scene_file_changed_test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "scene.json";
  std::ofstream(file) << R"({"objects": [{"name": "A"}]})";
  // The hook holds file by reference, so file must outlive the read that runs it.
  hostemu::changeNextSceneFileWhileRead([&] { std::ofstream(file, std::ios::app) << "\n"; });
  SceneRead read = hostemu::readSceneFile(file);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->problem, SceneProblem::unreadable);
  EXPECT_NE(read.error->message.find("changed while it was read"), std::string::npos) << read.error->message;
  // Left alone, the same file reads.
  EXPECT_FALSE(hostemu::readSceneFile(file).error);
  std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// A FIFO has no size, so the reader must take the text as it comes, to its end.
TEST(SceneFiles, AFileOfUnknownSizeReadsWhole) {
  // A pipe, as a shell's <(...) gives: no size to read into, only the text.
  std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "scene_file_pipe_test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path pipe = folder / "scene.json";
  // mkfifo returns 0 on success. The mode 0600 lets only the owner read and write.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string text = "{\"objects\": [";
  for (int i = 0; i < 5000; ++i)
    text += (i == 0 ? "" : ", ") + std::string(R"({"name": "N", "position": [0.25, -1, 3e-7]})");
  text += "]}";
  // Opening a FIFO blocks until the other end opens, so the writer runs on its own thread while
  // the main thread reads.
  std::thread writer([&] { std::ofstream(pipe) << text; });
  SceneRead read = hostemu::readSceneFile(pipe);
  // Joined only after the read returns, since the writer's open waits for the reader.
  writer.join();
  ASSERT_FALSE(read.error) << read.error->message;
  // What comes through the pipe must format the same as the text parsed directly.
  EXPECT_EQ(formatScene(read.scene), formatScene(MustParse(text)));
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
