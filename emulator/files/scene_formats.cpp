/*
 * Picks a scene file's format from its extension, ignoring case, and reads or writes it. JSON
 * files go through readSceneFile and writeSceneFile, and glTF files through GltfScene. A glTF read
 * that fails, whether it leaves an error or throws a JSON library exception, becomes an unreadable
 * SceneError in the returned SceneRead. writeScene writes glTF only with the GltfScene that
 * readScene returned.
 */
#include "files/scene_formats.h"

#include <algorithm>
#include <cctype>

namespace hostemu {

SceneFormat sceneFormatOf(const std::filesystem::path &file) {
  std::string extension = file.extension().string();
  // Folded to lower case so ".GLB" matches too; the unsigned char keeps tolower's argument in
  // range.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".gltf")
    return SceneFormat::gltf;
  if (extension == ".glb")
    return SceneFormat::glb;
  // Any other extension, or none, is the JSON format.
  return SceneFormat::json;
}

SceneInput readScene(const std::filesystem::path &file, EulerOrder eulerOrder) {
  SceneInput input;
  if (!isGltfFormat(sceneFormatOf(file))) {
    input.read = readSceneFile(file);
    return input;
  }
  std::string error;
  try {
    input.gltf = GltfScene::read(file, eulerOrder, input.read.scene, error);
  } catch (const nlohmann::json::exception &problem) {
    // A value of a kind the file format does not allow, met where it is read.
    input.gltf.reset();
    error = file.string() + ": a value of the wrong kind: " + problem.what();
  }
  // A null gltf covers both a failed read and a caught exception.
  if (input.gltf == nullptr) {
    SceneError failure;
    failure.problem = SceneProblem::unreadable;
    failure.message = error;
    input.read.error = failure;
  }
  return input;
}

std::optional<std::string> checkSceneOutput(const std::filesystem::path &input, const std::filesystem::path &output) {
  if (output.empty() || !isGltfFormat(sceneFormatOf(output)) || isGltfFormat(sceneFormatOf(input)))
    return std::nullopt;
  return output.string() +
         ": a glTF file is written only from a glTF scene (.gltf or .glb); give an output "
         "ending in .json";
}

std::string writeScene(const std::filesystem::path &file, const Scene &scene, const GltfScene *gltf) {
  if (!isGltfFormat(sceneFormatOf(file)))
    return writeSceneFile(file, scene);
  // An empty input path has no extension, so it counts as JSON, and file is glTF here;
  // checkSceneOutput therefore always returns a message.
  if (gltf == nullptr)
    return *checkSceneOutput({}, file);
  return gltf->write(file, scene);
}

}  // namespace hostemu
