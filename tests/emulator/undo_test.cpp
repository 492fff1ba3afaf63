// Undo groups of the emulator's documents, driven through the Bd and Bo
// tables as the module drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "abi/service_tables.h"
#include "bit_exact.h"
#include "core/host.h"
#include "services/document.h"
#include "services/points_source.h"

namespace {

using bit_exact::SameBits;
using hostemu::Document;
using hostemu::ObjectKind;

// Returns the object table that the emulated host hands out, so each write goes through the same
// slots the module calls rather than through the HostObject fields.
const HostObjectTable &Bo() {
  return *hostemu::serviceTable<HostObjectTable>();
}
// Returns the document table, whose startUndo, addUndo and endUndo build the undo steps checked
// below.
const HostDocumentTable &Bd() {
  return *hostemu::serviceTable<HostDocumentTable>();
}

// Values whose bits a careless copy would lose.
const double kPayloadNaN = std::bit_cast<double>(uint64_t{0x7ff8000000000123});
const double kNegativeNaN = std::bit_cast<double>(uint64_t{0xfff8000000000000});
constexpr double kSubnormal = 4.9406564584124654e-324;

// Holds copies, not views, of the three transform vectors and the point array, so later writes to
// the object cannot reach a snapshot.
struct Snapshot {
  HostVector position, rotation, scale;
  std::vector<HostVector> points;
};

Snapshot Take(const HostObject &o) {
  return {o.position, o.rotation, o.scale, o.points};
}

::testing::AssertionResult Holds(const HostObject &o, const Snapshot &want) {
  // Every field is compared with SameBits rather than ==, because == would fail a NaN against
  // itself and would pass -0.0 against 0.0. The first difference is returned along with the field
  // it came from.
  if (auto r = SameBits(o.position, want.position); !r)
    return r << " (position)";
  if (auto r = SameBits(o.rotation, want.rotation); !r)
    return r << " (rotation)";
  if (auto r = SameBits(o.scale, want.scale); !r)
    return r << " (scale)";
  // The sizes are compared first so that the loop below only indexes want.points within its range.
  if (o.points.size() != want.points.size()) {
    return ::testing::AssertionFailure() << o.points.size() << " points, want " << want.points.size();
  }
  for (size_t i = 0; i < o.points.size(); ++i) {
    if (auto r = SameBits(o.points[i], want.points[i]); !r)
      return r << " (point " << i << ")";
  }
  return ::testing::AssertionSuccess();
}

class UndoTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so doc exists before cube and plate are added to
  // it, and this body runs after both. The cube's position and last point repeat the awkward
  // values so that transforms and points are both checked bit for bit.
  UndoTest() {
    cube.position = {-0.0, kPayloadNaN, kSubnormal};
    cube.rotation = {0.5, -0.1, 3.0};
    cube.scale = {1.0, kNegativeNaN, -0.0};
    cube.points = {{-1.6, -0.4, -1.0}, {1.6, 0.4, 1.0}, {-0.0, kPayloadNaN, kSubnormal}};
  }

  // What a rounding pass does to one object: a record before each write.
  void ChangeEverything(HostObject &o, double by) {
    // One vector serves as position, rotation and scale alike: by = 0.25 gives {0.25, -0.25, 0.0}.
    const HostVector moved{by, -by, 0.0};
    // Three records for one object: inside a group they must collapse into one step with a single
    // copy of the points, and outside a group they make three steps.
    Bd().addUndo(&doc, UNDOTYPE_CHANGE, &o, false);
    Bo().setRelPos(&o, &moved);
    Bd().addUndo(&doc, UNDOTYPE_CHANGE, &o, false);
    Bo().setRelRot(&o, &moved);
    Bd().addUndo(&doc, UNDOTYPE_CHANGE, &o, false);
    Bo().setRelScale(&o, &moved);
    // The points are written after the last record with none following, so only a record's copy of
    // the earlier points can bring them back. When no writable array comes back, the object keeps
    // its points.
    auto *points = static_cast<HostVector *>(Bo().getTagDataW(&o, POINT_TAG_TYPE, 0));
    if (points != nullptr) {
      for (int32_t i = 0; i < Bo().getTagDataCount(&o, POINT_TAG_TYPE); ++i)
        points[i].y = by;
    }
  }

