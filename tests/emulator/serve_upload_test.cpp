// Files picked together in the page of hostemu serve, laid out so that the
// scene among them finds what it names: a .gltf's buffers and images where
// its URIs point, wherever those lead; a missing buffer refused by name, a
// missing image or a stray file noted; and nothing written outside the
// folder it is given.
#include "web/upload_layout.h"

#include "files/scene_formats.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using hostemu::web::layOutUpload;
using hostemu::web::UploadedFile;
using hostemu::web::UploadLayout;

// A .gltf with its buffer and image as separate files beside it.
const std::filesystem::path kSeparate = std::filesystem::path(KWANTEL_TEST_DATA) / "gltf" / "separate";

std::string Contents(const std::filesystem::path &file) {
  // Binary mode keeps the bytes unchanged, so whole files compare exactly.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file under folder, by its path from there.
std::set<std::string> FilesUnder(const std::filesystem::path &folder) {
  std::set<std::string> found;
  // Only regular files are listed, not the folders made along the way; `generic_string` gives
  // forward slashes on every platform.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      found.insert(entry.path().lexically_relative(folder).generic_string());
  }
  return found;
}

// A .gltf naming its buffers and images by these URIs, with data: for none.
std::string GltfNaming(const std::vector<std::string> &buffers, const std::vector<std::string> &images) {
  // Each buffer is declared 4 bytes long. For example, `GltfNaming({"a.bin"}, {})` gives one
  // buffer with URI "a.bin" and an empty images array.
  std::string text = R"({"asset": {"version": "2.0"}, "buffers": [)";
  for (size_t i = 0; i < buffers.size(); ++i)
    text += (i > 0 ? ", " : "") + std::string(R"({"byteLength": 4, "uri": ")") + buffers[i] + "\"}";
  text += R"(], "images": [)";
  for (size_t i = 0; i < images.size(); ++i)
    text += (i > 0 ? ", " : "") + std::string(R"({"uri": ")") + images[i] + "\"}";
  return text + "]}";
}

TEST(ServeUpload, AGltfPickedWithItsFilesFindsThemAndReadsAsFromItsOwnFolder) {
  TempDir folder;
  const std::string gltf = Contents(kSeparate / "scene.gltf");
  const std::string bin = Contents(kSeparate / "scene.bin");
  const std::string png = Contents(kSeparate / "checker.png");
  // The browser hands the files over in any order.
  UploadLayout layout = layOutUpload({{"checker.png", png}, {"scene.gltf", gltf}, {"scene.bin", bin}}, folder.path());
  ASSERT_EQ(layout.problem, "");
  EXPECT_TRUE(layout.notes.empty());
  EXPECT_EQ(layout.sceneName, "scene.gltf");
  // With no URI climbing out of its folder, the scene lands at the top of the given folder.
  EXPECT_EQ(layout.scene, folder / "scene.gltf");
  EXPECT_EQ(FilesUnder(folder.path()), (std::set<std::string>{"scene.gltf", "scene.bin", "checker.png"}));
  EXPECT_EQ(Contents(layout.scene), gltf) << "the scene is kept as it came";
  // Reading the laid-out scene back, all 8 objects, shows its buffer and image are where its URIs
  // lead.
  hostemu::SceneInput read = hostemu::readScene(layout.scene, hostemu::EulerOrder::xyz);
  ASSERT_FALSE(read.read.error) << read.read.error->message;
  EXPECT_EQ(read.read.scene.objects.size(), 8u);
}

