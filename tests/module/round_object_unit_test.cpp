// One object through the emulated host: what is written, in which order, with
// which undo records, and the size computed from the points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "bit_exact.h"
#include "core/host_console.h"
#include "core/host_kernel.h"
#include "core_binding.h"
#include "rounding.h"
#include "rounding_fixture.h"
#include "services/document.h"

namespace {

using bit_exact::SameBits;
using hostemu::ObjectKind;
using kwantel::RoundSettings;
using kwantel::Vector;

// Runs kwantel::RoundObject on one object of an emulated host and inspects the journal of service
// calls, the object's fields afterwards and the console. Each rounded quantity is read, given a
// change undo record and written back, and one update message follows for every object, rounded or
// not. The size pass instead moves a point object's points about a centre by the half-rounded
// extent, recording an undo but calling no setter. Objects that cannot be sized, factors that are
// not finite and positive, values whose scaled product overflows, and points the size pass cannot
// move finitely each leave only their own quantity untouched. Settings, host and document come
// from RoundingFixture.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Helpers shared by the tests here; googletest builds a new fixture, and so new settings, host and
// document, for each test.
class RoundObjectTest : public RoundingFixture {
 protected:
  // Adds a point object holding the given points; the returned reference refers into the document,
  // which owns the object.
  HostObject &AddPolygon(const char *name, std::vector<HostVector> points) {
    HostObject &object = document_->addObject(nullptr, name, ObjectKind::pointObject);
    object.points = std::move(points);
    return object;
  }

  // The journal records only while RoundObject runs, so the setup writes to the object never
  // appear in the checks.
  void Round(HostObject *object) {
    host_.journal().setEnabled(true);
    kwantel::RoundObject(settings_, document_, object);
    host_.journal().setEnabled(false);
  }

  // Keeps the entries whose service names start with one of these strings, so Bo.getRelPos passes
  // under Bo.getRel while calls such as Bo.getName drop out.
  std::vector<std::string> Calls() {
    return JournalServices(host_.journal(), {"Bo.getRel", "Bo.setRel", "Bd.addUndo", "Bo.message"});
  }
};

TEST_F(RoundObjectTest, EachWriteFollowsItsOwnUndoRecordThenTheUpdateMessage) {
  // A null object never has points, so with target SCALE it takes only the position, rotation and
  // scale steps.
  HostObject &cube = document_->addObject(nullptr, "Cube", ObjectKind::nullObject);
  cube.position = {1.26, -0.75, 2.5};
  cube.rotation = {0.5, -0.1, 3.0};
  cube.scale = {1.04, 0.96, 2.0};
  settings_.positionStep = 0.5;
  settings_.rotationStep = 5 * kwantel::RADIANS_PER_DEGREE;
  settings_.target = kwantel::SCALE;
  // The factors are derived from the steps just set, so the new steps take effect.
  kwantel::DeriveFactors(settings_);

  Round(&cube);

  // For each quantity the read comes first and the undo record precedes its setter; the single
  // update message comes after every write.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"Bo.getRelPos", "Bd.addUndo", "Bo.setRelPos", "Bo.getRelRot", "Bd.addUndo",
                                      "Bo.setRelRot", "Bo.getRelScale", "Bd.addUndo", "Bo.setRelScale", "Bo.message"}));
  for (const hostemu::JournalEntry &entry : host_.journal().entries()) {
    if (entry.service == "Bd.addUndo") {
      // Every undo record is a change record, and its fourth argument is false.
      EXPECT_EQ(entry.args[1], UNDOTYPE_CHANGE);
      EXPECT_EQ(entry.args[3], false);
    }
    if (entry.service == "Bo.message") {
      // The message carries the update code and a null third argument.
      EXPECT_EQ(entry.args[1], MSG_UPDATE_CODE);
      EXPECT_TRUE(entry.args[2].is_null());
    }
  }
  // With a step of 0.5, 1.26 rounds to 1.5, -0.75 is a halfway case that goes away from zero to
  // -1.0, and 2.5 is already on the grid.
  EXPECT_TRUE(SameBits(cube.position, Vector{1.5, -1.0, 2.5}));
  EXPECT_TRUE(SameBits(cube.rotation, Vector{30.0 * kwantel::RADIANS_PER_DEGREE, -5.0 * kwantel::RADIANS_PER_DEGREE,
                                             170.0 * kwantel::RADIANS_PER_DEGREE}));
  // 1.04 and 0.96 both round to the multiple 10 and 2.0 to 20; multiplied by the reciprocal 0.1,
  // they give the bits of 10.0 * 0.1 and 20.0 * 0.1.
  EXPECT_TRUE(SameBits(cube.scale, Vector{10.0 * 0.1, 10.0 * 0.1, 20.0 * 0.1}));
  EXPECT_EQ(cube.updateMessages, 1u);
}