  hostemu::Host host;
  Document doc;
  // cube and plate are references into doc, so they stay valid only while doc lives.
  HostObject &cube = doc.addObject(nullptr, "Cube", ObjectKind::pointObject);
  HostObject &plate = doc.addObject(nullptr, "Plate", ObjectKind::pointObject);
};

TEST_F(UndoTest, OneStepRestoresEveryValueAndPointBitForBitAndRedoReappliesIt) {
  plate.points = {{2.0, 0.0, 2.0}, {-2.0, 0.0, -2.0}};
  const Snapshot cubeBefore = Take(cube);
  const Snapshot plateBefore = Take(plate);

  Bd().startUndo(&doc);
  ChangeEverything(cube, 0.25);
  ChangeEverything(plate, -7.5);
  Bd().endUndo(&doc);
  const Snapshot cubeAfter = Take(cube);
  const Snapshot plateAfter = Take(plate);

  // The loop runs twice to show that a step undone and redone can be undone again to the same
  // bits.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(Holds(cube, cubeBefore));
    EXPECT_TRUE(Holds(plate, plateBefore));
    // Both objects were recorded in one group, so a single undo empties the undo list.
    EXPECT_FALSE(doc.canUndo());
    ASSERT_TRUE(doc.redo());
    EXPECT_TRUE(Holds(cube, cubeAfter));
    EXPECT_TRUE(Holds(plate, plateAfter));
    EXPECT_FALSE(doc.canRedo());
  }
}

TEST_F(UndoTest, ARecordHoldsTheStateAtTheMomentItWasAdded) {
  const HostVector early{1.0, 2.0, 3.0};
  const HostVector late{4.0, 5.0, 6.0};
  // No record is taken here, so undo has to return early, the value when addUndo ran, and neither
  // late nor the constructor's value.
  Bo().setRelPos(&cube, &early);  // outside any undo record
  Bd().startUndo(&doc);
  Bd().addUndo(&doc, UNDOTYPE_CHANGE, &cube, false);
  Bo().setRelPos(&cube, &late);
  Bd().endUndo(&doc);
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(SameBits(cube.position, early));
}

TEST_F(UndoTest, PointsAreCopiedOncePerObjectPerGroup) {
  plate.points = {{1.0, 1.0, 1.0}};
  // The null object has no points, so its records copy nothing. Each group copies the cube's
  // points once, despite six records, and the plate's once: 2 after the first group and 4 after
  // the second.
  HostObject &marker = doc.addObject(nullptr, "Null", ObjectKind::nullObject);
  for (int group = 1; group <= 2; ++group) {
    Bd().startUndo(&doc);
    ChangeEverything(cube, group);
    ChangeEverything(plate, group);
    ChangeEverything(marker, group);
    ChangeEverything(cube, group);  // the same object again in the same group
    Bd().endUndo(&doc);
    EXPECT_EQ(doc.pointArrayCopies(), 2u * group);
  }
  // Each closed group is one step, however many records it holds.
  EXPECT_EQ(doc.undoStepCount(), 2u);
}

TEST_F(UndoTest, NestedGroupsFormOneStep) {
  const Snapshot before = Take(cube);
  Bd().startUndo(&doc);
  ChangeEverything(cube, 1.0);
  Bd().startUndo(&doc);
  ChangeEverything(plate, 2.0);
  Bd().endUndo(&doc);
  // undo fails while the outer group is open, even though the inner one has ended.
  EXPECT_FALSE(doc.undo()) << "the outer group is still open";
  ChangeEverything(cube, 3.0);
  Bd().endUndo(&doc);
  // After the outer group closes, another endUndo has no group left and returns false.
  EXPECT_FALSE(Bd().endUndo(&doc)) << "no group left to end";

  EXPECT_EQ(doc.undoStepCount(), 1u);
  ASSERT_TRUE(doc.undo());
  // The cube changed both before and after the inner group, and one undo restores its state from
  // before both.
  EXPECT_TRUE(Holds(cube, before));
}

