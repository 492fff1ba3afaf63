// The faces of glTF meshes as the page draws them: triangle lists, strips
// and fans, indexed by bytes, shorts and ints or not indexed, as indices
// into the node's points (each POSITION accessor once, in primitive order);
// points and lines without faces; indices that cannot be trusted left out;
// and the meshes of a file exported by Blender.
#include "files/gltf_scene.h"
#include "files/scene_formats.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <map>

namespace {

using nlohmann::json;

struct Primitive {
  std::string points;   // "A" (4 points) or "B" (3 points)
  int mode = -1;        // -1: not written, the default of triangles
  std::string indices;  // "" none; "list8", "strip16", "fan32", "bad16" or "sparse"
};

struct Case {
  const char *what;
  std::vector<Primitive> primitives;
  std::vector<uint32_t> triangles;
};

// One buffer: the points A and B, then index lists of three sizes.
std::string Bytes() {
  std::string bytes(128, '\0');
  const float a[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float b[] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
  const uint8_t list8[] = {0, 1, 2, 0, 2, 3};
  const uint16_t strip16[] = {0, 1, 2, 3};
  const uint32_t fan32[] = {0, 1, 2, 3};
  const uint16_t bad16[] = {0, 1, 9, 0, 1, 3};
  std::memcpy(&bytes[0], a, sizeof a);
  std::memcpy(&bytes[48], b, sizeof b);
  std::memcpy(&bytes[84], list8, sizeof list8);
  std::memcpy(&bytes[92], strip16, sizeof strip16);
  std::memcpy(&bytes[100], fan32, sizeof fan32);
  std::memcpy(&bytes[116], bad16, sizeof bad16);
  return bytes;
}

// A file of one node a case, each with a mesh of its own and points of its
// own: points whose bytes another mesh reads would be locked.
json Document(const std::vector<Case> &cases) {
  std::string bytes = Bytes();
  json document = {{"asset", {{"version", "2.0"}}}, {"scenes", {{{"nodes", json::array()}}}}};
  document["bufferViews"] = {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
                             {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 36}},
                             {{"buffer", 0}, {"byteOffset", 84}, {"byteLength", 6}},
                             {{"buffer", 0}, {"byteOffset", 92}, {"byteLength", 8}},
                             {{"buffer", 0}, {"byteOffset", 100}, {"byteLength", 16}},
                             {{"buffer", 0}, {"byteOffset", 116}, {"byteLength", 12}}};
  const std::map<std::string, std::pair<int, int>> indexViews = {
      {"list8", {2, 5121}}, {"strip16", {3, 5123}}, {"fan32", {4, 5125}}, {"bad16", {5, 5123}}};
  json &accessors = document["accessors"] = json::array();
  for (size_t m = 0; m < cases.size(); ++m) {
    json mesh = {{"primitives", json::array()}};
    std::map<std::string, size_t> positions;  // of this mesh: another mesh's would lock the points
    for (const Primitive &p : cases[m].primitives) {
      if (!positions.contains(p.points)) {
        // A copy of the points' bytes (view 0 or 1) for this mesh alone.
        const size_t from = p.points == "A" ? 0 : 48;
        const size_t length = p.points == "A" ? 48 : 36;
        document["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bytes.size()}, {"byteLength", length}});
        bytes.append(bytes, from, length);
        positions[p.points] = accessors.size();
        accessors.push_back({{"bufferView", document["bufferViews"].size() - 1},
                             {"componentType", 5126},
                             {"count", p.points == "A" ? 4 : 3},
                             {"type", "VEC3"}});
      }
      json primitive = {{"attributes", {{"POSITION", positions[p.points]}}}};
      if (p.mode >= 0)
        primitive["mode"] = p.mode;
      if (p.indices == "sparse") {
        primitive["indices"] = accessors.size();
        accessors.push_back({{"componentType", 5123},
                             {"count", 3},
                             {"type", "SCALAR"},
                             {"sparse",
                              {{"count", 1},
                               {"indices", {{"bufferView", 3}, {"componentType", 5123}}},
                               {"values", {{"bufferView", 3}, {"byteOffset", 2}}}}}});
      } else if (!p.indices.empty()) {
        const auto [view, type] = indexViews.at(p.indices);
        primitive["indices"] = accessors.size();
        accessors.push_back({{"bufferView", view},
                             {"componentType", type},
                             {"count", p.indices == "list8"   ? 6
                                       : p.indices == "bad16" ? 6
                                                              : 4},
                             {"type", "SCALAR"}});
      }
      mesh["primitives"].push_back(primitive);
    }
    document["meshes"].push_back(mesh);
    document["nodes"].push_back({{"name", cases[m].what}, {"mesh", m}});
    document["scenes"][0]["nodes"].push_back(m);
  }
  document["buffers"] = {{{"byteLength", bytes.size()},
                          {"uri", hostemu::encodeDataUri("application/octet-stream", bytes.data(), bytes.size())}}};
  return document;
}

struct Read {
  hostemu::Scene scene;
  std::unique_ptr<hostemu::GltfScene> gltf;
};

Read ReadFile(const std::filesystem::path &file) {
  hostemu::SceneInput input = hostemu::readScene(file, hostemu::EulerOrder::xyz);
  EXPECT_FALSE(input.read.error) << input.read.error->message;
  return Read{std::move(input.read.scene), std::move(input.gltf)};
}

TEST(GltfFaces, EachKindOfPrimitiveGivesItsTrianglesAsIndicesIntoTheNodesPoints) {
  const std::vector<Case> cases = {
      {"list of bytes", {{"A", -1, "list8"}}, {0, 1, 2, 0, 2, 3}},
      {"list without indices", {{"B", 4, ""}}, {0, 1, 2}},
      {"strip of shorts", {{"A", 5, "strip16"}}, {0, 1, 2, 1, 3, 2}},
      {"fan of ints", {{"A", 6, "fan32"}}, {1, 2, 0, 2, 3, 0}},
      {"strip without indices", {{"A", 5, ""}}, {0, 1, 2, 1, 3, 2}},
      {"points", {{"A", 0, "list8"}}, {}},
      {"lines", {{"A", 1, "list8"}}, {}},
      {"line strip", {{"A", 3, ""}}, {}},
      {"two primitives, two sets of points", {{"A", -1, "list8"}, {"B", -1, ""}}, {0, 1, 2, 0, 2, 3, 4, 5, 6}},
      {"two primitives on the same points", {{"A", -1, "list8"}, {"A", -1, ""}}, {0, 1, 2, 0, 2, 3, 0, 1, 2}},
      {"an index past the points", {{"A", -1, "bad16"}}, {0, 1, 3}},
      {"sparse indices", {{"A", -1, "sparse"}}, {}},
  };
  TempDir folder;
  const std::filesystem::path file = folder / "faces.gltf";
  std::ofstream(file) << Document(cases).dump();
  Read read = ReadFile(file);
  ASSERT_TRUE(read.gltf);
  ASSERT_EQ(read.scene.objects.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    std::optional<std::vector<uint32_t>> triangles = read.gltf->triangles(k, 100);
    ASSERT_TRUE(triangles) << cases[k].what;
    EXPECT_EQ(*triangles, cases[k].triangles) << cases[k].what;
  }
  // More triangles than asked for: none, the mesh is drawn by its points.
  EXPECT_FALSE(read.gltf->triangles(0, 1));
  EXPECT_EQ(read.gltf->triangles(0, 2)->size(), 6u);
}

TEST(GltfFaces, BlendersMeshesHaveTheirTrianglesSharedMeshesIncluded) {
  Read read = ReadFile(std::filesystem::path(KWANTEL_TEST_DATA) / "gltf" / "scene.glb");
  ASSERT_TRUE(read.gltf);
  std::map<std::string, size_t> triangles;
  for (size_t k = 0; k < read.scene.objects.size(); ++k) {
    std::optional<std::vector<uint32_t>> found = read.gltf->triangles(k, 1000);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size() % 3, 0u);
    // Indices into the points handed out, or those shown where the host
    // hands out none.
    const size_t points = read.gltf->pointCount(k) + read.gltf->shownPointCount(k);
    for (uint32_t index : *found)
      EXPECT_LT(index, points) << read.scene.objects[k].name;
    triangles[read.scene.objects[k].name] = found->size() / 3;
  }
  // Boxes of twelve triangles, a spike of six; the pillars share a mesh
  // whose points the host does not hand out, shown all the same; nulls
  // have none.
  const std::map<std::string, size_t> expected = {{"Rig", 0},       {"Box", 12},  {"Plate", 12}, {"Pillar.A", 12},
                                                  {"Pillar.B", 12}, {"Spike", 6}, {"Camera", 0}, {"Lamp", 0}};
  EXPECT_EQ(read.gltf->shownPointCount(2), 0u) << "Plate's points are handed out";
  const std::vector<HostVector> a = read.gltf->shownPoints(3), b = read.gltf->shownPoints(4);
  ASSERT_EQ(a.size(), 24u);
  ASSERT_EQ(b.size(), 24u);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(HostVector)), 0) << "the pillars show one mesh";
  EXPECT_EQ(triangles, expected);
}

}  // namespace
