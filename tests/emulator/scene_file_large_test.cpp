// Large scenes: written a stretch at a time, one object or point a line,
// and read back to the same bits, with a fault deep in a long array placed
// where it is.
#include "files/scene_file.h"

#include "bit_exact.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using hostemu::formatScene;
using hostemu::parseScene;
using hostemu::Scene;
using hostemu::SceneField;
using hostemu::SceneObject;
using hostemu::SceneObjectType;
using hostemu::SceneRead;

// Off-grid values of every length of text, some negative, some -0.0.
double ValueFor(size_t i, int component) {
  const double base = static_cast<double>(i % 9973) * 0.137 + component / 7.0;
  if (i % 1000 == 3)
    return -0.0;
  return i % 3 == 0 ? -base : base;
}

SceneObject NullObject(size_t i, size_t parent) {
  SceneObject object;
  object.name = "Null " + std::to_string(i);
  object.parent = parent;
  object.position = {ValueFor(i, 0), ValueFor(i, 1), ValueFor(i, 2)};
  object.rotation = {ValueFor(i + 1, 0), 0.0, ValueFor(i + 2, 2)};
  for (SceneField field : {SceneField::name, SceneField::type, SceneField::position, SceneField::rotation})
    object.addField(field);
  return object;
}

SceneObject PointObject(size_t count, size_t parent) {
  SceneObject object;
  object.name = "Cloud";
  object.type = SceneObjectType::polygon;
  object.parent = parent;
  for (size_t i = 0; i < count; ++i)
    object.points.push_back(HostVector{ValueFor(i, 0), ValueFor(i, 1), ValueFor(i, 2)});
  for (SceneField field : {SceneField::name, SceneField::type, SceneField::points})
    object.addField(field);
  return object;
}

void ExpectSameScene(const Scene &got, const Scene &want) {
  ASSERT_EQ(got.objects.size(), want.objects.size());
  for (size_t i = 0; i < want.objects.size(); ++i) {
    const SceneObject &a = got.objects[i];
    const SceneObject &b = want.objects[i];
    ASSERT_EQ(a.name, b.name) << i;
    ASSERT_EQ(a.parent, b.parent) << i;
    ASSERT_TRUE(bit_exact::SameBits(a.position, b.position)) << i;
    ASSERT_TRUE(bit_exact::SameBits(a.rotation, b.rotation)) << i;
    ASSERT_EQ(a.points.size(), b.points.size()) << i;
    for (size_t p = 0; p < b.points.size(); ++p)
      ASSERT_TRUE(bit_exact::SameBits(a.points[p], b.points[p])) << "object " << i << " point " << p;
  }
}

Scene MustParse(const std::string &text) {
  SceneRead read = parseScene(text, "large.json");
  EXPECT_FALSE(read.error) << read.error->message;
  return std::move(read.scene);
}

