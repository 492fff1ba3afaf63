// The emulator's documents: trees, selection, the bounding-box centre and
// the points the host hands out, mostly through the Bo, Bd and At tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abi/service_tables.h"
#include "bit_exact.h"
#include "core/host.h"
#include "core/host_kernel.h"
#include "core/journal.h"
#include "core/parallel.h"
#include "files/utf8.h"
#include "services/document.h"

namespace {

using bit_exact::SameBits;
using hostemu::Document;
using hostemu::ObjectKind;

// Bo, Bd and At dereference the service tables without a check, so every test here reaches the
// document through the same function pointers a module would call, not through Document's own
// methods.
const HostObjectTable &Bo() {
  return *hostemu::serviceTable<HostObjectTable>();
}
const HostDocumentTable &Bd() {
  return *hostemu::serviceTable<HostDocumentTable>();
}
const HostObjectArrayTable &At() {
  return *hostemu::serviceTable<HostObjectArrayTable>();
}

// Joins the names with single spaces and no leading space, so an empty vector gives "" and
// expected lists read as plain tree order.
std::string Names(const std::vector<HostObject *> &objects) {
  std::string names;
  for (const HostObject *o : objects)
    names += (names.empty() ? "" : " ") + o->name;
  return names;
}

// Tree used by the selection cases:
//   P
//     C1
//       G
//     C2
//     Q
//   R
class SelectionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (host, doc, then p), so P already exists in doc when
  // this body runs; moving p above doc would call addObject on a Document not yet constructed.
  SelectionTest() {
    // C1 goes in before C2 and Q, so P's children are ordered C1, C2, Q; the link checks below
    // (getNext of C1 is C2, previous of Q is C2) rely on this order.
    HostObject &c1 = doc.addObject(&p, "C1", ObjectKind::nullObject);
    doc.addObject(&c1, "G", ObjectKind::pointObject);
    doc.addObject(&p, "C2", ObjectKind::nullObject);
    doc.addObject(&p, "Q", ObjectKind::nullObject);
    // R is a second top-level object, so tree walks must cross from P's subtree to a sibling root.
    doc.addObject(nullptr, "R", ObjectKind::nullObject);
  }

  // The selection as the module sees it, through the tables.
  std::string Active(int32_t flags) {
    // The array is created, filled, read and destroyed within each call, so the liveObjectArrays
    // check after the cases expects zero.
    HostObjectArray *array = At().create();
    Bd().getActiveObjects(&doc, array, flags);
    std::vector<HostObject *> listed;
    for (int32_t i = 0; i < At().getCount(array); ++i)
      listed.push_back(At().getIndex(array, i));
    // Reading one past the end and at -1 must give null rather than fault.
    EXPECT_EQ(At().getIndex(array, At().getCount(array)), nullptr);
    EXPECT_EQ(At().getIndex(array, -1), nullptr);
    At().destroy(array);
    return Names(listed);
  }

  hostemu::Host host;
  Document doc;
  HostObject &p = doc.addObject(nullptr, "P", ObjectKind::nullObject);
};

// selected names the objects marked before the call; withNone and withChildren are the expected
// lists for the two flags.
struct SelectionCase {
  std::vector<const char *> selected;
  const char *withNone;
  const char *withChildren;
};

