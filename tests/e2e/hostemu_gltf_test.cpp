// hostemu round and run on glTF 2.0 files end to end: real files exported
// by Blender and transformed by gltf-transform (tests/data/gltf/), judged by
// the Khronos validator and byte by byte against their input.
#include "gltf_checks.h"
#include "hostemu_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using hostemu_test::ExpectValidLike;
using hostemu_test::GltfJson;
using hostemu_test::GltfParts;
using hostemu_test::ProgramRun;
using hostemu_test::ReadFile;
using hostemu_test::RunHostemu;
using hostemu_test::ScratchFolder;
using hostemu_test::WriteFile;
using Json = nlohmann::ordered_json;

// Fixture folder; its separate subfolder keeps scene.gltf with its external buffer scene.bin and
// image checker.png.
const std::filesystem::path kData = std::filesystem::path(KWANTEL_TEST_DATA) / "gltf";

// Runs hostemu round from input to output with the Windows module, extra options after the fixed
// ones; the tests expect exit status 0 on success and 2 on refusal.
ProgramRun Round(const ScratchFolder &scratch, const std::filesystem::path &input, const std::filesystem::path &output,
                 std::vector<std::string> options = {}) {
  std::vector<std::string> arguments = {"round",         input.string(), "-o",
                                        output.string(), "--module",     KWANTEL_WINDOWS_MODULE};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return RunHostemu(scratch, arguments);
}

// The document with what a rounding may change taken out: the transforms of
// nodes, the bounds of accessors, the URIs of buffers and images.
Json WithoutRoundedValues(Json document) {
  // The only keys a rounding may change: node transforms (a changed matrix is replaced by
  // translation, rotation and scale), accessor bounds after points move, and URIs renamed after
  // the output.
  const std::pair<const char *, std::vector<const char *>> changeable[] = {
      {"nodes", {"translation", "rotation", "scale", "matrix"}},
      {"accessors", {"min", "max"}},
      {"buffers", {"uri"}},
      {"images", {"uri"}}};
  for (const auto &[list, keys] : changeable) {
    // Lists a document lacks, e.g. no images, are skipped; checking first keeps operator[] from
    // adding a null entry that would make the two dumps differ.
    if (!document.contains(list))
      continue;
    for (Json &entry : document[list]) {
      for (const char *key : keys)
        entry.erase(key);
    }
  }
  return document;
}

// One structure each: binary, separate files, embedded data URIs, quantized, Draco- and
// meshopt-compressed, sparse accessors, matrix transforms and overlapping buffer views.
const char *const kFixtures[] = {"scene.glb",   "separate/scene.gltf", "embedded.gltf", "quantize.glb", "draco.glb",
                                 "meshopt.glb", "sparse.glb",          "matrix.gltf",   "overlap.gltf"};

// Pairs each fixture with an output extension, so every fixture is rounded both into .glb and into
// .gltf.
class GltfRoundTrip : public testing::TestWithParam<std::tuple<const char *, const char *>> {};