TEST(ServeUpload, WhatIsMissingOrLeftOverIsNamed) {
  const std::string gltf = Contents(kSeparate / "scene.gltf");
  const std::string bin = Contents(kSeparate / "scene.bin");
  const std::string png = Contents(kSeparate / "checker.png");
  // "b%20b.bin" is a percent escape, and the problem names it decoded as "b b.bin".
  const std::string two = GltfNaming({"a.bin", "b%20b.bin"}, {});
  struct Case {
    const char *what;
    std::vector<UploadedFile> files;
    std::string problem;
    std::vector<std::string> notes;
  };
  // A missing buffer is a problem that stops the upload, while a missing image or an unnamed file
  // is only a note. "b.GLB" counts as a scene, so extensions match in any case.
  const Case cases[] = {
      {"the .gltf alone",
       {{"scene.gltf", gltf}},
       "scene.gltf: its buffer scene.bin is not among the files picked; pick scene.gltf together with scene.bin "
       "(and the images it names)",
       {}},
      {"without the image",
       {{"scene.gltf", gltf}, {"scene.bin", bin}},
       "",
       {"scene.gltf: the image checker.png is not among the files picked; the scene opens without, and a download "
        "keeps the names as written"}},
      {"with a file it does not name",
       {{"scene.gltf", gltf}, {"scene.bin", bin}, {"checker.png", png}, {"notes.txt", "x"}},
       "",
       {"left out, not named by scene.gltf: notes.txt"}},
      {"two buffers missing, one named with an escape",
       {{"two.gltf", two}},
       "two.gltf: its buffers a.bin, b b.bin are not among the files picked; pick two.gltf together with them (and "
       "the images it names)",
       {}},
      {"two scenes",
       {{"a.gltf", gltf}, {"b.GLB", "glTF"}, {"scene.bin", bin}},
       "pick one scene (.gltf, .glb or .json) at a time, with the files it names; 2 were picked: a.gltf, b.GLB",
       {}},
      {"no scene among several",
       {{"scene.bin", bin}, {"checker.png", png}},
       "none of the files picked is a scene (.gltf, .glb or .json): scene.bin, checker.png",
       {}},
      {"one name twice",
       {{"a.bin", "1"}, {"a.bin", "2"}},
       "two of the files picked are named a.bin; pick each file once",
       {}},
      {"nothing", {}, "no file came with the request; pick a scene file", {}},
  };
  for (const Case &c : cases) {
    // A fresh folder for each case keeps one case's files out of the next.
    TempDir folder;
    UploadLayout layout = layOutUpload(c.files, folder.path());
    EXPECT_EQ(layout.problem, c.problem) << c.what;
    EXPECT_EQ(layout.notes, c.notes) << c.what;
  }
}

TEST(ServeUpload, URIsIntoOtherFoldersLandInsideThePrivateFolder) {
  TempDir top;
  const std::filesystem::path folder = top / "upload";
  std::filesystem::create_directories(folder);
  const std::string gltf =
      GltfNaming({"../shared/a.bin", "x/../../../b.bin", "data:application/octet-stream;base64,AAAAAA=="},
                 {"textures/wood%20grain.png", "https://example.com/sky.png", "/etc/passwd"});
  UploadLayout layout =
      layOutUpload({{"a.bin", "AAAA"}, {"b.bin", "BBBB"}, {"wood grain.png", "png"}, {"scene.gltf", gltf}}, folder);
  ASSERT_EQ(layout.problem, "");
  EXPECT_TRUE(layout.notes.empty()) << layout.notes.front();
  // b.bin reaches two folders up: the scene goes two folders down.
  EXPECT_EQ(layout.scene, folder / "in" / "in" / "scene.gltf");
  EXPECT_EQ(FilesUnder(top.path()), (std::set<std::string>{"upload/in/in/scene.gltf", "upload/in/shared/a.bin",
                                                           "upload/b.bin", "upload/in/in/textures/wood grain.png"}));
}

TEST(ServeUpload, NamesAreFileNamesOfTheirOwnAndFoundInAnyCase) {
  TempDir top;
  const std::filesystem::path folder = top / "upload";
  std::filesystem::create_directories(folder);
  UploadLayout layout =
      layOutUpload({{"../../escape.gltf", GltfNaming({"Scene.BIN"}, {})}, {"scene.bin", "AAAA"}}, folder);
  ASSERT_EQ(layout.problem, "");
  EXPECT_EQ(layout.sceneName, "escape.gltf");
  EXPECT_EQ(FilesUnder(top.path()), (std::set<std::string>{"upload/escape.gltf", "upload/Scene.BIN"}));

  // One file is the scene whatever its name, read as our JSON format.
  TempDir other;
  // A lone file is the scene whatever its name, and the backslash becomes "_" in the file written.
  UploadLayout single = layOutUpload({{"a\\b", "{}"}}, other.path());
  ASSERT_EQ(single.problem, "");
  EXPECT_EQ(single.scene, other / "a_b");
}

}  // namespace
