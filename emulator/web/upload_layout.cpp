/*
 * Lays the files of one upload out in a folder so that a scene can be read from disk with the
 * files its glTF names at their relative places. layOutUpload cleans every name, refuses
 * duplicates and picks exactly one scene. It then reads that scene's buffer and image URIs and
 * nests the scene deep enough that ".." URIs stay inside the folder. The scene and each matching
 * file are written there. A missing buffer is a problem, while missing images and unused files
 * become notes. The first problem returns at once; files already written are left in the folder.
 */
#include "web/upload_layout.h"

#include "files/gltf_file.h"
#include "files/scene_formats.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace hostemu::web {
namespace {

// A file the scene names by a relative URI: where it goes, and what for.
struct Named {
  std::filesystem::path relative;  // from the scene's folder, lexically normal
  std::string place;               // "buffers[0]"
  bool buffer = false;             // needed to read the scene (an image is not)
};

std::string lower(std::string text) {
  // The unsigned char cast keeps tolower defined for bytes above 0x7F.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string joined(const std::vector<std::string> &names) {
  std::string out;
  for (const std::string &name : names) {
    if (!out.empty())
      out += ", ";
    out += name;
  }
  return out;
}

// The files a glTF scene names by relative URIs; none when its JSON cannot
// be read here (the reader then says what is wrong with it).
std::vector<Named> namedFiles(std::string_view bytes) {
  std::vector<Named> named;
  // Parsing without exceptions yields a discarded value on bad JSON, which is not an object, so no
  // files are named.
  const nlohmann::json document = nlohmann::json::parse(gltfJsonText(bytes), nullptr, false);
  if (!document.is_object())
    return named;
  for (const char *collection : {"buffers", "images"}) {
    auto list = document.find(collection);
    if (list == document.end() || !list->is_array())
      continue;
    for (size_t i = 0; i < list->size(); ++i) {
      const nlohmann::json &entry = (*list)[i];
      // Entries without a string uri, such as buffers held inside a .glb, name no file.
      if (!entry.is_object() || !entry.contains("uri") || !entry["uri"].is_string())
        continue;
      const std::filesystem::path relative = pathOfRelativeUri(entry["uri"].get<std::string>());
      const std::filesystem::path normal = relative.lexically_normal();
      // A URI that cannot name a file is skipped.
      if (relative.empty() || normal.empty() || !normal.has_filename() || normal.filename() == "..")
        continue;
      // A buffer is needed to read the scene, so a missing one refuses the upload; an image is
      // not.
      named.push_back(
          Named{normal, std::string(collection) + "[" + std::to_string(i) + "]", std::string(collection) == "buffers"});
    }
  }
  return named;
}

// How many folders up a path reaches before it goes down ("../../x": 2).
size_t levelsUp(const std::filesystem::path &normal) {
  size_t up = 0;
  // In a lexically normal path every ".." comes first, so counting stops at the first other part:
  // "../../tex/a.png" gives 2.
  for (const std::filesystem::path &part : normal) {
    if (part != "..")
      break;
    ++up;
  }
  return up;
}

bool writeBytes(const std::filesystem::path &file, std::string_view bytes) {
  std::error_code error;
  // A folder that cannot be made shows up as the stream failing below.
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // True only if opening, writing and closing all succeeded.
  return static_cast<bool>(out);
}

}  // namespace

std::string safeFileName(const std::string &name) {
  // filename() drops any folder part after a "/"; backslashes and control bytes then become "_",
  // so "a\b.gltf" becomes "a_b.gltf".
  std::string base = std::filesystem::path(name).filename().string();
  std::string out;
  for (char c : base)
    out += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  // A name that leaves nothing usable, such as "dir/", falls back to "scene.json".
  if (out.empty() || out == "." || out == "..")
    return "scene.json";
  return out;
}

