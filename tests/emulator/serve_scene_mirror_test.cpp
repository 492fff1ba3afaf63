// What the pages of hostemu serve are sent of the document: the whole scene
// when they start, then after each action only what differs from what they
// were sent, to the bit, with the summary and table of a change of values.
#include "web/scene_mirror.h"

#include "files/scene_document.h"
#include "files/scene_file.h"
#include "files/scene_formats.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <map>

namespace {

using hostemu::web::MirrorUpdate;
using hostemu::web::SceneMirror;
using nlohmann::json;

// Rig is a selected top-level null holding Box, whose two points span -1..1, -0.5..0.5 and -2..2.
// The second top-level null's name carries an escaped é, which must come out as UTF-8.
constexpr char kScene[] = R"({"objects": [
  {"name": "Rig", "type": "null", "position": [0.23, 1.07, -0.41], "selected": true, "children": [
    {"name": "Box", "type": "polygon", "points": [[-1, -0.5, -2], [1, 0.5, 2]]}]},
  {"name": "Tag\u00e9", "type": "null"}]})";

// Scene, document and mirror are kept in one heap object. The document is made from the scene, and
// `object(i)` indexes the document's objects in the order added, which here is Rig 0, Box 1 and
// Tagé 2.
struct Mirrored {
  hostemu::Scene scene;
  std::unique_ptr<hostemu::Document> document;
  SceneMirror mirror;
  HostObject &object(size_t i) { return *document->objectsInOrderAdded()[i]; }
};

// The mirror must be reset with the scene and document before it can answer; a parse error fails
// the test but the fixture is still returned.
std::unique_ptr<Mirrored> Mirror() {
  auto m = std::make_unique<Mirrored>();
  hostemu::SceneRead read = hostemu::parseScene(kScene, "test");
  EXPECT_FALSE(read.error) << read.error->message;
  m->scene = std::move(read.scene);
  m->document = hostemu::makeDocument(m->scene);
  m->mirror.reset(m->scene, *m->document);
  return m;
}

// The number as the page reads it: a JSON number, or the string of NaN and
// the infinities.
double Number(const json &value) {
  // Any string other than "NaN" and "Infinity" is read as negative infinity, which covers
  // "-Infinity".
  if (value.is_string())
    return value == "NaN" ? std::nan("") : value == "Infinity" ? INFINITY : -INFINITY;
  return value.get<double>();
}