TEST_F(UndoTest, ARecordOutsideAGroupIsAStepOfItsOwn) {
  const Snapshot before = Take(cube);
  ChangeEverything(cube, 1.0);  // three records, no group
  // Each of the three addUndo calls in ChangeEverything becomes its own step, so three undos are
  // needed.
  EXPECT_EQ(doc.undoStepCount(), 3u);
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(Holds(cube, before));
}

TEST_F(UndoTest, AChangeAfterAnUndoDropsTheRedoList) {
  Bd().startUndo(&doc);
  ChangeEverything(cube, 1.0);
  Bd().endUndo(&doc);
  ASSERT_TRUE(doc.undo());

  // An empty group changes nothing, so what was undone can still be redone.
  Bd().startUndo(&doc);
  Bd().endUndo(&doc);
  EXPECT_TRUE(doc.canRedo());
  // The step count covers only what can still be undone: 0 here, while the undone step stays
  // available to redo.
  EXPECT_EQ(doc.undoStepCount(), 0u);

  Bd().startUndo(&doc);
  ChangeEverything(plate, 2.0);
  Bd().endUndo(&doc);
  // A group that records anything clears the redo list, so the step undone above is gone.
  EXPECT_FALSE(doc.canRedo());
  EXPECT_FALSE(doc.redo());
}

TEST_F(UndoTest, RefusesWhatItCannotRecord) {
  Document other;
  // stranger belongs to another document, which is the third refusal below.
  HostObject &stranger = other.addObject(nullptr, "Stranger", ObjectKind::nullObject);
  Bd().startUndo(&doc);
  EXPECT_FALSE(Bd().addUndo(&doc, UNDOTYPE_CHANGE + 1, &cube, false)) << "unknown undo type";
  EXPECT_FALSE(Bd().addUndo(&doc, UNDOTYPE_CHANGE, nullptr, false));
  EXPECT_FALSE(Bd().addUndo(&doc, UNDOTYPE_CHANGE, &stranger, false)) << "object of another document";
  Bd().endUndo(&doc);
  // All three records were refused, so the group closed empty and left no step.
  EXPECT_FALSE(doc.canUndo());
  EXPECT_FALSE(doc.undo());
  EXPECT_FALSE(doc.redo());
}

// A large undo copy goes into the memory of one released before when that
// fits: what stood there before must never show through.
TEST_F(UndoTest, ACopyInReleasedMemoryRestoresEveryPoint) {
  constexpr size_t kLarge = size_t{1} << 20;  // 24 MB of points: a large copy
  HostObject &big = doc.addObject(nullptr, "Big", ObjectKind::pointObject);
  big.points.resize(kLarge);
  for (size_t i = 0; i < kLarge; ++i)
    big.points[i] = {double(i), -0.0, i % 3 == 0 ? kPayloadNaN : kSubnormal * double(i)};
  HostObject &smaller = doc.addObject(nullptr, "Smaller", ObjectKind::pointObject);
  // kLarge * 4 / 5 = 838860 points, all with the same bits.
  smaller.points.assign(kLarge * 4 / 5, HostVector{kNegativeNaN, 1.0, -2.0});
  // The address of big's array before any change, compared after the first round's undo.
  const HostVector *original = big.points.data();

  Bd().startUndo(&doc);
  ChangeEverything(big, 1.0);
  Bd().endUndo(&doc);
  ASSERT_TRUE(doc.undo());
  // Taken after the undo, so it should match the points as filled above.
  const Snapshot before = Take(big);

  // The change drops the step that holds the original array, whose memory is
  // then the right size for the copy of the points from before.
  for (int round = 0; round < 2; ++round) {
    Bd().startUndo(&doc);
    ChangeEverything(big, 2.0);
    ChangeEverything(smaller, 3.0);
    Bd().endUndo(&doc);
    const Snapshot bigAfter = Take(big);
    const Snapshot smallerAfter = Take(smaller);
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(Holds(big, before));
    if (round == 0) {
      EXPECT_EQ(big.points.data(), original) << "the released array was not reused";
    }
    ASSERT_TRUE(doc.redo());
    EXPECT_TRUE(Holds(big, bigAfter));
    EXPECT_TRUE(Holds(smaller, smallerAfter));
    // Each round ends undone, so the next round's group again drops a redo step and releases that
    // step's arrays.
    ASSERT_TRUE(doc.undo());
  }
}

