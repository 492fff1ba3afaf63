/*
 * Maps each SceneField to its key in the file and back, building the reverse table from the
 * forward one so the two cannot disagree.
 */
#include "files/scene.h"

namespace hostemu {

const char *sceneFieldKey(SceneField field) {
  switch (field) {
    case SceneField::name:
      return "name";
    case SceneField::type:
      return "type";
    case SceneField::selected:
      return "selected";
    case SceneField::position:
      return "position";
    case SceneField::rotation:
      return "rotation";
    case SceneField::scale:
      return "scale";
    case SceneField::bboxCenter:
      return "bbox_center";
    case SceneField::pointsLocked:
      return "points_locked";
    case SceneField::points:
      return "points";
    case SceneField::children:
      return "children";
  }
  // Reached only for a value outside the enum's named fields.
  return "";
}

std::optional<SceneField> sceneFieldOfKey(std::string_view key) {
  // Looked up once for every field of every object read.
  static const auto keys = [] {
    std::array<std::string_view, kSceneFieldCount> all;
    // Relies on the fields being numbered 0 to kSceneFieldCount - 1 in declared order.
    for (int i = 0; i < kSceneFieldCount; ++i)
      all[i] = sceneFieldKey(static_cast<SceneField>(i));
    return all;
  }();
  // A plain search over the ten keys.
  for (int i = 0; i < kSceneFieldCount; ++i) {
    if (key == keys[i])
      return static_cast<SceneField>(i);
  }
  return std::nullopt;
}

}  // namespace hostemu