// One combination of quantity flags and target, with the number of undo records it must produce.
struct FlagCase {
  const char *name;
  bool position;
  bool rotation;
  bool scale;
  int32_t target;
  size_t undoRecords;
};

void PrintTo(const FlagCase &c, std::ostream *out) {
  *out << c.name;
}

class RoundObjectFlagsTest : public RoundObjectTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RoundObjectFlagsTest, OneUndoRecordPerRoundedQuantityAndAlwaysTheMessage) {
  const FlagCase &c = GetParam();
  // A null object: with target size it cannot be sized and gets no record.
  HostObject &object = document_->addObject(nullptr, "Null", ObjectKind::nullObject);
  settings_.roundPosition = c.position;
  settings_.roundRotation = c.rotation;
  settings_.roundScale = c.scale;
  settings_.target = c.target;

  Round(&object);

  // Undo records vary with the flags; the update message must come exactly once even when nothing
  // was rounded.
  EXPECT_EQ(JournalServices(host_.journal(), {"Bd.addUndo"}).size(), c.undoRecords);
  EXPECT_EQ(JournalServices(host_.journal(), {"Bo.message"}).size(), 1u);
  EXPECT_EQ(object.updateMessages, 1u);
}

// A null object gets no size record, so all_with_size_of_null gives 2 where all_with_scale gives
// 3, and target 7, which is not SCALE, with only the scale flag set gives none.
INSTANTIATE_TEST_SUITE_P(Flags, RoundObjectFlagsTest,
                         ::testing::Values(FlagCase{"position_only", true, false, false, kwantel::SIZE, 1},
                                           FlagCase{"all_with_scale", true, true, true, kwantel::SCALE, 3},
                                           FlagCase{"all_with_size_of_null", true, true, true, kwantel::SIZE, 2},
                                           FlagCase{"none", false, false, false, kwantel::SCALE, 0},
                                           FlagCase{"target_other_than_one_sizes", false, false, true, 7, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoundObjectTest, NullObjectCallsNothing) {
  // With no object nothing is called, not even the update message.
  Round(nullptr);
  EXPECT_TRUE(host_.journal().entries().empty());
}

std::vector<HostVector> Corners(double x, double y, double z) {
  // The eight corners of a box with half extents x, y and z about the origin, x outermost, so
  // corner 0 is (-x, -y, -z); a zero half extent gives -0.0 at the negative corners.
  std::vector<HostVector> corners;
  for (double sx : {-1.0, 1.0}) {
    for (double sy : {-1.0, 1.0}) {
      for (double sz : {-1.0, 1.0}) {
        corners.push_back({sx * x, sy * y, sz * z});
      }
    }
  }
  return corners;
}

// Half extents of the box, the size mode, and the half extents the rounded size must give.
struct SizeCase {
  const char *name;
  HostVector half;
  int32_t mode;
  HostVector expectedHalf;
};

void PrintTo(const SizeCase &c, std::ostream *out) {
  *out << c.name;
}

class RoundSizeTest : public RoundObjectTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RoundSizeTest, MovesTheCornersToTheRoundedSize) {
  const SizeCase &c = GetParam();
  HostObject &box = AddPolygon("Box", Corners(c.half.x, c.half.y, c.half.z));
  settings_.sizeMode = c.mode;
  host_.journal().setEnabled(true);
  // Called directly, the size pass returns true once it has moved the points.
  EXPECT_TRUE(kwantel::RoundSizeByPoints(settings_, document_, &box));
  std::vector<HostVector> expected = Corners(c.expectedHalf.x, c.expectedHalf.y, c.expectedHalf.z);
  ASSERT_EQ(box.points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // A flattened axis lands on the centre plus 0.0, never on -0.0.
    expected[i].y += 0.0;
    EXPECT_TRUE(SameBits(box.points[i], expected[i])) << "corner " << i;
  }
  // Moving the points directly still records one undo.
  EXPECT_EQ(JournalServices(host_.journal(), {"Bd.addUndo"}).size(), 1u);
}

// The expectations imply a size step of 1: NEAREST turns the sizes 3.2, 0.8 and 2.0 into 3, 1 and
// 2, halving to 1.5, 0.5 and 1.0, and HIGHEST turns 3.2 into 4. In flat_in_y the z size 2.6 rounds
// to 3, while y, with no extent, stays on the centre.
INSTANTIATE_TEST_SUITE_P(Corners, RoundSizeTest,
                         ::testing::Values(SizeCase{"nearest", {1.6, 0.4, 1.0}, kwantel::NEAREST, {1.5, 0.5, 1.0}},
                                           // The y extent 0.8 rounds down to nothing: the box is flattened.
                                           SizeCase{
                                               "lowest_flattens", {1.6, 0.4, 1.0}, kwantel::LOWEST, {1.5, 0.0, 1.0}},
                                           SizeCase{"highest", {1.6, 0.4, 1.0}, kwantel::HIGHEST, {2.0, 0.5, 1.0}},
                                           // Each axis is guarded only by its own half extent.
                                           SizeCase{"flat_in_y", {1.6, 0.0, 1.3}, kwantel::NEAREST, {1.5, 0.0, 1.5}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoundObjectTest, SizeIsMeasuredAboutTheCentreAwayFromTheOrigin) {
  HostObject &box = AddPolygon("Box", {{9.0, 9.0, 9.0}, {11.5, 9.0, 9.0}});
  // Position and rotation are off, so the moved points are the change under test.
  settings_.roundPosition = false;
  settings_.roundRotation = false;

  Round(&box);

  // Centre (10.25, 9, 9): the x extent 2.5 rounds to 3 about it; y and z are
  // flat and stay at the centre.
  EXPECT_TRUE(SameBits(box.points[0], Vector{8.75, 9.0, 9.0}));
  // g is half of 3 minus 1.25, so 0.25. The point at 9 has d = -1.25 and d / h = -1, so it lands
  // at 10.25 - 1.5 = 8.75, and the point at 11.5 lands at 10.25 + 1.5.
  EXPECT_TRUE(SameBits(box.points[1], Vector{11.75, 9.0, 9.0}));
}

// An object the size pass cannot handle, either a null object or a point object with locked
// points, with the console line expected when warnings are on.
struct UnsizableCase {
  const char *name;
  bool pointObject;
  bool locked;
  bool warnings;
  const char *line;  // null: nothing is written
};

void PrintTo(const UnsizableCase &c, std::ostream *out) {
  *out << c.name;
}

class UnsizableTest : public RoundObjectTest, public ::testing::WithParamInterface<UnsizableCase> {};

TEST_P(UnsizableTest, KeepsThePointsWarnsOnlyWhenAskedAndStillSendsTheMessage) {
  const UnsizableCase &c = GetParam();
  HostObject &object =
      document_->addObject(nullptr, "Odd Name", c.pointObject ? ObjectKind::pointObject : ObjectKind::nullObject);
  if (c.pointObject) {
    object.points = {{-1.6, 0.0, 0.0}, {1.6, 0.0, 0.0}};
  }
  object.pointsLocked = c.locked;
  // A copy of the points, to check afterwards that every bit stayed.
  const std::vector<HostVector> before = object.points;
  settings_.roundPosition = false;
  settings_.roundRotation = false;
  settings_.warnings = c.warnings;

  Round(&object);

  // No undo record, since nothing was written, yet the update message is still sent.
  EXPECT_EQ(JournalServices(host_.journal(), {"Bd.addUndo"}).size(), 0u);
  EXPECT_EQ(object.updateMessages, 1u);
  ASSERT_EQ(object.points.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_TRUE(SameBits(object.points[i], before[i]));
  }
  const auto &lines = host_.console().lines();
  // With warnings off the object's name is never even fetched, so there is no console line and no
  // Bo.getName call.
  if (c.line == nullptr) {
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(JournalServices(host_.journal(), {"Bo.getName"}).empty());
  } else {
    // With warnings on there is exactly one line, for every audience with the default meta flags,
    // attributed to a positive line of source/rounding.cpp.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_EQ(lines[0].file, "source/rounding.cpp");
    EXPECT_GT(lines[0].line, 0);
    EXPECT_EQ(lines[0].audience, TARGETAUDIENCE_ALL);
    EXPECT_EQ(lines[0].meta, WRITEMETA_DEFAULT);
  }
  // Every host string made while building the warning has been released again.
  EXPECT_EQ(host_.kernel().liveStrings(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Objects, UnsizableTest,
                         ::testing::Values(UnsizableCase{"null_quiet", false, false, false, nullptr},
                                           UnsizableCase{"null_warns", false, false, true,
                                                         "Object Odd Name is not a point object"},
                                           UnsizableCase{"locked_quiet", true, true, false, nullptr},
                                           UnsizableCase{"locked_warns", true, true, true,
                                                         "Object Odd Name has points but the points not accessible"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoundObjectTest, PolygonWithScaleTargetKeepsItsPoints) {
  // Under the SCALE target the points keep their bits, and only the scale is rounded, 1.04 to 10 *
  // 0.1.
  HostObject &box = AddPolygon("Box", Corners(1.6, 0.4, 1.0));
  box.scale = {1.04, 1.0, 1.0};
  settings_.target = kwantel::SCALE;
  Round(&box);
  EXPECT_TRUE(SameBits(box.points[0], Vector{-1.6, -0.4, -1.0}));
  EXPECT_TRUE(SameBits(box.scale.x, 10.0 * 0.1));
}

TEST_F(RoundObjectTest, PointObjectWithoutPointsStaysEmpty) {
  // Nothing to measure or move, yet the update message is sent.
  HostObject &empty = AddPolygon("Empty", {});
  settings_.roundPosition = false;
  settings_.roundRotation = false;
  Round(&empty);
  EXPECT_TRUE(empty.points.empty());
  EXPECT_EQ(empty.updateMessages, 1u);
}

// A factor that is not finite and positive would write NaN or round the wrong
// way: that quantity is left alone, the others are rounded as usual.
enum class Quantity { POSITION, ROTATION, SCALE, SIZE };

// The member pointer lets one table set any of the four factor fields of RoundSettings.
struct BadFactorCase {
  const char *name;
  double RoundSettings::*factor;
  double value;
  Quantity skipped;
};

void PrintTo(const BadFactorCase &c, std::ostream *out) {
  *out << c.name;
}

class BadFactorTest : public RoundObjectTest, public ::testing::WithParamInterface<BadFactorCase> {};

TEST_P(BadFactorTest, LeavesOnlyThatQuantityUntouched) {
  const BadFactorCase &c = GetParam();
  HostObject &box = AddPolygon("Box", Corners(1.6, 0.4, 1.0));
  box.position = {0.3, 0.6, 0.0};
  box.rotation = {0.5, 0.0, 0.0};
  box.scale = {1.04, 1.0, 1.0};
  // A full copy of the object, compared field by field after rounding.
  const HostObject before = box;
  // The scale target is used only when scale is the quantity under test, so every other case runs
  // the size pass.
  const bool scaleTarget = c.skipped == Quantity::SCALE;
  settings_.target = scaleTarget ? kwantel::SCALE : kwantel::SIZE;
  // Written straight into the settings without DeriveFactors, so the bad factor is what
  // RoundObject sees.
  settings_.*c.factor = c.value;

  Round(&box);

  // Sizing writes the points directly: an undo record without a setter.
  std::vector<std::string> expected;
  const std::pair<Quantity, const char *> quantities[] = {{Quantity::POSITION, "Bo.setRelPos"},
                                                          {Quantity::ROTATION, "Bo.setRelRot"},
                                                          {Quantity::SCALE, "Bo.setRelScale"},
                                                          {Quantity::SIZE, nullptr}};
  for (const auto &[quantity, setter] : quantities) {
    // Position and rotation are always rounded here; scale is rounded only under the SCALE target,
    // and the points only otherwise.
    const bool rounded = quantity == Quantity::SCALE ? scaleTarget : quantity == Quantity::SIZE ? !scaleTarget : true;
    if (!rounded || quantity == c.skipped) {
      continue;
    }
    expected.push_back("Bd.addUndo");
    if (setter != nullptr) {
      expected.push_back(setter);
    }
  }
  // The expected calls are each remaining quantity's undo record followed by its setter, in the
  // order position, rotation, scale, size.
  EXPECT_EQ(JournalServices(host_.journal(), {"Bo.setRel", "Bd.addUndo"}), expected);
  EXPECT_EQ(SameBits(box.position, before.position), c.skipped == Quantity::POSITION);
  EXPECT_EQ(SameBits(box.rotation, before.rotation), c.skipped == Quantity::ROTATION);
  // Scale stays when it was not the target or its factor was bad; the points stay when the target
  // was scale or the size factor was bad.
  EXPECT_EQ(SameBits(box.scale, before.scale), !scaleTarget || c.skipped == Quantity::SCALE);
  EXPECT_EQ(SameBits(box.points[0], before.points[0]), scaleTarget || c.skipped == Quantity::SIZE);
  for (const HostVector &p : box.points) {
    // However bad the factor, no NaN reaches the points.
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
  }
  EXPECT_EQ(box.updateMessages, 1u);
}

// Each factor is infinite, NaN, zero, -0.0 or negative: none is finite and positive.
INSTANTIATE_TEST_SUITE_P(
    Factors, BadFactorTest,
    ::testing::Values(BadFactorCase{"position_infinite", &RoundSettings::positionFactor, kInf, Quantity::POSITION},
                      BadFactorCase{"position_nan", &RoundSettings::positionFactor, kNaN, Quantity::POSITION},
                      BadFactorCase{"rotation_zero", &RoundSettings::rotationFactor, 0.0, Quantity::ROTATION},
                      BadFactorCase{"rotation_negative", &RoundSettings::rotationFactor, -1.0, Quantity::ROTATION},
                      BadFactorCase{"scale_infinite", &RoundSettings::scaleFactor, kInf, Quantity::SCALE},
                      BadFactorCase{"scale_negative_zero", &RoundSettings::scaleFactor, -0.0, Quantity::SCALE},
                      BadFactorCase{"size_infinite", &RoundSettings::sizeFactor, kInf, Quantity::SIZE},
                      BadFactorCase{"size_nan", &RoundSettings::sizeFactor, kNaN, Quantity::SIZE},
                      BadFactorCase{"size_negative", &RoundSettings::sizeFactor, -2.0, Quantity::SIZE}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Values near the largest double overflow when a step's factor scales them:
// that quantity keeps its value instead of turning infinite, the rest of the
// object is rounded as usual.
struct OverflowCase {
  // Which quantity holds a value whose scaled product overflows.
  const char *name;
  Quantity skipped;
};

void PrintTo(const OverflowCase &c, std::ostream *out) {
  *out << c.name;
}

class OverflowTest : public RoundObjectTest, public ::testing::WithParamInterface<OverflowCase> {};

// True when no component is infinite or NaN.
bool Finite(const HostVector &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_P(OverflowTest, LeavesTheOverflowingQuantityAsItWas) {
  const Quantity skipped = GetParam().skipped;
  HostObject &box = AddPolygon("Box", Corners(1.6, 0.4, 1.0));
  box.position = {0.3, 0.6, 0.0};
  box.rotation = {0.5, 0.0, 0.0};
  box.scale = {1.04, 1.0, 1.0};
  switch (skipped) {
    case Quantity::POSITION:
      // Times the factor of 10 set below, 1.7e308 overflows; the scale value further down does the
      // same.
      box.position.x = 1.7e308;
      break;
    case Quantity::ROTATION:
      box.rotation.y = 2.76e307;  // beyond the largest double once in degrees
      break;
    case Quantity::SCALE:
      box.scale.z = 1.7e308;
      break;
    case Quantity::SIZE:
      box.points = Corners(1.7e308, 0.4, 1.0);  // twice the half extent overflows
      break;
  }
  const bool scaleTarget = skipped == Quantity::SCALE;
  settings_.target = scaleTarget ? kwantel::SCALE : kwantel::SIZE;
  // Factors of 10 make the products of 1.7e308 overflow, while the ordinary values still round
  // normally.
  settings_.positionFactor = 10.0;
  settings_.scaleFactor = 10.0;
  const HostObject before = box;

  Round(&box);

  EXPECT_EQ(SameBits(box.position, before.position), skipped == Quantity::POSITION);
  EXPECT_EQ(SameBits(box.rotation, before.rotation), skipped == Quantity::ROTATION);
  EXPECT_EQ(SameBits(box.scale, before.scale), !scaleTarget || skipped == Quantity::SCALE);
  EXPECT_EQ(SameBits(box.points[0], before.points[0]), scaleTarget || skipped == Quantity::SIZE);
  // Nothing turns infinite, neither the quantity left alone nor the rounded ones.
  EXPECT_TRUE(Finite(box.position) && Finite(box.rotation) && Finite(box.scale));
  for (const HostVector &p : box.points) {
    EXPECT_TRUE(Finite(p));
  }
  EXPECT_EQ(box.updateMessages, 1u);
}

INSTANTIATE_TEST_SUITE_P(Values, OverflowTest,
                         ::testing::Values(OverflowCase{"position", Quantity::POSITION},
                                           OverflowCase{"rotation", Quantity::ROTATION},
                                           OverflowCase{"scale", Quantity::SCALE},
                                           OverflowCase{"size", Quantity::SIZE}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Points that the size pass cannot move without some finite coordinate
// turning infinite or NaN keep every bit; position and rotation are still
// rounded, each with its record, and the message is still sent.
struct NotFiniteCase {
  // A point set the size pass must refuse, with the centre the host reports.
  const char *name;
  std::vector<HostVector> points;
  std::optional<HostVector> centre;  // the host's stale centre; none: the middle of the points
};

void PrintTo(const NotFiniteCase &c, std::ostream *out) {
  *out << c.name;
}

class NotFiniteTest : public RoundObjectTest, public ::testing::WithParamInterface<NotFiniteCase> {};

TEST_P(NotFiniteTest, LeavesThePointsAndRoundsTheRest) {
  const NotFiniteCase &c = GetParam();
  HostObject &object = AddPolygon("Odd", c.points);
  // An empty centre lets the host use the middle of the points; a set one stands for a stale
  // centre.
  object.centerOverride = c.centre;
  // The expectations imply unit position steps: 0.3 goes to 0.0, 0.6 to 1.0, and
  // -0.49999999999999994 to -0.0, below the halfway point and with its sign kept.
  object.position = {0.3, 0.6, -0.49999999999999994};
  object.rotation = {0.5, 0.0, 0.0};
  const HostObject before = object;

  Round(&object);

  // No undo record appears for the size; the message still closes the run.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Bo.getRelPos", "Bd.addUndo", "Bo.setRelPos", "Bo.getRelRot",
                                               "Bd.addUndo", "Bo.setRelRot", "Bo.message"}));
  ASSERT_EQ(object.points.size(), before.points.size());
  for (size_t i = 0; i < before.points.size(); ++i) {
    EXPECT_TRUE(SameBits(object.points[i], before.points[i])) << "point " << i;
  }
  EXPECT_TRUE(SameBits(object.position, Vector{0.0, 1.0, -0.0}));
  // 0.5 radians is about 28.65 degrees, which becomes 29 and is converted back by one
  // multiplication.
  EXPECT_TRUE(SameBits(object.rotation.x, 29.0 * kwantel::RADIANS_PER_DEGREE));
  EXPECT_EQ(object.updateMessages, 1u);
  // The refusal is silent: no console line, unlike an object that cannot be sized.
  EXPECT_TRUE(host_.console().lines().empty());
  // Asked again on the untouched points, the size pass still refuses and returns false.
  EXPECT_FALSE(kwantel::RoundSizeByPoints(settings_, document_, &object));
}

// For an_extent_near_the_largest_double the half extent in x about the middle of the points is
// about 1.7e308, so the size, twice that, is past the largest double.
INSTANTIATE_TEST_SUITE_P(
    Points, NotFiniteTest,
    ::testing::Values(
        // The host's centre of the box is -infinity on x: every finite x would become NaN.
        NotFiniteCase{"a_point_at_minus_infinity", {{-kInf, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, -1.0, 0.5}}, {}},
        NotFiniteCase{"a_point_at_plus_infinity", {{kInf, 0.0, 0.0}, {1.0, 1.0, 1.0}}, {}},
        // A stale centre far from the points: the size measured about it overflows.
        NotFiniteCase{"a_stale_centre", {{-1.6, -0.4, -1.0}, {1.6, 0.4, 1.0}}, HostVector{-1e308, 0.0, 0.0}},
        // The half extent about the given centre is 1e-300: d / h overflows for the far point.
        NotFiniteCase{
            "d_over_h_overflows", {{0.0, 0.0, 0.0}, {1e-300, 1.0, 1.0}, {-1e10, 0.5, 0.5}}, HostVector{0.0, 0.5, 0.5}},
        NotFiniteCase{"an_extent_near_the_largest_double", {{-1.7e308, 0.0, 0.0}, {1.7e308, 1.0, 1.0}}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Finite points about their true centre: the size pass is exactly the plain
// computation, bit for bit, in every mode and for several steps.
TEST_F(RoundObjectTest, FiniteWellFormedPointsGetThePlainResultBitForBit) {
  // A fixed seed, so the 300 trials repeat; values lie in [-0.5, 0.5) before scaling.
  uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (static_cast<double>(state >> 11) * 0x1p-53 - 0.5);
  };
  settings_.roundPosition = false;
  settings_.roundRotation = false;
  for (int trial = 0; trial < 300; ++trial) {
    // Coordinates span about a million, about ten or about a hundredth, in turn.
    const double scale = trial % 3 == 0 ? 1e6 : trial % 3 == 1 ? 10.0 : 0.01;
    std::vector<HostVector> points(1 + trial % 9);
    for (HostVector &p : points)
      p = HostVector{next() * scale, next() * scale, trial % 5 == 0 ? 0.25 : next() * scale};
    HostObject &object = AddPolygon("Random", points);
    // The mode cycles through 0, 1 and 2 and the step through 0.1, 1, 0.25 and 7.5; DeriveFactors
    // then turns the step into the factor.
    settings_.sizeMode = trial % 3;
    settings_.sizeStep = trial % 4 == 0 ? 0.1 : trial % 4 == 1 ? 1.0 : trial % 4 == 2 ? 0.25 : 7.5;
    kwantel::DeriveFactors(settings_);

    // The centre comes from the host's bounding box, the centre the size pass measures about.
    const HostVector c = object.boundingBoxCenter();
    // h starts at minus the largest double and keeps each axis's greatest offset from the centre,
    // the measured half extent.
    HostVector h{-1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
    for (const HostVector &p : points) {
      h = HostVector{p.x - c.x > h.x ? p.x - c.x : h.x, p.y - c.y > h.y ? p.y - c.y : h.y,
                     p.z - c.z > h.z ? p.z - c.z : h.z};
    }
    // The size is twice the half extent, rounded like any vector.
    Vector size = {h.x + h.x, h.y + h.y, h.z + h.z};
    kwantel::QuantizeVector(size, settings_.sizeFactor, settings_.sizeMode);
    // g is half the rounded size minus the half extent: h = 1.6 with step 1 under NEAREST gives
    // size 3.2, rounded to 3, and g of about -0.1.
    const HostVector g{0.5 * size.x - h.x, 0.5 * size.y - h.y, 0.5 * size.z - h.z};
    // The reference move: the offset stretched by d / h times g, or the centre plus 0.0 on an axis
    // without extent.
    auto move = [](double p, double c, double h, double g) {
      const double d = p - c;
      return h == 0.0 ? c + 0.0 : c + (d + (d / h) * g);
    };

    Round(&object);

    // Each moved point must match the reference bit for bit.
    for (size_t i = 0; i < points.size(); ++i) {
      const HostVector want{move(points[i].x, c.x, h.x, g.x), move(points[i].y, c.y, h.y, g.y),
                            move(points[i].z, c.z, h.z, g.z)};
      ASSERT_TRUE(SameBits(object.points[i], want)) << "trial " << trial << ", point " << i;
    }
  }
}

}  // namespace