TEST(LargeScenes, OneObjectOrPointALineAndBackToTheSameBits) {
  // Runs of top-level objects, a subtree with a large point object, and an
  // unknown field at the end.
  Scene scene;
  scene.hasObjectsKey = true;
  for (size_t i = 0; i < 150'000; ++i)
    scene.objects.push_back(NullObject(i, hostemu::kNoParent));
  const size_t group = scene.objects.size();
  scene.objects.push_back(NullObject(group, hostemu::kNoParent));
  scene.objects.back().addField(SceneField::children);
  scene.objects.push_back(NullObject(group + 1, group));
  scene.objects.push_back(PointObject(200'000, group));
  for (size_t i = 0; i < 70'000; ++i)
    scene.objects.push_back(NullObject(i, i % 2 == 0 ? hostemu::kNoParent : scene.objects.size() - 1));
  scene.extras.push_back({"comment", "after the objects", 1});

  const std::string text = formatScene(scene);
  const Scene back = MustParse(text);
  ExpectSameScene(back, scene);
  EXPECT_EQ(formatScene(back), text);

  // One object or point a line, and each point line indented alike.
  size_t lines = 0;
  size_t pointLines = 0;
  const std::string pointIndent = "\n        [";
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ++lines;
    pointLines += text.compare(at, pointIndent.size(), pointIndent) == 0;
  }
  size_t parents = 0;
  for (size_t i = 1; i < scene.objects.size(); ++i)
    parents += scene.objects[i].parent == i - 1;
  EXPECT_EQ(pointLines, 200'000u);
  // Besides: the objects array's line, the lines that close each children
  // array, the points array, the objects array, the unknown field, and "}".
  EXPECT_EQ(lines, scene.objects.size() + 200'000u + 1 + parents + 1 + 1 + 1 + 2);
}

TEST(LargeScenes, TextIsHandedOverInOrderAsItIsFormattedAndStopsWhenWritingFails) {
  // Points of one object and runs of objects, each in many pieces.
  Scene scene;
  scene.hasObjectsKey = true;
  scene.objects.push_back(PointObject(300'000, hostemu::kNoParent));
  for (size_t i = 0; i < 100'000; ++i)
    scene.objects.push_back(NullObject(i, hostemu::kNoParent));
  const std::string whole = formatScene(scene);

  std::string joined;
  size_t pieces = 0;
  hostemu::formatScene(scene, [&](std::string_view piece) {
    joined += piece;
    ++pieces;
    return true;
  });
  EXPECT_EQ(joined, whole);
  EXPECT_GT(pieces, 10u);

  // A failed write ends the formatting: nothing more is handed over.
  for (size_t failAt : {size_t{0}, size_t{3}, pieces / 2}) {
    size_t calls = 0;
    hostemu::formatScene(scene, [&](std::string_view) { return calls++ != failAt; });
    EXPECT_EQ(calls, failAt + 1);
  }
}

TEST(LargeScenes, ALargeFileReadsBack) {
  Scene scene;
  scene.hasObjectsKey = true;
  scene.objects.push_back(PointObject(1'200'000, hostemu::kNoParent));
  TempDir folder;
  const std::filesystem::path file = folder / "large.json";
  ASSERT_EQ(hostemu::writeSceneFile(file, scene), "");
  ASSERT_GT(std::filesystem::file_size(file), size_t{64} << 20);
  const SceneRead read = hostemu::readSceneFile(file);
  ASSERT_FALSE(read.error) << read.error->message;
  ExpectSameScene(read.scene, scene);
}

struct ReadCase {
  const char *name;
  size_t first;    // points of a first point object, before the long one
  size_t second;   // points of the long one
  size_t faultAt;  // a point of the long one written as two numbers; or none
  size_t nanAt;    // a point of the long one that is NaN, written as strings; or none
};

constexpr size_t kNone = static_cast<size_t>(-1);

const ReadCase kReadCases[] = {
    {"OneLongArray", 0, 100'000, kNone, kNone},
    {"AStringNumberLateInTheArray", 0, 100'000, kNone, 90'000},
    {"AFaultLateInTheArray", 0, 100'000, 90'000, kNone},
    {"AfterAnotherLongArray", 20'000, 100'000, kNone, kNone},
};

class LongPointArrays : public testing::TestWithParam<ReadCase> {};

TEST_P(LongPointArrays, ReadToTheSameBitsOrTheFaultsPlace) {
  const ReadCase &c = GetParam();
  Scene scene;
  scene.hasObjectsKey = true;
  if (c.first > 0)
    scene.objects.push_back(PointObject(c.first, hostemu::kNoParent));
  scene.objects.push_back(PointObject(c.second, hostemu::kNoParent));
  std::vector<HostVector> &points = scene.objects.back().points;
  constexpr double kMarked = 4096.25;
  if (c.faultAt != kNone)
    points[c.faultAt] = HostVector{kMarked, kMarked, kMarked};
  if (c.nanAt != kNone)
    points[c.nanAt].y = std::numeric_limits<double>::quiet_NaN();
  std::string text = formatScene(scene);

  if (c.faultAt != kNone) {
    const std::string marked = "[4096.25, 4096.25, 4096.25]";
    const size_t at = text.find(marked);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, marked.size(), "[4096.25, 4096.25]");
    SceneRead read = parseScene(text, "large.json");
    ASSERT_TRUE(read.error);
    const std::string where =
        "objects[" + std::to_string(scene.objects.size() - 1) + "].points[" + std::to_string(c.faultAt) + "]";
    EXPECT_EQ(read.error->path, where) << read.error->message;
    return;
  }
  ExpectSameScene(MustParse(text), scene);
}

INSTANTIATE_TEST_SUITE_P(LargeScenes, LongPointArrays, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

}  // namespace