TEST_F(SelectionTest, FlagsDecideWhetherSelectedObjectsBelowOthersAreListed) {
  // With NONE, a selected object below a selected ancestor is dropped: Q and G under P vanish.
  // With CHILDREN they are kept. The list follows tree order, not the order of selection:
  // {"R","C2","G"} gives "G C2 R", and with no selected ancestor both flags agree.
  const SelectionCase cases[] = {
      {{}, "", ""},
      {{"P"}, "P", "P"},
      {{"P", "Q"}, "P", "P Q"},
      {{"G", "P"}, "P", "P G"},
      {{"C1", "G", "R"}, "C1 R", "C1 G R"},
      {{"R", "C2", "G"}, "G C2 R", "G C2 R"},
  };
  for (const SelectionCase &c : cases) {
    // Cleared first so selections from the previous case do not carry over.
    doc.clearSelection();
    for (const char *name : c.selected)
      doc.find(name).object->selected = true;
    SCOPED_TRACE(::testing::PrintToString(c.selected));
    EXPECT_EQ(Active(GETACTIVEOBJECTFLAGS_NONE), c.withNone);
    EXPECT_EQ(Active(GETACTIVEOBJECTFLAGS_CHILDREN), c.withChildren);
  }
  // Zero live arrays shows each create in Active was matched by a destroy.
  EXPECT_EQ(host.kernel().liveObjectArrays(), 0u);
}

TEST_F(SelectionTest, WalksFollowTheLinksTheTablesHandOut) {
  std::vector<HostObject *> whole;
  // nextInTree goes depth-first, parent before children, and moves on to the next top-level root
  // after P's subtree ends.
  for (HostObject *o = Bd().getFirstObject(&doc); o != nullptr; o = Document::nextInTree(o))
    whole.push_back(o);
  EXPECT_EQ(Names(whole), "P C1 G C2 Q R");

  HostObject *c1 = doc.find("P/C1").object;
  std::vector<HostObject *> subtree;
  // Bounded by c1, so after G the walk ends instead of going on to C2.
  for (HostObject *o = c1; o != nullptr; o = Document::nextInSubtree(o, c1))
    subtree.push_back(o);
  EXPECT_EQ(Names(subtree), "C1 G") << "the subtree never reaches C1's sibling or parent";

  EXPECT_EQ(Bo().getDown(&p), c1);
  EXPECT_EQ(Bo().getNext(c1)->name, "C2");
  EXPECT_EQ(Bo().getUp(c1), &p);
  // A top-level object has no parent.
  EXPECT_EQ(Bo().getUp(&p), nullptr);
  EXPECT_EQ(Bo().getDown(doc.find("G").object), nullptr);
  EXPECT_EQ(doc.find("Q").object->previous()->name, "C2");
}

TEST_F(SelectionTest, PathsFindExactlyOneObject) {
  // With two top-level objects named R, the bare path "R" matches both and yields no object.
  doc.addObject(nullptr, "R", ObjectKind::nullObject);  // a second top-level R
  struct {
    const char *path;
    size_t matches;
    const char *found;
  } const cases[] = {
      {"P/C1/G", 1, "G"}, {"G", 1, "G"},  {"C1/G", 0, "-"}, {"P/X", 0, "-"},  {"R", 2, "-"},
      {"", 0, "-"},       {"P/", 0, "-"}, {"/P", 0, "-"},   {"R[1]", 1, "R"}, {"R[2]", 0, "-"},
  };
  // Paths start at a top-level object ("C1/G" finds nothing), empty components are refused ("",
  // "P/", "/P"), and [n] picks a namesake counted from zero, so with two Rs "R[1]" exists and
  // "R[2]" does not.
  for (const auto &c : cases) {
    hostemu::PathLookup lookup = doc.find(c.path);
    EXPECT_EQ(lookup.matches, c.matches) << c.path;
    EXPECT_EQ(lookup.object ? lookup.object->name : "-", c.found) << c.path;
    // A problem text is set exactly when no object is returned.
    EXPECT_EQ(lookup.problem.empty(), lookup.object != nullptr) << c.path;
  }
  EXPECT_EQ(Document::pathOf(doc.find("P/C1/G").object), "P/C1/G");
  // Top level is P, R, R, so two steps from P reach the second R; an index appears in a path only
  // where siblings share a name, as "P/C1/G" shows.
  EXPECT_EQ(Document::pathOf(doc.firstObject()->next()->next()), "R[1]") << "siblings that share a name";
}

