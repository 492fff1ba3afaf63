// Between a scene and the document made from it: values the module changed go
// back to the object they came from, and a document of another shape gives
// nothing back and leaves the scene as it was.
#include "files/scene_document.h"

#include <gtest/gtest.h>

namespace {

using hostemu::kNoParent;
using hostemu::Scene;
using hostemu::SceneObject;

// "O17".
std::string NameOf(size_t i) {
  // Names follow an object's index, so a mismatch shows which object moved.
  return "O" + std::to_string(i);
}

// count objects, every third a child of the one before it, which may itself
// be a child: enough of them to be taken back on all cores.
Scene NestedScene(size_t count) {
  Scene scene;
  scene.objects.resize(count);
  for (size_t i = 0; i < count; ++i) {
    SceneObject &object = scene.objects[i];
    object.name = NameOf(i);
    // Indices 0, 3, 6, and so on are at the top level, and each other index is a child of the one
    // before it: 1 under 0, then 2 under 1.
    object.parent = i % 3 == 0 ? kNoParent : i - 1;
    object.position = {static_cast<double>(i), 0.0, 0.0};
    // Only indices 1, 1001, 2001, and so on are polygons, each with one point.
    if (i % 1000 == 1) {
      object.type = hostemu::SceneObjectType::polygon;
      object.points = {{1.0, 2.0, 3.0}};
    }
  }
  return scene;
}

TEST(SceneDocument, ValuesGoBackToTheObjectTheyCameFrom) {
  // 200,000 objects are used, enough for the take-back to be spread over all cores.
  Scene scene = NestedScene(200'000);
  std::unique_ptr<hostemu::Document> document = hostemu::makeDocument(scene);
  // The test relies on this order matching the scene's order index by index.
  const std::vector<HostObject *> &objects = document->objectsInOrderAdded();
  ASSERT_EQ(objects.size(), scene.objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i]->position.y = static_cast<double>(i) + 0.5;
    objects[i]->selected = i % 7 == 0;
    for (HostVector &point : objects[i]->points)
      point.z = -static_cast<double>(i);
  }

  ASSERT_TRUE(hostemu::takeDocumentValues(*document, scene));
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    const SceneObject &object = scene.objects[i];
    ASSERT_EQ(object.name, NameOf(i));
    // x was not changed in the document, so it must still be i.
    EXPECT_EQ(object.position.x, static_cast<double>(i));
    EXPECT_EQ(object.position.y, static_cast<double>(i) + 0.5);
    EXPECT_EQ(object.selected, i % 7 == 0);
    ASSERT_EQ(object.points.size(), i % 1000 == 1 ? 1u : 0u);
    if (!object.points.empty()) {
      EXPECT_EQ(object.points[0].z, -static_cast<double>(i));
    }
    // After the take-back, points live only in the scene: they were moved out of the document.
    EXPECT_TRUE(objects[i]->points.empty()) << "moved, not copied";
  }
}

TEST(SceneDocument, ADocumentOfAnotherShapeLeavesTheSceneAsItWas) {
  struct Case {
    const char *what;
    void (*change)(hostemu::Document &document, Scene &scene);
  };
  const Case cases[] = {
      {"an object added at the top level",
       [](hostemu::Document &document, Scene &) {
         document.addObject(nullptr, "New", hostemu::ObjectKind::nullObject);
       }},
      {"an object added as a child",
       [](hostemu::Document &document, Scene &) {
         document.addObject(document.firstObject(), "New", hostemu::ObjectKind::nullObject);
       }},
      {"a scene object under another parent", [](hostemu::Document &, Scene &scene) { scene.objects[5].parent = 3; }},
      {"a scene object at the top level",
       [](hostemu::Document &, Scene &scene) { scene.objects[5].parent = kNoParent; }},
      {"a scene object under a later one", [](hostemu::Document &, Scene &scene) { scene.objects[3].parent = 4; }},
      {"one scene object fewer", [](hostemu::Document &, Scene &scene) { scene.objects.pop_back(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Nine objects give indices 3, 4 and 5 for the parent changes the cases make.
    Scene scene = NestedScene(9);
    std::unique_ptr<hostemu::Document> document = hostemu::makeDocument(scene);
    c.change(*document, scene);
    for (HostObject *object : document->objectsInOrderAdded())
      object->position.x = 99.0;
    EXPECT_FALSE(hostemu::takeDocumentValues(*document, scene));
    // The scene's positions must stay at i, because a refused take-back writes nothing.
    for (size_t i = 0; i < scene.objects.size(); ++i)
      EXPECT_EQ(scene.objects[i].position.x, static_cast<double>(i));
    // Object 1 still holds its point, so nothing was moved out of the document.
    EXPECT_EQ(document->objectsInOrderAdded()[1]->points.size(), 1u);
  }
}

}  // namespace
