// Scene files by their extension: .gltf and .glb are glTF 2.0 scenes
// (gltf_scene.h), anything else the emulator's JSON scene format
// (scene_file.h). A glTF scene is written back from the file it was read
// from, so the input stays at hand between reading and writing.
#pragma once

#include "files/gltf_rotation.h"
#include "files/gltf_scene.h"
#include "files/scene_file.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace hostemu {

enum class SceneFormat { json, gltf, glb };

SceneFormat sceneFormatOf(const std::filesystem::path &file);
inline bool isGltfFormat(SceneFormat format) {
  return format != SceneFormat::json;
}

struct SceneInput {
  SceneRead read;                   // the scene, or the error
  std::unique_ptr<GltfScene> gltf;  // for a glTF file: the file, to write back into
};

SceneInput readScene(const std::filesystem::path &file, EulerOrder eulerOrder);

// Why output cannot be written from a scene read from input (a glTF file is
// only written from a glTF file); none when it can.
std::optional<std::string> checkSceneOutput(const std::filesystem::path &input, const std::filesystem::path &output);

// Replaces file with the scene in the format its extension names. Empty when
// done; otherwise one line saying what failed.
std::string writeScene(const std::filesystem::path &file, const Scene &scene, const GltfScene *gltf);

}  // namespace hostemu