TEST(DocumentCentre, DefaultsToTheMiddleOfThePointsBoxUnlessOverridden) {
  hostemu::Host host;
  Document doc;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double largest = std::numeric_limits<double>::max();
  struct {
    const char *name;
    std::vector<HostVector> points;
    HostVector centre;
  } const cases[] = {
      {"no points", {}, {0.0, 0.0, 0.0}},
      {"one point", {{1.0, -2.0, 3.5}}, {1.0, -2.0, 3.5}},
      {"box off the origin", {{-1.5, 0.5, 1.0}, {2.5, 1.5, 1.0}, {0.0, 1.0, 5.0}}, {0.5, 1.0, 3.0}},
      {"NaN coordinates are left out", {{nan, 1.0, 2.0}, {4.0, 3.0, nan}, {2.0, nan, 4.0}}, {3.0, 2.0, 3.0}},
      {"no overflow at the largest numbers", {{largest, 0.0, 0.0}, {largest, 0.0, 0.0}}, {largest, 0.0, 0.0}},
  };
  for (const auto &c : cases) {
    // A fresh object for each case, so the override set on the previous one does not apply.
    HostObject &o = doc.addObject(nullptr, c.name, ObjectKind::pointObject);
    o.points = c.points;
    HostVector centre;
    Bo().getMp(&o, &centre);
    EXPECT_TRUE(SameBits(centre, c.centre)) << c.name;
    // The override is returned bit for bit, -0.0 and NaN included, which is why SameBits is used
    // rather than ==.
    o.centerOverride = HostVector{-0.0, 7.0, nan};
    Bo().getMp(&o, &centre);
    EXPECT_TRUE(SameBits(centre, *o.centerOverride)) << c.name;
  }
}

TEST(DocumentCentre, PointsWalkedOnAllCoresGiveTheBoxOfThemAll) {
  // Lows and highs in different slices, and slices whose y is NaN throughout.
  hostemu::Host host;
  Document doc;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  HostObject &o = doc.addObject(nullptr, "Many", ObjectKind::pointObject);
  // Three slices and five points spill into a fourth slice. Only the last point has a y that is
  // not NaN, so every other slice has none to contribute. x spans -3 to 5 (centre 1), y is 4
  // alone, and z spans -2 to 6 (centre 2).
  o.points.assign(3 * hostemu::kPointsPerSlice + 5, HostVector{1.0, nan, 1.0});
  o.points.front() = HostVector{5.0, nan, -2.0};
  o.points.back() = HostVector{-3.0, 4.0, 6.0};
  HostVector centre;
  Bo().getMp(&o, &centre);
  EXPECT_TRUE(SameBits(centre, HostVector{1.0, 4.0, 2.0}));
}

