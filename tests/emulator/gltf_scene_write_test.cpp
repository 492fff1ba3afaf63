// A glTF scene written more than once from the same reading, as the page's
// downloads do: each file holds the document's points as they are then,
// with the bounds of those points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bit_exact.h"
#include "files/scene_document.h"
#include "files/scene_formats.h"
#include "host_constants.h"
#include "temp_dir.h"

namespace {

// Reads in binary mode, so the comparisons below are of exact bytes with no newline translation.
std::string ReadAll(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GltfSceneWrite, EachWritingHoldsThePointsAndBoundsOfItsMoment) {
  TempDir scratch;
  hostemu::SceneInput input =
      hostemu::readScene(std::string(KWANTEL_TEST_DATA) + "/gltf/scene.glb", hostemu::EulerOrder::xyz);
  // The streamed message is evaluated only when the assertion fails, so error is dereferenced only
  // when it is set.
  ASSERT_FALSE(input.read.error) << input.read.error->message;
  ASSERT_TRUE(input.gltf);
  hostemu::Scene &scene = input.read.scene;
  // takeDocumentValues is called with the document and the scene before the first write, so
  // as-read.glb and every later file start from the state that follows it.
  std::unique_ptr<hostemu::Document> document = hostemu::makeDocument(scene);
  input.gltf->fillPoints(*document);
  ASSERT_TRUE(hostemu::takeDocumentValues(*document, scene));
  ASSERT_TRUE(hostemu::writeScene(scratch / "as-read.glb", scene, input.gltf.get()).empty());

  size_t moved = 0;
  for (hostemu::SceneObject &object : scene.objects) {
    for (HostVector &p : object.points) {
      // Doubling here and halving below are exact in binary floating point for ordinary values, so
      // the points come back to the very bits they were read with, which the byte comparison of
      // back.glb needs.
      p = HostVector{2.0 * p.x, 2.0 * p.y, 2.0 * p.z};
      ++moved;
    }
  }
  // Without points, doubled.glb would equal as-read.glb and the first comparison would fail for a
  // reason that has nothing to do with writing.
  ASSERT_GT(moved, 0u) << "the fixture has points to move";
  ASSERT_TRUE(hostemu::writeScene(scratch / "doubled.glb", scene, input.gltf.get()).empty());
  ASSERT_TRUE(hostemu::writeScene(scratch / "doubled-again.glb", scene, input.gltf.get()).empty());
  EXPECT_TRUE(ReadAll(scratch / "doubled.glb") != ReadAll(scratch / "as-read.glb"));
  // Two writings with no change between must give equal files, so nothing left over from one
  // writing may alter the next.
  EXPECT_TRUE(ReadAll(scratch / "doubled-again.glb") == ReadAll(scratch / "doubled.glb"))
      << "the same points written twice give the same file";

  for (hostemu::SceneObject &object : scene.objects) {
    for (HostVector &p : object.points)
      p = HostVector{0.5 * p.x, 0.5 * p.y, 0.5 * p.z};
  }
  ASSERT_TRUE(hostemu::writeScene(scratch / "back.glb", scene, input.gltf.get()).empty());
  // Equal bytes mean the bounds, not only the points, were written from the halved values rather
  // than kept from the doubled writing.
  EXPECT_TRUE(ReadAll(scratch / "back.glb") == ReadAll(scratch / "as-read.glb"))
      << "points as read give the file as read";
}

// Undo reads the points of the file again instead of copying them, before
// and after a writing of the file.
TEST(GltfSceneWrite, UndoGivesThePointsAsReadAfterAWriting) {
  TempDir scratch;
  hostemu::SceneInput input =
      hostemu::readScene(std::string(KWANTEL_TEST_DATA) + "/gltf/scene.glb", hostemu::EulerOrder::xyz);
  ASSERT_FALSE(input.read.error) << input.read.error->message;
  hostemu::Scene &scene = input.read.scene;
  std::unique_ptr<hostemu::Document> document = hostemu::makeDocument(scene);
  input.gltf->fillPoints(*document);
  // asRead keeps copies of each object's points in the order the document added them, and
  // holdsAsRead indexes it in that same order.
  std::vector<std::vector<HostVector>> asRead;
  for (HostObject *o : document->objectsInOrderAdded())
    asRead.push_back(o->points);
  auto holdsAsRead = [&]() -> ::testing::AssertionResult {
    const std::vector<HostObject *> &objects = document->objectsInOrderAdded();
    for (size_t k = 0; k < objects.size(); ++k) {
      if (objects[k]->points.size() != asRead[k].size())
        return ::testing::AssertionFailure() << objects[k]->name << ": " << objects[k]->points.size() << " points";
      for (size_t i = 0; i < asRead[k].size(); ++i) {
        // SameBits compares bit patterns, so a -0.0 where 0.0 was read counts as a difference; its
        // result carries its own message, to which the object name and point index are added.
        if (auto same = bit_exact::SameBits(objects[k]->points[i], asRead[k][i]); !same)
          return same << " (" << objects[k]->name << ", point " << i << ")";
      }
    }
    return ::testing::AssertionSuccess();
  };

  document->startUndo();
  size_t moved = 0;
  for (HostObject *o : document->objectsInOrderAdded()) {
    // Each object is registered with addUndo before its points change, all in one
    // startUndo/endUndo group, so the single undo() below is expected to restore every object.
    document->addUndo(UNDOTYPE_CHANGE, o);
    for (HostVector &p : o->points) {
      p.x += 0.5;
      ++moved;
    }
  }
  document->endUndo();
  ASSERT_GT(moved, 0u) << "the fixture has points to move";
  EXPECT_EQ(document->pointArrayCopies(), 0u) << "the points as read are in the file";

  // The page's download, and undo after it.
  const std::vector<HostObject *> &objects = document->objectsInOrderAdded();
  // scene.objects is taken to have the same order and count as the document's objects, so index k
  // pairs each scene object with its document object.
  for (size_t k = 0; k < objects.size(); ++k)
    scene.objects[k].points = objects[k]->points;
  ASSERT_TRUE(hostemu::writeScene(scratch / "moved.glb", scene, input.gltf.get()).empty());
  // The undo comes after the file is written, must return true, and must then leave every point
  // equal to its snapshot bit for bit.
  ASSERT_TRUE(document->undo());
  EXPECT_TRUE(holdsAsRead());
}

}  // namespace