UploadLayout layOutUpload(const std::vector<UploadedFile> &files, const std::filesystem::path &folder) {
  UploadLayout layout;
  if (files.empty()) {
    layout.problem = "no file came with the request; pick a scene file";
    return layout;
  }
  std::vector<std::string> names;
  for (const UploadedFile &file : files) {
    names.push_back(safeFileName(file.name));
    // Duplicates are checked after cleaning, so "a.bin" and "x/a.bin" clash as "a.bin".
    if (std::count(names.begin(), names.end(), names.back()) > 1) {
      layout.problem = "two of the files picked are named " + names.back() + "; pick each file once";
      return layout;
    }
  }
  std::vector<size_t> scenes;
  for (size_t i = 0; i < files.size(); ++i) {
    // The extension is compared in lower case, so "Scene.GLTF" counts as a scene.
    const std::string extension = lower(std::filesystem::path(names[i]).extension().string());
    if (extension == ".gltf" || extension == ".glb" || extension == ".json")
      scenes.push_back(i);
  }
  if (files.size() == 1)
    scenes = {0};  // a single file is the scene, whatever its name
  // Zero scenes or more than one is a problem; both messages list the names concerned.
  if (scenes.size() != 1) {
    std::vector<std::string> listed;
    for (size_t i : scenes)
      listed.push_back(names[i]);
    layout.problem = scenes.empty() ? "none of the files picked is a scene (.gltf, .glb or .json): " + joined(names)
                                    : "pick one scene (.gltf, .glb or .json) at a time, with the files it names; " +
                                          std::to_string(scenes.size()) + " were picked: " + joined(listed);
    return layout;
  }
  const size_t scene = scenes.front();
  layout.sceneName = names[scene];
  std::vector<Named> named;
  // Only a glTF scene names other files; a .json scene is written alone.
  if (isGltfFormat(sceneFormatOf(names[scene])))
    named = namedFiles(files[scene].bytes);

  // The scene goes as many folders down as its URIs reach up, so that
  // "../textures/wood.png" still lands inside the private folder.
  size_t depth = 0;
  // Example: "../textures/wood.png" gives depth 1, so the scene goes to folder/in/ and the texture
  // to folder/textures/.
  for (const Named &each : named)
    depth = std::max(depth, levelsUp(each.relative));
  std::filesystem::path sceneFolder = folder;
  for (size_t level = 0; level < depth; ++level)
    sceneFolder /= "in";
  layout.scene = sceneFolder / names[scene];
  const std::string cannotKeep = " cannot be kept in " + folder.string() + " to be read; is the disk full?";
  if (!writeBytes(layout.scene, files[scene].bytes)) {
    layout.problem = names[scene] + cannotKeep;
    return layout;
  }

  // Marks each file written, so the rest can be listed as left out.
  std::vector<char> used(files.size(), 0);
  used[scene] = 1;
  std::vector<std::string> missingBuffers;
  std::vector<std::string> missingImages;
  for (const Named &each : named) {
    // Files are matched by the last part of the URI only; the folder part decides where the match
    // is written.
    const std::string wanted = each.relative.filename().string();
    // By its name, or else by the name alone in another case: a scene made
    // where names are not told apart by case still finds its files.
    size_t found = files.size();
    // An exact match wins; the case-insensitive pass runs only when none is found, and the first
    // match is taken.
    for (size_t i = 0; i < files.size() && found == files.size(); ++i) {
      if (i != scene && names[i] == wanted)
        found = i;
    }
    for (size_t i = 0; i < files.size() && found == files.size(); ++i) {
      if (i != scene && lower(names[i]) == lower(wanted))
        found = i;
    }
    if (found == files.size()) {
      std::vector<std::string> &missing = each.buffer ? missingBuffers : missingImages;
      // A name listed by several URIs is reported once.
      if (std::find(missing.begin(), missing.end(), wanted) == missing.end())
        missing.push_back(wanted);
      continue;
    }
    const std::filesystem::path target = (sceneFolder / each.relative).lexically_normal();
    // A URI that names the scene itself is skipped so the scene is not overwritten, and that file
    // is not marked used.
    if (target == layout.scene.lexically_normal())
      continue;
    used[found] = 1;
    if (!writeBytes(target, files[found].bytes)) {
      layout.problem = names[found] + cannotKeep;
      return layout;
    }
  }
  // Missing buffers stop the upload, since the scene could not be read; missing images only add a
  // note.
  if (!missingBuffers.empty()) {
    layout.problem =
        missingBuffers.size() == 1
            ? names[scene] + ": its buffer " + missingBuffers[0] + " is not among the files picked; pick " +
                  names[scene] + " together with " + missingBuffers[0] + " (and the images it names)"
            : names[scene] + ": its buffers " + joined(missingBuffers) + " are not among the files picked; pick " +
                  names[scene] + " together with them (and the images it names)";
    return layout;
  }
  if (!missingImages.empty()) {
    layout.notes.push_back(names[scene] + (missingImages.size() == 1 ? ": the image " : ": the images ") +
                           joined(missingImages) + (missingImages.size() == 1 ? " is" : " are") +
                           " not among the files picked; the scene opens without, and a download keeps the "
                           "names as written");
  }
  std::vector<std::string> unused;
  // Unused files are never written; they are only named in a note.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!used[i])
      unused.push_back(names[i]);
  }
  if (!unused.empty())
    layout.notes.push_back("left out, not named by " + names[scene] + ": " + joined(unused));
  return layout;
}

}  // namespace hostemu::web
