// Files a person picked together in the page, laid out on the disk so that
// the scene among them finds the files it names: a .gltf's buffers and
// images go where its relative URIs point, whatever folders those name, for
// a browser hands over bare file names. The scene file itself is written as
// it came, so that what is read, rounded and downloaded is the person's file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu::web {

struct UploadedFile {
  std::string name;        // as the browser gives it: a bare file name
  std::string_view bytes;  // the request's, which outlives the opening
};

struct UploadLayout {
  std::filesystem::path scene;     // where the scene file was written
  std::string sceneName;           // its name, as the person knows it
  std::vector<std::string> notes;  // for the person: what was left out or is missing
  std::string problem;             // why the files cannot be opened; empty when they can
};

// Writes files into folder (private, existing, empty). The scene is the one
// .gltf, .glb or .json among them, or the only file. A buffer the scene
// names that is not among the files is a problem naming it; a missing image
// or a file the scene does not name is a note.
UploadLayout layOutUpload(const std::vector<UploadedFile> &files, const std::filesystem::path &folder);

// A name from the browser as a file name of its own: no folders, no
// control characters.
std::string safeFileName(const std::string &name);

}  // namespace hostemu::web
