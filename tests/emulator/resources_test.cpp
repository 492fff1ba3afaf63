// The resource service (string resources in a directory), the bitmap service
// with the shipped icon, and file names.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "abi/bitmap_handle.h"
#include "abi/filename_handle.h"
#include "abi/service_tables.h"
#include "abi/string_handle.h"
#include "core/host.h"
#include "core/host_kernel.h"
#include "services/resources.h"
#include "temp_dir.h"

namespace {

using hostemu::Host;

// The shipped resources are found in the res directory under the path given by the
// KWANTEL_SOURCE_DIR macro.
const std::filesystem::path kShippedResources = std::filesystem::path(KWANTEL_SOURCE_DIR) / "res";

void WriteFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ResourcesTest : public ::testing::Test {
 protected:
  // Wraps the directory in a HostFilename for the resource table's load; the tests expect null
  // when the directory has no usable strings.json.
  HostResource *Load(const std::filesystem::path &directory) {
    HostFilename name{directory};
    return lr.load(&name);
  }

  Host host;
  const HostResourceTable &lr = *hostemu::serviceTable<HostResourceTable>();
  const HostBitmapTable &bm = *hostemu::serviceTable<HostBitmapTable>();
  TempDir dir;
};

TEST_F(ResourcesTest, TheShippedResourceNamesTheCommandAndItsHelpAndAbout) {
  HostResource *resource = Load(kShippedResources);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(hostemu::textOf(lr.getString(resource, 10000)), "Kwantel");
  EXPECT_FALSE(hostemu::textOf(lr.getString(resource, 10001)).empty());
  EXPECT_FALSE(hostemu::textOf(lr.getString(resource, 10002)).empty());
  EXPECT_EQ(hostemu::textOf(lr.getString(resource, 10001)).find('\n'), std::string_view::npos)
      << "the about text is one line";
  // An unknown id gives the kernel's shared empty string, not null.
  EXPECT_EQ(lr.getString(resource, 4711), host.kernel().emptyString()) << "an unknown id";

  // The test expects releasing the resource to drop exactly three live strings, matching the three
  // ids that had text.
  const uint64_t strings = host.kernel().liveStrings();
  lr.release(resource, true);
  EXPECT_EQ(host.kernel().liveStrings(), strings - 3);
  // No resource may be left alive after release.
  EXPECT_EQ(host.resources().liveResources(), 0u);
}

struct BadDirectoryCase {
  const char *name;
  // When strings is null, no strings.json is written at all.
  const char *strings;  // content of strings.json; null: no such file
};

class BadResourceTest : public ResourcesTest, public ::testing::WithParamInterface<BadDirectoryCase> {};

TEST_P(BadResourceTest, GivesNoResource) {
  // The file is written into the temporary directory only when the case provides content.
  if (GetParam().strings != nullptr)
    WriteFile(dir / "strings.json", GetParam().strings);
  EXPECT_EQ(Load(dir.path()), nullptr);
  // A directory that does not exist must also give no resource.
  EXPECT_EQ(Load(dir / "missing"), nullptr);
  // The problem must name strings.json.
  EXPECT_NE(host.resources().problem().find("strings.json"), std::string::npos);
  // No strings may be left alive, even from a file that was only partly read.
  EXPECT_EQ(host.kernel().liveStrings(), 0u);
}

// Each case breaks strings.json in its own way: the file is missing, the JSON is cut off, the
// number is too large for a double (1e999), the version is missing, an id is not a number, or a
// text is not a string.
INSTANTIATE_TEST_SUITE_P(Cases, BadResourceTest,
                         ::testing::Values(BadDirectoryCase{"NoFile", nullptr},
                                           BadDirectoryCase{"NotJson", "{\"version\": 1, \"strings\": {"},
                                           BadDirectoryCase{"NumberBeyondDouble", "{\"version\": 1e999}"},
                                           BadDirectoryCase{"NoVersion", "{\"strings\": {}}"},
                                           BadDirectoryCase{"IdNotANumber", R"({"version": 1, "strings": {"x": "a"}})"},
                                           BadDirectoryCase{"TextNotAString",
                                                            R"({"version": 1, "strings": {"10000": 5}})"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResourcesTest, TheShippedIconDecodesWithItsPixelRatio) {
  HostBitmap *icon = bm.create();
  HostFilename file{kShippedResources / "kwantel.tif"};
  ASSERT_EQ(bm.loadFile(icon, &file, -1, nullptr), IMAGERESULT_OK);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  bool transparent = false, opaque = false;
  // Pixels are RGBA bytes, so alpha starts at byte 3 and repeats every 4 bytes.
  for (size_t i = 3; i < icon->rgba.size(); i += 4) {
    transparent = transparent || icon->rgba[i] == 0;
    opaque = opaque || icon->rgba[i] == 255;
  }
  EXPECT_TRUE(transparent && opaque) << "an icon with a shape on a clear ground";

  const double ratio = 2.0;
  EXPECT_TRUE(bm.setData(icon, BITMAP_PROPERTY_PIXEL_RATIO, HOST_DATATYPE_FLOAT, &ratio));
  EXPECT_EQ(icon->pixelRatio, 2.0);
  // An unknown property id is refused.
  EXPECT_FALSE(bm.setData(icon, 4711, HOST_DATATYPE_FLOAT, &ratio));
  bm.destroy(icon);
  EXPECT_EQ(hostemu::liveBitmaps(), 0u);
}

struct ImageCase {
  const char *name;
  bool exists;
  // A string_view is used so content can hold embedded zero bytes; the truncated case gives its
  // length, 7, explicitly.
  std::string_view content;
  int32_t result;
};

class BadImageTest : public ResourcesTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(BadImageTest, IsRefusedWithItsReason) {
  const std::filesystem::path path = dir / "icon.tif";
  if (GetParam().exists)
    WriteFile(path, std::string(GetParam().content));
  HostBitmap *bitmap = bm.create();
  HostFilename file{path};
  EXPECT_EQ(bm.loadFile(bitmap, &file, -1, nullptr), GetParam().result);
  // A refused load must leave the bitmap with width 0.
  EXPECT_EQ(bitmap->width, 0);
  bm.destroy(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadImageTest,
                         ::testing::Values(ImageCase{"Missing", false, "", IMAGERESULT_NOTEXISTING},
                                           ImageCase{"NotATiff", true, "GIF89a", IMAGERESULT_WRONGTYPE},
                                           ImageCase{"TruncatedTiff", true, std::string_view("II*\0\x08\0\0", 7),
                                                     IMAGERESULT_FILEERROR}),
                         [](const auto &info) { return std::string(info.param.name); });

struct JoinCase {
  const char *directory;
  const char *component;
  const char *joined;
};

class FilenameTest : public ::testing::Test {
 protected:
  Host host;
  const HostFilenameTable &fn = *hostemu::serviceTable<HostFilenameTable>();
};

TEST_F(FilenameTest, JoinDirectoryNameAndComparison) {
  // An empty directory gives the bare component, with no leading separator.
  const JoinCase joins[] = {{"/plugins/kwantel", "res", "/plugins/kwantel/res"}, {"", "res", "res"}};
  for (const JoinCase &c : joins) {
    HostFilename *name = fn.create();
    name->path = c.directory;
    HostString *component = hostemu::makeString(c.component);
    // name is both source and destination, so the join is done in place.
    fn.join(name, component, name);
    // The component string is released by the test after the join.
    host.kernel().release(component);
    EXPECT_EQ(name->path, c.joined) << c.directory << " + " << c.component;
    fn.destroy(name);
  }

  HostFilename module{"/plugins/kwantel/kwantel.so"}, directory;
  fn.getDirectory(&module, &directory);
  EXPECT_EQ(directory.path, "/plugins/kwantel");
  // Passing true gives the file name without its extension.
  HostString *stem = fn.getFileName(&module, true);
  EXPECT_EQ(hostemu::textOf(stem), "kwantel");
  host.kernel().release(stem);

  // "same" has "./" and a trailing slash, yet the test expects it to equal "/plugins/kwantel".
  HostFilename same{"/plugins/./kwantel/"}, other{"/plugins/other"};
  EXPECT_TRUE(fn.equals(&directory, &same));
  EXPECT_FALSE(fn.equals(&directory, &other));
  // Each name from create() was destroyed above.
  EXPECT_EQ(hostemu::liveFilenames(), 0u);
}

}  // namespace