TEST_P(GltfRoundTrip, IsValidAndKeepsEverythingItDidNotRound) {
  const auto [fixture, extension] = GetParam();
  ScratchFolder scratch;
  const std::filesystem::path input = kData / fixture;
  const std::filesystem::path output = scratch / (std::string("out") + extension);
  // --scope all visits every node, and a 0.5 position step is expected to move at least one node
  // in every fixture.
  const ProgramRun run = Round(scratch, input, output, {"--scope", "all", "--position-step", "0.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectValidLike(scratch, input, output);
  const Json before = GltfJson(input);
  const Json after = GltfJson(output);
  // Key order, unknown properties, extensions and extras everywhere: the same
  // document once the rounded values are set aside.
  EXPECT_EQ(WithoutRoundedValues(after).dump(), WithoutRoundedValues(before).dump());
  // Without this, a round that changed nothing would pass the equality above.
  EXPECT_NE(after["nodes"].dump(), before["nodes"].dump()) << "nothing was rounded";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GltfRoundTrip,
                         testing::Combine(testing::ValuesIn(kFixtures), testing::Values(".glb", ".gltf")),
                         [](const auto &info) {
                           // gtest names allow only letters, digits and underscores, so
                           // "separate/scene.gltf" with ".glb" becomes "separate_scene_gltf_glb".
                           std::string name = std::string(std::get<0>(info.param)) + std::get<1>(info.param);
                           for (char &c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           }
                           return name;
                         });

// With position, rotation and scale all off, round must be a pure copy: a .glb byte for byte, a
// .gltf up to the renamed buffer URI.
TEST(GltfRound, NothingRoundedGivesTheInputBackByteForByte) {
  for (const char *fixture : kFixtures) {
    ScratchFolder scratch;
    const std::filesystem::path input = kData / fixture;
    const std::string extension = input.extension().string();
    const std::filesystem::path output = scratch / ("out" + extension);
    const ProgramRun run =
        Round(scratch, input, output, {"--scope", "all", "--no-position", "--no-rotation", "--no-scale"});
    ASSERT_EQ(run.status, 0) << fixture << run.err;
    if (extension == ".glb") {
      EXPECT_EQ(ReadFile(output), ReadFile(input)) << fixture;
      continue;
    }
    // A .gltf names its buffer after the output; nothing else differs.
    std::string text = ReadFile(input);
    const Json document = GltfJson(input);
    for (const Json &buffer : document["buffers"]) {
      const std::string uri = buffer.value("uri", "");
      // Data URIs stay inside the JSON; only an external buffer is written beside the output as
      // out.bin, so only its quoted URI is swapped in the expected text and its bytes compared
      // with the input's file.
      if (uri.rfind("data:", 0) != 0) {
        // Replaces the URI with its two quotes, hence uri.size() + 2 characters.
        text.replace(text.find("\"" + uri + "\""), uri.size() + 2, "\"out.bin\"");
        EXPECT_EQ(ReadFile(scratch / "out.bin"), ReadFile(input.parent_path() / uri)) << fixture;
      }
    }
    EXPECT_EQ(ReadFile(output), text) << fixture;
  }
}

TEST(GltfRound, OnlyTheBytesOfChangedPositionsChange) {
  // Sizes rounded: the boxes' points move, and with them the bounds of their
  // POSITION accessors; indices, normals, UVs and every other byte stay.
  ScratchFolder scratch;
  const std::filesystem::path input = kData / "scene.glb";
  const std::filesystem::path output = scratch / "out.glb";
  const ProgramRun run = Round(scratch, input, output, {"--scope", "all"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string before = GltfParts(input).bin;
  const std::string after = GltfParts(output).bin;
  ASSERT_EQ(before.size(), after.size());
  const Json document = GltfJson(input);
  // One flag per byte of the BIN chunk: 1 where a POSITION array of an unshared mesh lies, the
  // only bytes allowed to differ.
  std::vector<char> mayChange(before.size(), 0);
  std::set<size_t> changedAccessors;
  std::map<size_t, int> meshUsers;
  // Counts nodes per mesh: points of a mesh used by two nodes cannot move for one alone, so its
  // bytes must stay, as the Pillar.A line in the summary reports.
  for (const Json &node : document["nodes"]) {
    if (node.contains("mesh"))
      ++meshUsers[node["mesh"].get<size_t>()];
  }
  for (const auto &[mesh, users] : meshUsers) {
    if (users > 1)
      continue;
    // Only the first primitive's POSITION is marked, and its length is count × 12, three float32
    // per point: 24 points at offset 0 cover bytes 0 to 287.
    const size_t a = document["meshes"][mesh]["primitives"][0]["attributes"]["POSITION"].get<size_t>();
    const Json &accessor = document["accessors"][a];
    const Json &view = document["bufferViews"][accessor["bufferView"].get<size_t>()];
    const size_t from = view.value("byteOffset", size_t{0}) + accessor.value("byteOffset", size_t{0});
    const size_t length = accessor["count"].get<size_t>() * 12;
    std::fill(mayChange.begin() + from, mayChange.begin() + from + length, 1);
    // Records accessors whose bytes did move, so their min can be required to change below.
    if (before.compare(from, length, after, from, length) != 0)
      changedAccessors.insert(a);
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (!mayChange[i]) {
      // ASSERT stops at the first stray byte instead of reporting every later one.
      ASSERT_EQ(before[i], after[i]) << "byte " << i << " of the BIN chunk";
    }
  }
  // At least one accessor must have moved, else the byte check above proves nothing.
  ASSERT_FALSE(changedAccessors.empty());
  const Json out = GltfJson(output);
  for (size_t a : changedAccessors)
    EXPECT_NE(out["accessors"][a]["min"], document["accessors"][a]["min"]) << "accessors[" << a << "]";
  EXPECT_NE(run.err.find("points not accessible: Pillar.A (mesh shared by 2 nodes)"), std::string::npos) << run.err;
}

// For each structure whose points round cannot move in place, the summary must name the node and
// the reason.
TEST(GltfRound, LockedPointsSayWhy) {
  struct Case {
    const char *fixture;
    const char *line;
    bool binKept;  // no other mesh of the file has points that round
  };
  const Case cases[] = {
      {"quantize.glb", "Rig/Box (quantized, KHR_mesh_quantization)", true},
      {"draco.glb", "Rig/Box (Draco-compressed, KHR_draco_mesh_compression)", true},
      {"meshopt.glb", "Rig/Box (meshopt-compressed, EXT_meshopt_compression)", true},
      {"sparse.glb", "Spike (sparse accessor)", false},
      {"overlap.gltf", "Left (positions overlapping another mesh's in buffers[0])", false},
      {"overlap.gltf", "Right (positions overlapping another mesh's in buffers[0])", false},
      {"overlap.gltf", "Twin.A (positions shared with another mesh)", false},
      {"overlap.gltf", "Skewed (positions of two primitives overlapping out of step in buffers[0])", false},
  };
  for (const Case &c : cases) {
    ScratchFolder scratch;
    const std::filesystem::path output = scratch / "out.glb";
    const ProgramRun run = Round(scratch, kData / c.fixture, output, {"--scope", "all"});
    ASSERT_EQ(run.status, 0) << c.fixture << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << c.fixture << "\n" << run.err;
    if (c.binKept) {
      // The compressed and quantized files have nothing else that rounds, so their whole BIN chunk
      // must come back unchanged.
      EXPECT_EQ(GltfParts(output).bin, GltfParts(kData / c.fixture).bin) << c.fixture;
    }
  }
}

TEST(GltfRound, PositionsThatShareBytesMoveTogetherOrNotAtAll) {
  // overlap.gltf, one buffer: Left and Right read overlapping bytes, Twin.A
  // and Twin.B one accessor, Skewed's two primitives the same bytes four
  // bytes apart: none of them may move. Apart's points lie right after
  // Right's, and Folded's two primitives read one array of points, the
  // second within the first: both round, with the bounds of every accessor
  // they changed.
  ScratchFolder scratch;
  const std::filesystem::path input = kData / "overlap.gltf";
  // A round with every channel off gives the baseline BIN chunk, written as .glb like the real
  // output so the two chunks line up byte for byte.
  const ProgramRun kept = Round(scratch, input, scratch / "kept.glb", {"--no-position", "--no-rotation", "--no-scale"});
  const ProgramRun run = Round(scratch, input, scratch / "out.glb", {"--scope", "all"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectValidLike(scratch, input, scratch / "out.glb");
  const std::string before = GltfParts(scratch / "kept.glb").bin;
  const std::string after = GltfParts(scratch / "out.glb").bin;
  ASSERT_EQ(before.size(), after.size());
  const Json document = GltfJson(input);
  const Json rounded = GltfJson(scratch / "out.glb");
  // The test expects only bufferViews 1 and 3, the views of Apart's and Folded's points in
  // overlap.gltf, to change; every other view must come out identical.
  const std::set<size_t> movingViews = {1, 3};
  const Json &views = document["bufferViews"];
  for (size_t v = 0; v < views.size(); ++v) {
    const size_t from = views[v].value("byteOffset", size_t{0});
    const size_t length = views[v]["byteLength"].get<size_t>();
    EXPECT_EQ(before.compare(from, length, after, from, length) != 0, movingViews.count(v) == 1)
        << "bufferViews[" << v << "]";
  }
  const Json &accessors = document["accessors"];
  for (size_t a = 0; a < accessors.size(); ++a) {
    // An accessor's bounds must change exactly when the view it reads moved.
    const bool moves = movingViews.count(accessors[a]["bufferView"].get<size_t>()) == 1;
    EXPECT_EQ(
        rounded["accessors"][a]["min"] != accessors[a]["min"] || rounded["accessors"][a]["max"] != accessors[a]["max"],
        moves)
        << "accessors[" << a << "]";
  }
  // A node whose points round gets no locked-points line, which would begin with its name and "
  // (".
  EXPECT_EQ(run.err.find("Apart ("), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Folded ("), std::string::npos) << run.err;
}

// Matches the written text exactly, so these checks cover number formatting and where replaced
// keys go, not only values.
TEST(GltfRound, MatricesNumberTextAndRotationsOnTheGrid) {
  ScratchFolder scratch;
  const std::filesystem::path output = scratch / "matrix.gltf";
  const ProgramRun run = Round(scratch, kData / "matrix.gltf", output, {"--scope", "all"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = ReadFile(output);
  // A matrix that changed becomes translation, rotation and scale in its place.
  EXPECT_NE(
      text.find(
          R"("name": "Turned", "extras": {"x": 1.10},)"
          "\n      "
          R"("translation":[1,2,-3],"rotation":[0,0.7071067811865475,0,0.7071067811865476],"scale":[2,1.5,1] },)"),
      std::string::npos)
      << text;
  // A sheared matrix stays, and the summary says why.
  EXPECT_NE(text.find(R"("matrix": [1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0.96, 0, 0, 1])"), std::string::npos);
  EXPECT_NE(run.err.find("transform kept as in the file, matrix with shear: Sheared"), std::string::npos) << run.err;
  // Untouched numbers keep their text, changed ones get the shortest.
  EXPECT_NE(text.find(R"("translation": [ 1 , 1e2 , -0.0 ], "rotation": [0, 0, 0, 1], "scale": [1.0, 1.00, 1E0])"),
            std::string::npos);
  // 90° about y in seven digits is on the grid: not re-rounded.
  EXPECT_NE(text.find(R"("rotation": [0.0, 0.7071068, 0.0, 0.7071068])"), std::string::npos);
  // The points moved: bounds recomputed as the shortest float32 text.
  EXPECT_NE(text.find(R"("min": [-1.5, -0.5, 0.050000012], "max": [1.5, 0.5, 1.05])"), std::string::npos) << text;
  // A node outside the default scene is kept, not visited.
  EXPECT_NE(text.find(R"({ "name": "Elsewhere", "translation": [0.3, 0, 0] })"), std::string::npos);
  // Elsewhere is outside the default scene and so is not counted among the visited objects.
  EXPECT_NE(run.err.find("4 of 4 objects visited"), std::string::npos) << run.err;
}

// A node whose rotation is 30° about x, then 40° about y (about fixed axes),
// written as a quaternion in the lower hemisphere (w < 0), 0.3 off the grid
// in translation.
std::string TurnedNode() {
  // Degrees to radians.
  const double d = 0.017453292519943295;
  // q = qy(40°) · qx(30°), negated.
  const double cx = std::cos(15 * d), sx = std::sin(15 * d), cy = std::cos(20 * d), sy = std::sin(20 * d);
  // qy·qx expanded in x, y, z, w order gives x = cy·sx, y = sy·cx, z = −sy·sx, w = cy·cx; negating
  // all four keeps the rotation but puts w below zero.
  const double q[4] = {-(cy * sx), -(sy * cx), -(-sy * sx), -(cy * cx)};
  char rotation[160];
  // %.17g prints enough digits for each double to read back exactly, so the file holds the
  // computed quaternion bit for bit.
  std::snprintf(rotation, sizeof rotation, "[%.17g,%.17g,%.17g,%.17g]", q[0], q[1], q[2], q[3]);
  return std::string(
             R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"N","rotation":)") +
         rotation + R"(,"translation":[0.3,0,0]}]})";
}

// The node turns 30° and 40°, multiples of the 5° step; the test expects xyz to find these grid
// angles and leave the file alone, while zyx and yxz give off-grid angles that are rounded.
TEST(GltfRound, EulerOrdersAreTheDocumentedOnes) {
  ScratchFolder scratch;
  const std::filesystem::path input = scratch / "turned.gltf";
  WriteFile(input, TurnedNode());
  const Json original = GltfJson(input)["nodes"][0]["rotation"];
  struct Case {
    const char *order;
    bool rotationChanges;
  };
  for (const Case &c : {Case{"xyz", false}, Case{"zyx", true}, Case{"yxz", true}}) {
    const std::filesystem::path output = scratch / (std::string(c.order) + ".gltf");
    const ProgramRun run =
        Round(scratch, input, output, {"--euler-order", c.order, "--rotation-step", "5", "--no-position"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json rotation = GltfJson(output)["nodes"][0]["rotation"];
    if (!c.rotationChanges) {
      // On the grid in this order: the very same text comes back.
      EXPECT_EQ(ReadFile(output), ReadFile(input)) << c.order;
      continue;
    }
    EXPECT_NE(rotation, original) << c.order;
    // dot > 0 means the rounded quaternion kept the original's sign (w < 0) instead of flipping to
    // its negation; length is the squared norm, which must stay 1.
    double dot = 0.0, length = 0.0;
    for (size_t i = 0; i < 4; ++i) {
      dot += rotation[i].get<double>() * original[i].get<double>();
      length += rotation[i].get<double>() * rotation[i].get<double>();
    }
    EXPECT_GT(dot, 0.0) << c.order << ": the quaternion left the original's hemisphere";
    EXPECT_NEAR(length, 1.0, 1e-12) << c.order;
    ExpectValidLike(scratch, input, output);
  }
}

TEST(GltfRound, SelectionByDefaultIsTheSceneAndSelectNarrowsIt) {
  ScratchFolder scratch;
  const std::filesystem::path input = kData / "scene.glb";
  // scene.glb's default scene holds every node, so the default scope must give exactly the bytes
  // of --scope all.
  ASSERT_EQ(Round(scratch, input, scratch / "all.glb", {"--scope", "all"}).status, 0);
  ASSERT_EQ(Round(scratch, input, scratch / "default.glb").status, 0);
  EXPECT_EQ(ReadFile(scratch / "default.glb"), ReadFile(scratch / "all.glb"));

  const ProgramRun run = Round(scratch, input, scratch / "pillar.glb", {"--select", "Pillar.A"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json before = GltfJson(input)["nodes"];
  const Json after = GltfJson(scratch / "pillar.glb")["nodes"];
  // Nodes are compared by index: only the selected node may differ.
  for (size_t n = 0; n < before.size(); ++n) {
    if (before[n]["name"] == "Pillar.A") {
      EXPECT_NE(after[n], before[n]);
    } else {
      EXPECT_EQ(after[n], before[n]) << before[n]["name"];
    }
  }
  // An unknown name is refused with status 2, names the option in the message, and writes no
  // output.
  const ProgramRun unknown = Round(scratch, input, scratch / "none.glb", {"--select", "Nobody"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--select Nobody"), std::string::npos) << unknown.err;
  EXPECT_FALSE(std::filesystem::exists(scratch / "none.glb"));
}

TEST(GltfRound, ConversionsWriteCompleteFilesAndNeverTheInput) {
  ScratchFolder scratch;
  // .glb to .gltf: the BIN chunk becomes a buffer beside it under its name.
  ASSERT_EQ(Round(scratch, kData / "scene.glb", scratch / "from-glb.gltf").status, 0);
  // The buffer is named after the output's stem, from-glb.gltf giving from-glb.bin.
  EXPECT_EQ(GltfJson(scratch / "from-glb.gltf")["buffers"][0]["uri"], "from-glb.bin");
  EXPECT_TRUE(std::filesystem::exists(scratch / "from-glb.bin"));
  ExpectValidLike(scratch, kData / "scene.glb", scratch / "from-glb.gltf");

  // .gltf to .glb elsewhere: the buffer goes into the BIN chunk, the image
  // is copied beside the output under its URI.
  std::filesystem::create_directories(scratch / "elsewhere");
  const std::filesystem::path glb = scratch / "elsewhere" / "x.glb";
  ASSERT_EQ(Round(scratch, kData / "separate" / "scene.gltf", glb).status, 0);
  EXPECT_FALSE(GltfJson(glb)["buffers"][0].contains("uri"));
  EXPECT_EQ(ReadFile(scratch / "elsewhere" / "checker.png"), ReadFile(kData / "separate" / "checker.png"));
  ExpectValidLike(scratch, kData / "separate" / "scene.gltf", glb);

  // The input's folder: its buffer scene.bin must not be replaced.
  std::filesystem::copy(kData / "separate", scratch / "input");
  const std::string bin = ReadFile(scratch / "input" / "scene.bin");
  // Writing over the input itself is refused with status 2 and leaves scene.gltf as it was;
  // writing rounded.gltf into the same folder must still leave scene.bin untouched.
  const ProgramRun refused = Round(scratch, scratch / "input" / "scene.gltf", scratch / "input" / "scene.gltf");
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("which is never changed"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(scratch / "input" / "scene.gltf"), ReadFile(kData / "separate" / "scene.gltf"));
  ASSERT_EQ(Round(scratch, scratch / "input" / "scene.gltf", scratch / "input" / "rounded.gltf").status, 0);
  EXPECT_EQ(ReadFile(scratch / "input" / "scene.bin"), bin);
  // Writing in the input's folder leaves the image URI as it is.
  EXPECT_EQ(GltfJson(scratch / "input" / "rounded.gltf")["images"][0]["uri"], "checker.png");

  // An image that is not there keeps its URI: nothing is there to reach.
  std::filesystem::remove(scratch / "input" / "checker.png");
  ASSERT_EQ(Round(scratch, scratch / "input" / "scene.gltf", scratch / "elsewhere" / "y.gltf").status, 0);
  EXPECT_EQ(GltfJson(scratch / "elsewhere" / "y.gltf")["images"][0]["uri"], "checker.png");

  // glTF to the JSON scene format works; the reverse is refused up front.
  ASSERT_EQ(Round(scratch, kData / "scene.glb", scratch / "scene.json").status, 0);
  const ProgramRun reverse = Round(scratch, scratch / "scene.json", scratch / "back.glb");
  EXPECT_EQ(reverse.status, 2);
  EXPECT_NE(reverse.err.find("written only from a glTF scene"), std::string::npos) << reverse.err;
}

// The --do script runs its steps in order on the loaded scene; after the undo, the written file
// must equal the input byte for byte.
TEST(GltfRun, UndoGivesTheFileBackByteForByte) {
  ScratchFolder scratch;
  const std::filesystem::path output = scratch / "undone.glb";
  const ProgramRun run =
      RunHostemu(scratch, {"run", "--scene", (kData / "scene.glb").string(), "--out", output.string(), "--module",
                           KWANTEL_WINDOWS_MODULE, "--do", "invoke; press 1001; undo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(output), ReadFile(kData / "scene.glb"));
}

// Each case breaks a valid file in one place; round must exit 2 with a single line naming the file
// and the place, and write no output.
TEST(GltfRound, FaultyFilesAreRefusedWithThePlace) {
  struct Case {
    const char *name;
    std::string content;
    const char *says;
  };
  const std::string valid = ReadFile(kData / "matrix.gltf");
  // Replaces the first occurrence of from in matrix.gltf, so each case changes exactly one spot,
  // e.g. the first "count": 3 becomes 4, running accessors[0] past its buffer.
  auto with = [&](const std::string &from, const std::string &to) {
    std::string text = valid;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string glb = ReadFile(kData / "scene.glb");
  // The two .glb cases cut scene.glb in half, so its declared length exceeds the file, and set the
  // header's 4-byte version field, after the magic, to 1.
  const Case cases[] = {
      {"NotJson.gltf", "{ \"asset\": ", "not JSON"},
      {"Version1.gltf", with("\"version\": \"2.0\"", "\"version\": \"1.0\""), "asset.version"},
      {"ChildOutOfRange.gltf", with("\"children\": [4]", "\"children\": [9]"), "nodes[2].children[0]"},
      {"Cycle.gltf", with("\"children\": [4]", "\"children\": [2]"), "nodes[2]: reached twice"},
      {"ShortRotation.gltf", with("[0, 0, 0, 1]", "[0, 0, 1]"), "nodes[2].rotation: must be 4 numbers"},
      {"WrongKind.gltf", with("\"mesh\": 0", "\"mesh\": \"zero\""), "nodes[4].mesh"},
      {"PastTheBuffer.gltf", with("\"count\": 3", "\"count\": 4"), "accessors[0]"},
      {"BadBase64.gltf", with("base64,", "base64,*"), "buffers[0].uri"},
      {"MissingBuffer.gltf", with("data:application/octet-stream;base64,", "missing.bin#"), "buffers[0]"},
      {"Truncated.glb", glb.substr(0, glb.size() / 2), "but the file has"},
      {"Version1.glb", glb.substr(0, 4) + std::string("\1\0\0\0", 4) + glb.substr(8), "version 1"},
  };
  for (const Case &c : cases) {
    ScratchFolder scratch;
    const std::filesystem::path input = scratch / c.name;
    WriteFile(input, c.content);
    const std::filesystem::path output = scratch / ("out" + input.extension().string());
    const ProgramRun run = Round(scratch, input, output);
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
    // Prints the whole of stderr once when either the status or the message is wrong, next to the
    // narrower checks that follow.
    if (run.status != 2 || run.err.find(c.says) == std::string::npos)
      ADD_FAILURE() << c.name << " printed: " << run.err;
    EXPECT_NE(run.err.find(input.string()), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    // One line exactly: the refusal must not be followed by a summary or other output.
    EXPECT_EQ(hostemu_test::Lines(run.err).size(), 1u) << c.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
  }
}

TEST(GltfRound, ManyFilesIntoAFolderOneBadOneReported) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch / "in");
  std::filesystem::create_directories(scratch / "out");
  // Only the four magic bytes, a .glb header cut short.
  WriteFile(scratch / "in" / "broken.glb", "glTF");
  const ProgramRun run = RunHostemu(
      scratch, {"round", (kData / "scene.glb").string(), (scratch / "in" / "broken.glb").string(),
                (kData / "matrix.gltf").string(), (std::filesystem::path(KWANTEL_TEST_DATA) / "worked.json").string(),
                "-o", (scratch / "out").string(), "--module", KWANTEL_WINDOWS_MODULE, "--scope", "all"});
  // One failed input makes the whole run exit 2, yet the other three files are still written.
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("3 of 4 files rounded"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("failed: " + (scratch / "in" / "broken.glb").string()), std::string::npos) << run.err;
  for (const char *name : {"scene.glb", "matrix.gltf", "worked.json"}) {
    EXPECT_TRUE(std::filesystem::exists(scratch / "out" / name)) << name;
    // Each output's name must be followed by its own summary line starting with "hostemu: ".
    EXPECT_NE(run.err.find(std::string(name) + "\nhostemu: "), std::string::npos) << name << ": no summary";
  }
  // Each file as a round of its own would have it.
  ASSERT_EQ(Round(scratch, kData / "scene.glb", scratch / "single.glb", {"--scope", "all"}).status, 0);
  // Rounding in a batch must give the same bytes as rounding the file alone.
  EXPECT_EQ(ReadFile(scratch / "out" / "scene.glb"), ReadFile(scratch / "single.glb"));
  // Two inputs of one name would meet in the folder: refused before any work.
  const ProgramRun clash =
      RunHostemu(scratch, {"round", (kData / "scene.glb").string(), (scratch / "out" / "scene.glb").string(), "-o",
                           (scratch / "in").string(), "--module", KWANTEL_WINDOWS_MODULE});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("another input has the name"), std::string::npos) << clash.err;
}

}  // namespace