TEST_F(UndoTest, LockedPointsAreRestoredToo) {
  cube.pointsLocked = true;
  const Snapshot before = Take(cube);
  Bd().startUndo(&doc);
  Bd().addUndo(&doc, UNDOTYPE_CHANGE, &cube, false);
  // Undo must bring back the points the record saw, even for locked points the host changed
  // directly.
  cube.points.clear();  // the host itself may change what it does not hand out
  Bd().endUndo(&doc);
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(Holds(cube, before));
}

// Arrays of points as a scene file would give them again.
class ArraySource final : public hostemu::PointsSource {
 public:
  // Indexed by an object's sourcePoints. readAgain and holds assume the index is in range.
  std::vector<std::vector<HostVector>> arrays;
  // mutable because readAgain is const and still has to count its calls.
  mutable int readsAgain = 0;

  void readAgain(size_t index, std::vector<HostVector> &points) const override {
    ++readsAgain;
    points = arrays[index];
  }
  // The size check comes first, so std::equal never reads past the end of arrays[index]. The
  // points then match only if every one has the same bits.
  bool holds(size_t index, const std::vector<HostVector> &points) const override {
    return points.size() == arrays[index].size() &&
           std::equal(points.begin(), points.end(), arrays[index].begin(),
                      [](const HostVector &a, const HostVector &b) { return static_cast<bool>(SameBits(a, b)); });
  }
};

class UndoFromSourceTest : public UndoTest {
 protected:
  UndoFromSourceTest() {
    // Index 0 holds the cube's points as they are at construction, so holds(0, cube.points) is
    // true until a point changes.
    source.arrays = {cube.points};
    cube.sourcePoints = 0;
    doc.setPointsSource(&source);
  }

  // The module reads the points, may write them, and records the object.
  void ChangePointsFirst(double by) {
    auto *points = static_cast<HostVector *>(Bo().getTagDataW(&cube, POINT_TAG_TYPE, 0));
    // This write comes before the record, so the recorded points no longer match the source and
    // have to be copied.
    points[0].x = by;
    Bd().addUndo(&doc, UNDOTYPE_CHANGE, &cube, false);
  }

  ArraySource source;
};

TEST_F(UndoFromSourceTest, PointsAsReadAreReadAgainNotCopied) {
  const Snapshot before = Take(cube);
  for (int round = 0; round < 2; ++round) {
    Bd().startUndo(&doc);
    ChangeEverything(cube, 0.5);
    Bd().endUndo(&doc);
    const Snapshot after = Take(cube);
    // The points at the first record still matched the source, so no copy is made.
    EXPECT_EQ(doc.pointArrayCopies(), 0u);
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(Holds(cube, before));
    // Read right after each round's first undo: 1 after the first round, 2 after the second.
    EXPECT_EQ(source.readsAgain, round + 1);
    ASSERT_TRUE(doc.redo());
    EXPECT_TRUE(Holds(cube, after));
    ASSERT_TRUE(doc.undo());
  }
}

TEST_F(UndoFromSourceTest, PointsChangedBeforeTheRecordAreCopied) {
  Bd().startUndo(&doc);
  ChangePointsFirst(9.0);
  // Has x = 9.0 in the first point, so undo has to restore these points and not the source's.
  const Snapshot recorded = Take(cube);
  ChangeEverything(cube, 0.5);
  Bd().endUndo(&doc);
  // One copy: the group's first record of the cube. Later records in ChangeEverything add none.
  EXPECT_EQ(doc.pointArrayCopies(), 1u);
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(Holds(cube, recorded));
  EXPECT_EQ(source.readsAgain, 0);
}

}  // namespace
