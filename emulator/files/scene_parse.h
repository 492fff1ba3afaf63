// The two readings of a scene's JSON (see scene_parse.cpp): a fast one that
// stops at anything amiss, and a careful one that says what is amiss.
#pragma once

#include "files/scene_file.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace hostemu {

// RapidJSON counts the length of a string or number in 32 bits: a text that
// could hold a longer one is read by the careful reading alone.
inline constexpr uint64_t kLargestQuickText = UINT32_MAX;

// The scene read from file as it streams in, never held whole as text; none
// at anything amiss, and then parseSceneCarefully tells what. Whether the
// stream failed is left to the caller (std::ferror).
std::optional<SceneRead> readSceneQuickly(std::FILE *file, std::string_view source);

// The scene, or the fault with its place, as nlohmann's reader finds it.
SceneRead parseSceneCarefully(std::string_view text, std::string_view source);

}  // namespace hostemu