TEST(DocumentPoints, TheHostHandsOutPointsOnlyOfUnlockedPointObjects) {
  hostemu::Host host;
  Document doc;
  HostObject &plain = doc.addObject(nullptr, "Null", ObjectKind::nullObject);
  HostObject &cube = doc.addObject(nullptr, "Cube", ObjectKind::pointObject);
  cube.points = {{-1.0, -1.0, -1.0}, {1.0, 1.0, 1.0}};
  HostObject &locked = doc.addObject(nullptr, "Locked", ObjectKind::pointObject);
  locked.points = cube.points;
  locked.pointsLocked = true;
  HostObject &empty = doc.addObject(nullptr, "Empty", ObjectKind::pointObject);

  EXPECT_FALSE(Bo().isInstanceOf(&plain, POINT_OBJECT_TYPE));
  EXPECT_TRUE(Bo().isInstanceOf(&cube, POINT_OBJECT_TYPE));

  // The pointer handed out is the object's own point storage, so writes through it change
  // cube.points directly.
  auto *points = static_cast<HostVector *>(Bo().getTagDataW(&cube, POINT_TAG_TYPE, 0));
  ASSERT_EQ(points, cube.points.data());
  EXPECT_EQ(Bo().getTagDataCount(&cube, POINT_TAG_TYPE), 2);
  points[1].x = 3.0;  // written in place, as the module does
  EXPECT_EQ(cube.points[1].x, 3.0);
  // A different tag type gives null, and so does 1 as the third argument.
  EXPECT_EQ(Bo().getTagDataW(&cube, POINT_TAG_TYPE + 1, 0), nullptr);
  EXPECT_EQ(Bo().getTagDataW(&cube, POINT_TAG_TYPE, 1), nullptr);

  // A locked object refuses write access, but its count is still given.
  EXPECT_EQ(Bo().getTagDataW(&locked, POINT_TAG_TYPE, 0), nullptr);
  EXPECT_EQ(Bo().getTagDataCount(&locked, POINT_TAG_TYPE), 2) << "the count still answers";

  EXPECT_EQ(Bo().getTagDataW(&plain, POINT_TAG_TYPE, 0), nullptr);
  // An object that is not a point object gives null and a count of 0.
  EXPECT_EQ(Bo().getTagDataCount(&plain, POINT_TAG_TYPE), 0);

  // No points is not "points not accessible".
  EXPECT_NE(Bo().getTagDataW(&empty, POINT_TAG_TYPE, 0), nullptr);
  EXPECT_EQ(Bo().getTagDataCount(&empty, POINT_TAG_TYPE), 0);
}

TEST(DocumentObjects, ValuesNameAndMessagesThroughTheTable) {
  hostemu::Host host;
  Document doc;
  HostObject &o = doc.addObject(nullptr, "Würfel", ObjectKind::pointObject);
  EXPECT_TRUE(SameBits(o.scale, HostVector{1.0, 1.0, 1.0})) << "a new object has scale 1";

  // -0.0, NaN and the subnormal 1e-320 would each pass or fail a == comparison wrongly if altered
  // on the way, so each setter and getter pair is checked for exact bits.
  const HostVector value{-0.0, std::numeric_limits<double>::quiet_NaN(), 1e-320};
  using Setter = void (*)(HostObject *, const HostVector *);
  using Getter = void (*)(const HostObject *, HostVector *);
  const std::pair<Setter, Getter> slots[] = {
      {Bo().setRelPos, Bo().getRelPos}, {Bo().setRelRot, Bo().getRelRot}, {Bo().setRelScale, Bo().getRelScale}};
  for (const auto &[set, get] : slots) {
    set(&o, &value);
    HostVector read{};
    get(&o, &read);
    EXPECT_TRUE(SameBits(read, value));
  }

  // getName makes a new string that the caller must free; the live count is 1 until it is freed
  // through the kernel interface.
  HostString *name = Bo().getName(&o);
  EXPECT_EQ(hostemu::textOf(name), "Würfel");
  EXPECT_EQ(host.kernel().liveStrings(), 1u) << "the caller owns the name";
  hostemu::kernelInterface()->free(name);

  // Both codes are answered with true, but only MSG_UPDATE_CODE is counted on the object.
  EXPECT_TRUE(Bo().message(&o, MSG_UPDATE_CODE, nullptr));
  EXPECT_TRUE(Bo().message(&o, MSG_UPDATE_CODE + 1, nullptr));
  EXPECT_EQ(o.updateMessages, 1u);
}