bool SameBits(double a, double b) {
  // Comparing bit patterns tells -0.0 from 0.0 and demands subnormals back exactly; NaN is checked
  // with `isnan` by the caller instead.
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

TEST(SceneMirror, APageStartsFromTheWholeScene) {
  auto m = Mirror();
  json scene = json::parse(m->mirror.sceneJson(*m->document, 3, "demo.json"));
  EXPECT_EQ(scene["revision"], 3);
  EXPECT_EQ(scene["name"], "demo.json");
  EXPECT_EQ(scene["objects"], json::parse(R"([{"name": "Rig", "parent": -1, "kind": "null"},
    {"name": "Box", "parent": 0, "kind": "point", "pointCount": 2}, {"name": "Tagé", "parent": -1, "kind": "null"}])"));
  // A values row is the object index, then position, rotation and scale: 0, then 0.23, 1.07,
  // -0.41, then 0, 0, 0, then 1, 1, 1.
  EXPECT_EQ(scene["values"][0], json::parse("[0, 0.23, 1.07, -0.41, 0, 0, 0, 1, 1, 1]"));
  EXPECT_EQ(scene["selected"], json::parse("[0]"));
  // Box's box is its least corner then its greatest, here the same six numbers as its two points.
  EXPECT_EQ(scene["boxes"], json::parse("[[1, [-1, -0.5, -2, 1, 0.5, 2]]]"));
  EXPECT_EQ(scene["points"], json::parse("[[1, [-1, -0.5, -2, 1, 0.5, 2]]]"));
}

TEST(SceneMirror, NothingChangedSendsNothing) {
  auto m = Mirror();
  // With no change, both strings are empty, so there is nothing for the caller to publish.
  MirrorUpdate update = m->mirror.update(*m->document, {}, "press 1001");
  EXPECT_TRUE(update.diff.empty());
  EXPECT_TRUE(update.report.empty());
}

TEST(SceneMirror, ChangedValuesGoToThePageToTheBit) {
  auto m = Mirror();
  // Each value tests exact sending: negative zero, the double just above 0.1, a subnormal, NaN,
  // both infinities, a large exponent, and 0.30000000000000004, which must not come back as 0.3.
  const double values[] = {
      -0.0,  std::nextafter(0.1, 1.0), 1e-310, std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY,
      5e300, 0.30000000000000004,      -1.0};
  m->object(0).position = {values[0], values[1], values[2]};
  m->object(0).rotation = {values[3], values[4], values[5]};
  m->object(0).scale = {values[6], values[7], values[8]};
  MirrorUpdate update = m->mirror.update(*m->document, {}, "press 1001");
  ASSERT_FALSE(update.diff.empty());
  json diff = json::parse(update.diff);
  // Only Rig, object 0, changed, so one row is sent, headed by its index.
  ASSERT_EQ(diff["values"].size(), 1u) << "only the object that changed";
  ASSERT_EQ(diff["values"][0][0], 0);
  for (int k = 0; k < 9; ++k) {
    // `k + 1` skips the index at the head of the row; `Number` turns the NaN and infinity strings
    // back into doubles.
    const double sent = Number(diff["values"][0][k + 1]);
    EXPECT_TRUE(std::isnan(values[k]) ? std::isnan(sent) : SameBits(sent, values[k]))
        << k << ": " << diff["values"][0][k + 1].dump();
  }
  EXPECT_FALSE(diff.contains("selected")) << "the selection did not change";
  // The mirror keeps what it last sent, so a second update with no further change gives an empty
  // diff.
  EXPECT_TRUE(m->mirror.update(*m->document, {}, "again").diff.empty()) << "sent once";
}

TEST(SceneMirror, AChangeOfValuesComesWithTheSummaryAndTableOfHostemuRound) {
  auto m = Mirror();
  m->object(0).position = {0.0, 1.0, -0.5};
  // Setting `updateMessages` on Rig and Box makes them the two visited objects in the summary's "2
  // of 3".
  m->object(0).updateMessages = 1;
  // Box's second point moves x from 1 to 1.5. Its size goes from 2 to 2.5 in x, its box's greatest
  // x becomes 1.5, and the largest points change is 0.5.
  m->object(1).points[1].x = 1.5;
  m->object(1).updateMessages = 1;
  MirrorUpdate update = m->mirror.update(*m->document, {{"Object Tag\xc3\xa9 is not a point object", "f", 1, 14, 1}},
                                         "press 1001 (Round)");
  json report = json::parse(update.report);
  EXPECT_EQ(report["action"], "press 1001 (Round)");
  EXPECT_EQ(report["changedObjects"], 2);
  // Rig's position goes from 0.23, 1.07, -0.41 to 0, 1, -0.5, so all three coordinates change;
  // with Box's one coordinate that makes 4 values. The largest position change is 0.23, ahead of
  // 0.09 and 0.07. Tagé, named in the message passed in, is listed as not rounded.
  EXPECT_EQ(report["summary"], json::parse(R"json(["2 of 3 objects visited, 4 values changed in 2 objects",
    "largest change: position 0.23 (Rig), points 0.5 (Rig/Box)", "size not rounded, not point objects: Tagé"])json"));
  ASSERT_EQ(report["rows"].size(), 7u) << report["rows"].dump();
  // The first row is Rig's position, and the last is Box's size from 2, 1, 4 to 2.5, 1, 4.
  EXPECT_EQ(report["rows"][0], json::parse(R"({"index": 0, "object": "Rig", "value": "position",
    "before": "0.23, 1.07, -0.41", "after": "0, 1, -0.5", "changed": true})"));
  EXPECT_EQ(report["rows"][6], json::parse(R"({"index": 1, "object": "Rig/Box", "value": "size",
    "before": "2, 1, 4", "after": "2.5, 1, 4", "changed": true})"));
  json diff = json::parse(update.diff);
  // The moved point re-sends both Box's box and its points.
  EXPECT_EQ(diff["boxes"], json::parse("[[1, [-1, -0.5, -2, 1.5, 0.5, 2]]]"));
  EXPECT_EQ(diff["points"], json::parse("[[1, [-1, -0.5, -2, 1.5, 0.5, 2]]]"));

  // The next change is counted from here: visits and values alike.
  m->object(0).position.x = 1.0;
  // `updateMessages` still reads 1 from before, yet 0 visits are counted. Visits, like values, are
  // measured from the previous update; only `position.x` moved, from 0 to 1.
  json next = json::parse(m->mirror.update(*m->document, {}, "undo").report);
  EXPECT_EQ(next["summary"][0], "0 of 3 objects visited, 1 value changed in 1 object");
}

TEST(SceneMirror, ASelectionChangeSendsTheWholeSelectionAndNoReport) {
  auto m = Mirror();
  m->object(0).selected = false;
  m->object(2).selected = true;
  // The selection moves from Rig to Tagé. The diff carries the whole selection, [2], with no value
  // rows, and no report since no value changed.
  MirrorUpdate update = m->mirror.update(*m->document, {}, "select");
  EXPECT_TRUE(update.report.empty());
  json diff = json::parse(update.diff);
  EXPECT_EQ(diff["selected"], json::parse("[2]"));
  EXPECT_TRUE(diff["values"].empty());
}

TEST(SceneMirror, PointsPastWhatAPageIsSentAreDrawnAsTheirBoxOnly) {
  hostemu::Scene scene;
  scene.objects.resize(2);
  for (hostemu::SceneObject &o : scene.objects) {
    o.name = "Cloud";
    o.type = hostemu::SceneObjectType::polygon;
    o.points.assign(6, HostVector{1.0, 2.0, 3.0});
  }
  auto document = hostemu::makeDocument(scene);
  // Two clouds of 6 points make 12, past the mirror's 10. Only object 0's points are sent, while
  // both still get boxes.
  SceneMirror mirror(10);
  mirror.reset(scene, *document);
  json sent = json::parse(mirror.sceneJson(*document, 1, "clouds.json"));
  EXPECT_EQ(sent["boxes"].size(), 2u);
  ASSERT_EQ(sent["points"].size(), 1u);
  EXPECT_EQ(sent["points"][0][0], 0);
}

// The meshes of the Blender scene, as the session opens it.
struct GltfMirrored {
  hostemu::Scene scene;
  std::unique_ptr<hostemu::GltfScene> gltf;
  std::unique_ptr<hostemu::Document> document;
};

// The document is made from the scene before it is handed to `fillPoints`. The returned struct
// keeps the glTF alive for the mirror's later `reset` and `triangles` calls.
GltfMirrored ReadGltf() {
  GltfMirrored m;
  hostemu::SceneInput input =
      hostemu::readScene(std::filesystem::path(KWANTEL_TEST_DATA) / "gltf" / "scene.glb", hostemu::EulerOrder::xyz);
  EXPECT_FALSE(input.read.error) << input.read.error->message;
  m.scene = std::move(input.read.scene);
  m.gltf = std::move(input.gltf);
  m.document = hostemu::makeDocument(m.scene);
  m.gltf->fillPoints(*m.document);
  return m;
}

// Object name: the number of triangle indices the page is sent.
std::map<std::string, size_t> FacesSent(const json &sent) {
  std::map<std::string, size_t> faces;
  for (const json &entry : sent["faces"]) {
    // `entry[0]` is the object index. Each faces entry must have a points entry with the same
    // index, or the page would get faces it cannot draw.
    const size_t index = entry[0];
    bool withPoints = false;
    for (const json &points : sent["points"])
      withPoints = withPoints || points[0] == index;
    EXPECT_TRUE(withPoints) << "faces without their points: " << index;
    faces[sent["objects"][index]["name"]] = entry[1].size();
  }
  return faces;
}

TEST(SceneMirror, AGltfMeshsFacesGoWithItsPointsWithinTheirBudgets) {
  GltfMirrored m = ReadGltf();
  SceneMirror all;
  all.reset(m.scene, *m.document, m.gltf.get());
  const json sent = json::parse(all.sceneJson(*m.document, 1, "scene.glb"));
  // The pillars share a mesh whose points the host does not hand out: they
  // are shown all the same, from the file.
  const std::map<std::string, size_t> every = {
      {"Box", 36}, {"Plate", 36}, {"Pillar.A", 36}, {"Pillar.B", 36}, {"Spike", 18}};
  EXPECT_EQ(FacesSent(sent), every);
  std::map<std::string, json> pillars;
  for (const json &entry : sent["points"]) {
    const json &object = sent["objects"][entry[0].get<size_t>()];
    // `rfind` at position 0 is a prefix test for "Pillar".
    if (object["name"].get<std::string>().rfind("Pillar", 0) == 0) {
      EXPECT_EQ(object["locked"], true);
      EXPECT_EQ(object["pointCount"], 24);
      pillars[object["name"]] = entry[1];
    }
  }
  ASSERT_EQ(pillars.size(), 2u);
  EXPECT_EQ(pillars["Pillar.A"], pillars["Pillar.B"]);
  // Both pillars get identical points from the file: 24 points of 3 numbers each, 72 in all.
  EXPECT_EQ(pillars["Pillar.A"].size(), 3u * 24u);
  for (const json &entry : sent["faces"]) {
    std::vector<uint32_t> expected = *m.gltf->triangles(entry[0], 100);
    EXPECT_EQ(entry[1].get<std::vector<uint32_t>>(), expected);
  }

  // In the scene's order, each mesh while the budgets last: Box, Plate, the
  // two pillars and Spike have 12, 12, 12, 12 and 6 triangles, and 24, 21,
  // 24, 24 and 18 points.
  struct Budget {
    size_t points;
    size_t triangles;
    std::map<std::string, size_t> sent;
  };
  // Meshes go in scene order, and one that does not fit is skipped while later ones are still
  // tried. At 12 triangles, Box's 12 fit, then Plate's 12 would make 24 and Spike's 6 would make
  // 18, so only Box is sent. At 18, Spike's 6 fit after Box. At 30 points, only Box's 24 fit. At
  // 20, Box, Plate and the pillars are each too large, and Spike's 18 fit.
  const Budget budgets[] = {
      {1000, 12, {{"Box", 36}}},
      {1000, 18, {{"Box", 36}, {"Spike", 18}}},
      {30, 1000, {{"Box", 36}}},
      {20, 1000, {{"Spike", 18}}},
  };
  for (const Budget &budget : budgets) {
    SceneMirror mirror(budget.points, budget.triangles);
    mirror.reset(m.scene, *m.document, m.gltf.get());
    EXPECT_EQ(FacesSent(json::parse(mirror.sceneJson(*m.document, 1, "scene.glb"))), budget.sent)
        << budget.points << " points, " << budget.triangles << " triangles";
  }

  // A change of points sends the points; the faces stay as the page has them.
  HostObject &box = *m.document->objectsInOrderAdded()[sent["faces"][0][0].get<size_t>()];
  box.points[0].x += 0.5;
  json diff = json::parse(all.update(*m.document, {}, "press 1001").diff);
  EXPECT_EQ(diff["points"].size(), 1u);
  EXPECT_FALSE(diff.contains("faces"));
  // A later full scene still sends the faces exactly as they were first sent.
  EXPECT_EQ(json::parse(all.sceneJson(*m.document, 1, "scene.glb"))["faces"], sent["faces"]);

  // A scene of our own format has no faces.
  auto own = Mirror();
  // A scene in the own JSON format still has a `faces` key, as an empty array.
  EXPECT_EQ(json::parse(own->mirror.sceneJson(*own->document, 1, "demo.json"))["faces"], json::array());
}

TEST(SceneMirror, TheSceneForDownloadHasTheDocumentsValues) {
  auto m = Mirror();
  m->object(1).points[0].y = -0.75;
  m->object(2).selected = true;
  m->mirror.update(*m->document, {}, "press 1001");
  // After `update`, the mirror's scene holds the document's moved point and new selection, while
  // Rig's untouched position stays 0.23.
  const hostemu::Scene &scene = m->mirror.scene();
  EXPECT_EQ(scene.objects[1].points[0].y, -0.75);
  EXPECT_TRUE(scene.objects[2].selected);
  EXPECT_EQ(scene.objects[0].position.x, 0.23);
  EXPECT_EQ(m->object(1).points.size(), 2u) << "the document keeps its points";
}

}  // namespace
