// The summary of what a run changed, for objects of millions of points,
// which are compared on all cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cli/changes.h"
#include "core/parallel.h"
#include "files/scene.h"
#include "files/scene_document.h"

namespace {

using hostemu::Scene;
using hostemu::SceneObject;
using hostemu::cli::Changes;
using hostemu::cli::compareBeside;
using hostemu::cli::compareScene;
using hostemu::cli::PointComparisons;
using hostemu::cli::PointsBefore;

// y alternates 0 and 1 before; after, every y is 0 (the size on y went to
// zero), the first x moved by 0.25 and the last z by 2.5: changes in the
// first and the last slice.
struct ManyPoints {
  static constexpr size_t kCount = 2 * hostemu::kPointsPerSlice + 7;
  Scene scene;
  std::unique_ptr<hostemu::Document> document;
  std::vector<HostVector> before;

  ManyPoints() {
    SceneObject mesh;
    mesh.name = "Mesh";
    mesh.type = hostemu::SceneObjectType::polygon;
    for (size_t i = 0; i < kCount; ++i)
      before.push_back(HostVector{1.0, double(i % 2), 3.0});
    mesh.points = before;
    scene.objects.push_back(mesh);
    document = hostemu::makeDocument(scene);
    std::vector<HostVector> &after = document->firstObject()->points;
    for (HostVector &p : after)
      p.y = 0.0;
    after.front().x += 0.25;
    after.back().z -= 2.5;
  }
};

void ExpectTheChanges(const Changes &changes, const HostObject *mesh) {
  EXPECT_EQ(changes.changedValues, ManyPoints::kCount / 2 + 2);
  EXPECT_EQ(changes.changedObjects, 1u);
  EXPECT_EQ(changes.points.amount, 2.5);
  EXPECT_EQ(changes.points.object, mesh);
  ASSERT_EQ(changes.sizeToZero.size(), 1u);
  EXPECT_EQ(changes.sizeToZero.front(), mesh);
}

TEST(SceneChanges, ManyPointsAreCountedAndMeasuredAcrossSlices) {
  ManyPoints many;
  ExpectTheChanges(compareScene(many.scene, *many.document), many.document->firstObject());
}

TEST(SceneChanges, PointsKeptOutsideTheSceneAreComparedAlike) {
  // As a glTF file's points: the scene holds none, they are read a block at
  // a time; compared at once, or left for later and compared while the
  // scene is written, which moves the document's points away.
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "compared beside the writing" : "compared at once");
    ManyPoints many;
    many.scene.objects.front().points.clear();
    const PointsBefore points{[&](size_t) { return many.before.size(); },
                              [&](size_t, size_t from, size_t count, HostVector *out) {
                                std::copy_n(many.before.begin() + from, count, out);
                              }};
    HostObject *mesh = many.document->firstObject();
    PointComparisons left;
    Changes changes = compareScene(many.scene, *many.document, &points, later ? &left : nullptr);
    EXPECT_EQ(left.left.size(), later ? 1u : 0u);
    bool written = false;
    compareBeside(left, changes, [&] {
      hostemu::takeDocumentValues(*many.document, many.scene);
      written = true;
    });
    EXPECT_TRUE(written);
    EXPECT_TRUE(mesh->points.empty()) << "the writing took the document's points";
    ExpectTheChanges(changes, mesh);
  }
}

}  // namespace