TEST(DocumentJournal, RecordsObjectsByPathAndVectorsAsNumbers) {
  hostemu::Host host;
  Document doc;
  HostObject &parent = doc.addObject(nullptr, "P", ObjectKind::nullObject);
  HostObject &child = doc.addObject(&parent, "Cube", ObjectKind::pointObject);
  // Created before the journal is enabled, so the create is not recorded but the later destroy is.
  HostObjectArray *array = At().create();
  host.journal().setEnabled(true);

  const HostVector value{-0.0, std::numeric_limits<double>::infinity(), 0.1};
  Bd().startUndo(&doc);
  Bd().addUndo(&doc, UNDOTYPE_CHANGE, &child, false);
  Bo().setRelPos(&child, &value);
  Bo().message(&child, MSG_UPDATE_CODE, nullptr);
  Bd().getActiveObjects(&doc, array, GETACTIVEOBJECTFLAGS_CHILDREN);
  Bd().endUndo(&doc);
  At().destroy(array);

  // Each entry is rendered as service name plus JSON arguments. The expected list shows the
  // document as "Untitled", objects by path, the array as "array#1", constants as their numbers,
  // -0.0 kept, and infinity written as the string "Infinity".
  std::vector<std::string> seen;
  for (const hostemu::JournalEntry &entry : host.journal().entries())
    seen.push_back(entry.service + entry.args.dump());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"(Bd.startUndo["Untitled"])",
                      R"(Bd.addUndo["Untitled",40,"P/Cube",false])",
                      R"(Bo.setRelPos["P/Cube",[-0.0,"Infinity",0.1]])",
                      R"(Bo.message["P/Cube",5,null])",
                      R"(Bd.getActiveObjects["Untitled","array#1",1])",
                      R"(Bd.endUndo["Untitled"])",
                      R"(At.destroy["array#1"])",
                  }));
}

// The journal keeps the paths it names objects by; they must stay those that
// pathOf works out afresh, also as objects are added between calls.
TEST(DocumentJournal, KeptPathsFollowTheTreeAsItGrows) {
  hostemu::Host host;
  Document doc;
  // Top level is A, B, A, so a0 and a1 are A[0] and A[1]; a0's children X, Y, X make Y unique and
  // the two Xs namesakes.
  HostObject &a0 = doc.addObject(nullptr, "A", ObjectKind::nullObject);
  doc.addObject(nullptr, "B", ObjectKind::nullObject);
  HostObject &a1 = doc.addObject(nullptr, "A", ObjectKind::nullObject);
  doc.addObject(&a0, "X", ObjectKind::nullObject);
  HostObject &y = doc.addObject(&a0, "Y", ObjectKind::nullObject);
  doc.addObject(&a0, "X", ObjectKind::nullObject);
  HostObject &z = doc.addObject(&y, "Z", ObjectKind::pointObject);
  // Names that are not valid UTF-8 appear in the journal only after validUtf8, and the two cut
  // names stay told apart as namesakes.
  doc.addObject(&a1, "caf\xE9", ObjectKind::nullObject);                     // not UTF-8
  HostObject &cut = doc.addObject(&a1, "\xE2\x82", ObjectKind::nullObject);  // a cut sequence
  doc.addObject(&a1, "\xE2\x82", ObjectKind::nullObject);
  HostObject *deep = &z;
  // A fifty-deep chain below z checks that long kept paths agree as well.
  for (int level = 0; level < 50; ++level)
    deep = &doc.addObject(deep, "Link", ObjectKind::nullObject);

  // Each object's kept journal path must equal its path worked out afresh by pathOf, after
  // validUtf8.
  auto expectAllMatch = [&doc] {
    for (HostObject *o = doc.firstObject(); o != nullptr; o = Document::nextInTree(o))
      EXPECT_EQ(Document::journalPathOf(o), hostemu::validUtf8(Document::pathOf(o))) << Document::pathOf(o);
  };
  expectAllMatch();
  EXPECT_EQ(Document::journalPathOf(&z), "A[0]/Y/Z");
  EXPECT_EQ(Document::journalPathOf(&cut), "A[1]/\xEF\xBF\xBD\xEF\xBF\xBD[0]");

  // A second Y under a0 makes z's old kept path "A[0]/Y/Z" stale; from here it must read
  // "A[0]/Y[0]/Z".
  doc.addObject(&a0, "Y", ObjectKind::nullObject);  // Y now has a namesake
  expectAllMatch();
  // Enabled only now, so the one getRelPos call is the only entry recorded.
  host.journal().setEnabled(true);
  HostVector position{};
  Bo().getRelPos(&z, &position);
  ASSERT_EQ(host.journal().entries().size(), 1u);
  EXPECT_EQ(host.journal().entries()[0].args.dump(), R"(["A[0]/Y[0]/Z"])");
}

