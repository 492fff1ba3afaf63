// hostemu round, end to end: the module's worked examples through the
// program, each scope, with both flavours of the module.
#include "bit_exact.h"
#include "files/scene_file.h"
#include "hostemu_process.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using hostemu_test::Flavour;
using hostemu_test::ProgramRun;
using hostemu_test::RunHostemu;
using hostemu_test::ScratchFolder;

// Rotation cases state their expected radians as a whole number of degrees times this constant, so
// the product must be formed the same way as the module's for the bits to match.
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Folder holding worked.json and scopes.json, fixed at build time by the KWANTEL_TEST_DATA macro.
const std::string kData = KWANTEL_TEST_DATA;

// Picks which part of the found output object a worked case compares against its expected list.
enum class Field { position, rotation, scale, points };

// One worked example: options are appended after the fixed round arguments, object is looked up by
// name in the output, and expected must match the chosen field in count and, element by element,
// bit for bit.
struct WorkedCase {
  const char *name;
  std::vector<std::string> options;
  const char *object;
  Field field;
  std::vector<HostVector> expected;
};

// The eight corners of the Box in worked.json, with half extents x, y, z.
std::vector<HostVector> Corners(double x, double y, double z) {
  // Order is x outermost, then y, then z, each from -1 to +1; the comparison goes by index, so
  // this order must be the order of the Box's points in the output.
  std::vector<HostVector> corners;
  for (double sx : {-1.0, 1.0}) {
    for (double sy : {-1.0, 1.0}) {
      for (double sz : {-1.0, 1.0}) {
        // A flattened axis lands on the centre, +0.0, whatever side it came from.
        corners.push_back(HostVector{x == 0 ? 0.0 : sx * x, y == 0 ? 0.0 : sy * y, z == 0 ? 0.0 : sz * z});
      }
    }
  }
  return corners;
}

const WorkedCase kWorkedCases[] = {
    {"SizeNearest", {}, "Box", Field::points, Corners(1.5, 0.5, 1.0)},
    {"SizeLowestFlattensY", {"--size-mode", "lowest"}, "Box", Field::points, Corners(1.5, 0.0, 1.0)},
    {"SizeHighest", {"--size-mode", "highest"}, "Box", Field::points, Corners(2.0, 0.5, 1.0)},
    {"FlatPlateKeepsItsFlatAxis",
     {},
     "Plate",
     Field::points,
     {{-1.5, 0.0, -1.5}, {-1.5, 0.0, 1.5}, {1.5, 0.0, -1.5}, {1.5, 0.0, 1.5}}},
    {"SizeStepHalf", {"--size-step", "0.5"}, "Box", Field::points, Corners(1.5, 0.5, 1.0)},
    {"PositionHalfNearest", {"--position-step", "0.5"}, "Box", Field::position, {{1.5, -1.0, 2.5}}},
    {"PositionHalfLowest",
     {"--position-step", "0.5", "--position-mode", "lowest"},
     "Box",
     Field::position,
     {{1.0, -1.0, 2.5}}},
    {"PositionHalfHighest",
     {"--position-step", "0.5", "--position-mode", "highest"},
     "Box",
     Field::position,
     {{1.5, -0.5, 2.5}}},
    // The snapped multiple times the reciprocal of the factor: 3 * 0.1 is not 0.3.
    {"PositionTenthNearest", {"--position-step", "0.1"}, "Grid", Field::position, {{4 * 0.1, -4 * 0.1, 11 * 0.1}}},
    {"PositionTenthLowest",
     {"--position-step", "0.1", "--position-mode", "lowest"},
     "Grid",
     Field::position,
     {{3 * 0.1, -4 * 0.1, 10 * 0.1}}},
    {"PositionTenthHighest",
     {"--position-step", "0.1", "--position-mode", "highest"},
     "Grid",
     Field::position,
     {{4 * 0.1, -3 * 0.1, 11 * 0.1}}},
    {"RotationFiveDegrees",
     {"--rotation-step", "5"},
     "Box",
     Field::rotation,
     {{30 * kRadiansPerDegree, -5 * kRadiansPerDegree, 170 * kRadiansPerDegree}}},
    {"NoRotationKeepsIt", {"--no-rotation"}, "Box", Field::rotation, {{0.5, -0.1, 3.0}}},
    {"NoPositionKeepsIt", {"--no-position"}, "Box", Field::position, {{1.26, -0.75, 2.5}}},
    {"ScaleQuarter", {"--target", "scale", "--scale-step", "0.25"}, "Box", Field::scale, {{1.0, 1.0, 1.0}}},
    {"ScaleTargetLeavesPoints",
     {"--target", "scale", "--scale-step", "0.25"},
     "Box",
     Field::points,
     {{-1.6, -0.4, -1.0},
      {-1.6, -0.4, 1.0},
      {-1.6, 0.4, -1.0},
      {-1.6, 0.4, 1.0},
      {1.6, -0.4, -1.0},
      {1.6, -0.4, 1.0},
      {1.6, 0.4, -1.0},
      {1.6, 0.4, 1.0}}},
    // A scale step typed while the dialog shows size is still the one used
    // once the target is switched by the same command line.
    {"ScaleStepBeforeTarget", {"--scale-step", "0.5", "--target", "scale"}, "Box", Field::scale, {{1.0, 1.0, 1.0}}},
    {"LockedPointsStay", {"--warnings"}, "Locked", Field::points, {{-0.7, 0.0, 0.0}, {0.7, 0.0, 0.0}}},
    {"NoPointsNoChange", {}, "Empty", Field::points, {}},
};