TEST(DocumentDeathTest, NullHandlesAreFaultsOfTheModule) {
  // The threadsafe style runs each death statement in a newly started copy of the test program
  // instead of a fork of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  hostemu::Host host;
  HostVector out;
  EXPECT_DEATH(Bo().getRelPos(nullptr, &out), "Bo.getRelPos: the object is null");
  EXPECT_DEATH(Bd().startUndo(nullptr), "Bd.startUndo: the document is null");
  Document doc;
  // An array never made by At().create is refused as not live.
  HostObjectArray stranger;
  EXPECT_DEATH(Bd().getActiveObjects(&doc, &stranger, 0), "the object array is not live");
}

// A chain deeper than any stack allows for recursion, walked and destroyed.
TEST(DocumentScale, AChainAHundredThousandDeep) {
  hostemu::Host host;
  constexpr int depth = 100000;
  {
    Document doc;
    HostObject *parent = nullptr;
    for (int i = 0; i < depth; ++i)
      parent = &doc.addObject(parent, "L", ObjectKind::nullObject);
    // The deepest and the top link are selected: with NONE the deepest is dropped below its
    // selected ancestor (1 listed), with CHILDREN both are listed.
    parent->selected = true;
    doc.firstObject()->selected = true;

    int visited = 0;
    for (HostObject *o = doc.firstObject(); o != nullptr; o = Document::nextInTree(o))
      ++visited;
    EXPECT_EQ(visited, depth);
    std::vector<HostObject *> active;
    doc.activeObjects(active, GETACTIVEOBJECTFLAGS_NONE);
    EXPECT_EQ(active.size(), 1u);
    // The same vector is reused, and a size of 2 rather than 3 shows each call replaces the
    // earlier result instead of appending to it.
    doc.activeObjects(active, GETACTIVEOBJECTFLAGS_CHILDREN);
    EXPECT_EQ(active.size(), 2u);
    EXPECT_EQ(doc.objectCount(), static_cast<size_t>(depth));
  }
}

TEST(DocumentScale, AMillionObjectsAndTenMillionPoints) {
  hostemu::Host host;
  Document doc;
  // 1000 groups, each with 999 children, make 1,000,000 objects; Mesh brings the count to
  // 1,000,001.
  for (int i = 0; i < 1000; ++i) {
    HostObject &group = doc.addObject(nullptr, "G", ObjectKind::nullObject);
    for (int j = 0; j < 999; ++j)
      doc.addObject(&group, "N", ObjectKind::nullObject);
  }
  HostObject &mesh = doc.addObject(nullptr, "Mesh", ObjectKind::pointObject);
  // Every point is (1, 2, 3) except the last, (3, 4, 5), so the box per axis is 1–3, 2–4 and 3–5,
  // with centre (2, 3, 4).
  mesh.points.assign(10000000, HostVector{1.0, 2.0, 3.0});
  mesh.points.back() = HostVector{3.0, 4.0, 5.0};
  EXPECT_EQ(doc.objectCount(), 1000001u);

  size_t visited = 0;
  for (HostObject *o = Bd().getFirstObject(&doc); o != nullptr; o = Document::nextInTree(o))
    ++visited;
  EXPECT_EQ(visited, 1000001u);
  EXPECT_EQ(Bo().getTagDataCount(&mesh, POINT_TAG_TYPE), 10000000);
  HostVector centre;
  Bo().getMp(&mesh, &centre);
  EXPECT_TRUE(SameBits(centre, HostVector{2.0, 3.0, 4.0}));
}

}  // namespace