// Returns the first object with that name, or nullptr when none has it; callers assert it was
// found.
const hostemu::SceneObject *Find(const hostemu::Scene &scene, const std::string &name) {
  for (const hostemu::SceneObject &object : scene.objects) {
    if (object.name == name)
      return &object;
  }
  return nullptr;
}

// EXPECT rather than ASSERT, as gtest's ASSERT cannot sit in a function that returns a value. The
// streamed message is built only when the check fails, when error is set. After a failed read the
// scene returned may lack the object, and the caller's null check then stops the test.
hostemu::Scene ReadOutput(const std::filesystem::path &file) {
  hostemu::SceneRead read = hostemu::readSceneFile(file);
  EXPECT_FALSE(read.error) << read.error->message;
  return std::move(read.scene);
}

// Each instance gets one module flavour paired with one worked case.
class WorkedExamples : public testing::TestWithParam<std::tuple<Flavour, WorkedCase>> {};

TEST_P(WorkedExamples, RoundGivesTheModulesResultBitForBit) {
  const auto &[flavour, c] = GetParam();
  ScratchFolder scratch;
  // --scope all lets every object in worked.json be rounded. The case options follow the fixed
  // ones, keeping their order, which ScaleStepBeforeTarget relies on.
  std::vector<std::string> arguments = {"round",    kData + "/worked.json", "-o",      (scratch / "out.json").string(),
                                        "--module", flavour.module,         "--scope", "all"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  ProgramRun run = RunHostemu(scratch, arguments);
  // Stops before reading an output file that a failed run may not have written; stderr is shown
  // with the failure.
  ASSERT_EQ(run.status, 0) << run.err;

  hostemu::Scene scene = ReadOutput(scratch / "out.json");
  const hostemu::SceneObject *object = Find(scene, c.object);
  ASSERT_NE(object, nullptr);
  std::vector<HostVector> actual;
  // Position, rotation and scale are wrapped as one-element lists, so one size check and one loop
  // serve every field.
  switch (c.field) {
    case Field::position:
      actual = {object->position};
      break;
    case Field::rotation:
      actual = {object->rotation};
      break;
    case Field::scale:
      actual = {object->scale};
      break;
    case Field::points:
      actual = object->points;
      break;
  }
  // Checked first so the loop cannot index past either list; the Empty case expects zero points
  // and runs no comparisons.
  ASSERT_EQ(actual.size(), c.expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_TRUE(bit_exact::SameBits(actual[i], c.expected[i])) << i;
}

// Test names join flavour and case name with an underscore; case names are already plain
// identifiers.
std::string WorkedName(const testing::TestParamInfo<std::tuple<Flavour, WorkedCase>> &info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Every flavour is run against every worked case.
INSTANTIATE_TEST_SUITE_P(Round, WorkedExamples,
                         testing::Combine(testing::ValuesIn(hostemu_test::kFlavours), testing::ValuesIn(kWorkedCases)),
                         WorkedName);

// visited names the objects the scope should reach; the rest must come out untouched.
struct ScopeCase {
  const char *scope;
  std::set<std::string> visited;
};

const ScopeCase kScopeCases[] = {
    // Below a selected object the host lists no further selected one: U is
    // visited once, as T's child.
    {"selected-and-children", {"P", "C1", "G", "C2", "T", "U"}},
    {"selected", {"P", "T", "U"}},
    {"all", {"P", "C1", "G", "C2", "S", "T", "U", "V"}},
};

class Scopes : public testing::TestWithParam<std::tuple<Flavour, ScopeCase>> {};

// Objects outside the scope keep 0.4 on every axis. Those inside come out 0.0, since nearest
// rounding takes 0.4 to 0.
TEST_P(Scopes, OnlyTheObjectsInScopeAreRounded) {
  const auto &[flavour, c] = GetParam();
  ScratchFolder scratch;
  ProgramRun run = RunHostemu(scratch, {"round", kData + "/scopes.json", "-o", (scratch / "out.json").string(),
                                        "--module", flavour.module, "--scope", c.scope});
  ASSERT_EQ(run.status, 0) << run.err;
  hostemu::Scene scene = ReadOutput(scratch / "out.json");
  for (const hostemu::SceneObject &object : scene.objects) {
    double expected = c.visited.count(object.name) ? 0.0 : 0.4;
    EXPECT_TRUE(bit_exact::SameBits(object.position, HostVector{expected, expected, expected})) << object.name;
  }
  // scopes.json has 8 objects; the set size gives the expected count, for example 3 for selected.
  std::string summary = std::to_string(c.visited.size()) + " of 8 objects visited";
  EXPECT_NE(run.err.find(summary), std::string::npos) << run.err;
}

// Hyphens in scope names are swapped for underscores, since gtest test names must not contain '-'.
std::string ScopeName(const testing::TestParamInfo<std::tuple<Flavour, ScopeCase>> &info) {
  std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).scope;
  for (char &c : name) {
    if (c == '-')
      c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Round, Scopes,
                         testing::Combine(testing::ValuesIn(hostemu_test::kFlavours), testing::ValuesIn(kScopeCases)),
                         ScopeName);

// The Windows module is used because the banner line checked below is its own. Console text goes
// to stdout, while the summary goes to stderr.
TEST(RoundOutput, PrintsTheConsoleTheTableAndASummary) {
  ScratchFolder scratch;
  ProgramRun run = RunHostemu(scratch, {"round", kData + "/worked.json", "-o", (scratch / "out.json").string(),
                                        "--module", KWANTEL_WINDOWS_MODULE, "--scope", "all", "--warnings", "--table"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> out = hostemu_test::Lines(run.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "Orvanel Software: Kwantel successfully loaded.");
  EXPECT_NE(run.out.find("\nObject Grid is not a point object\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nObject Locked has points but the points not accessible\n"), std::string::npos);
  EXPECT_NE(run.out.find("Box"), std::string::npos);
  // Box's position before rounding, so the table is printed from the input values.
  EXPECT_NE(run.out.find("1.26, -0.75, 2.5"), std::string::npos) << "the table shows the values before";

  // worked.json has five objects: Box, Plate, Grid, Locked and Empty.
  EXPECT_NE(run.err.find("5 of 5 objects visited"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("largest change"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("not point objects: Grid"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("points not accessible: Locked"), std::string::npos) << run.err;
}

// Objects whose points the size pass cannot move without a finite
// coordinate turning infinite or NaN keep their points, have their position
// rounded, and are named in the summary with the reason.
TEST(RoundOutput, PointsThatWouldNotStayFiniteAreKeptAndNamed) {
  ScratchFolder scratch;
  // Far holds an infinite coordinate, and Stale mixes 1e-300 with -1e10. Their positions, 0.3 and
  // the largest double below 0.5, both round to 0. Box lets the size pass run normally beside
  // them.
  hostemu_test::WriteFile(scratch / "odd.json", R"({"objects": [
      {"name": "Far", "type": "polygon", "position": [0.3, 0, 0],
       "points": [["-Infinity", 0, 0], [1, 1, 1], [2, -1, 0.5]]},
      {"name": "Stale", "type": "polygon", "position": [0.49999999999999994, 0, 0], "bbox_center": [0, 0.5, 0.5],
       "points": [[0, 0, 0], [1e-300, 1, 1], [-1e10, 0.5, 0.5]]},
      {"name": "Box", "type": "polygon", "points": [[-1.6, -0.4, -1.0], [1.6, 0.4, 1.0]]}]})");
  ProgramRun run = RunHostemu(scratch, {"round", (scratch / "odd.json").string(), "-o", (scratch / "out.json").string(),
                                        "--module", KWANTEL_WINDOWS_MODULE, "--scope", "all"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("hostemu: size not rounded, would not stay finite: Far, Stale\n"), std::string::npos)
      << run.err;
  const hostemu::SceneRead in = hostemu::readSceneFile(scratch / "odd.json");
  const hostemu::SceneRead out = hostemu::readSceneFile(scratch / "out.json");
  ASSERT_FALSE(in.error);
  ASSERT_FALSE(out.error);
  // The first two output objects are Far and Stale, whose points must equal the input's bit for
  // bit.
  for (size_t i = 0; i < 2; ++i) {
    const hostemu::SceneObject &object = out.scene.objects[i];
    ASSERT_EQ(object.points.size(), 3u);
    for (size_t p = 0; p < 3; ++p)
      EXPECT_TRUE(bit_exact::SameBits(object.points[p], in.scene.objects[i].points[p])) << object.name;
    EXPECT_TRUE(bit_exact::SameBits(object.position, HostVector{0.0, 0.0, 0.0})) << object.name;
  }
  // Box's second point, 1.6, 0.4, 1.0, is rounded to sizes 3, 1, 2 halved, showing the pass still
  // ran for objects that stay finite.
  EXPECT_TRUE(bit_exact::SameBits(out.scene.objects[2].points[1], HostVector{1.5, 0.5, 1.0}));
}

TEST(RoundOutput, AStepOutsideTheFieldsLimitsIsRefusedNotClamped) {
  ScratchFolder scratch;
  ProgramRun run = RunHostemu(scratch, {"round", kData + "/worked.json", "-o", (scratch / "out.json").string(),
                                        "--module", KWANTEL_WINDOWS_MODULE, "--rotation-step", "2000"});
  // Status 2 marks a refused option. The message repeats the option and value as typed, and no
  // output file may be written.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--rotation-step 2000"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(scratch / "out.json"));
}

}  // namespace
