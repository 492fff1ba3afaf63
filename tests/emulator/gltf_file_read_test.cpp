// A large glTF file is read in slices on all cores: every byte must land in
// its place, whatever slice it falls in.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "files/gltf_file.h"
#include "temp_dir.h"

namespace {

void AppendU32(std::string &out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>(value >> (8 * i) & 0xFF);
}

TEST(GltfFileRead, ALargeFileIsReadWhole) {
  constexpr size_t kBinBytes = size_t{40} << 20;  // above the size read in slices
  std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(kBinBytes) + "}]}";
  json.append((4 - json.size() % 4) % 4, ' ');
  std::string bin(kBinBytes, '\0');
  uint32_t state = 1;
  for (char &c : bin) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  std::string glb;
  AppendU32(glb, 0x46546C67);  // "glTF"
  AppendU32(glb, 2);
  AppendU32(glb, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  AppendU32(glb, static_cast<uint32_t>(json.size()));
  AppendU32(glb, 0x4E4F534A);  // JSON
  glb += json;
  AppendU32(glb, static_cast<uint32_t>(bin.size()));
  AppendU32(glb, 0x004E4942);  // BIN
  glb += bin;
  TempDir scratch;
  const std::filesystem::path file = scratch / "large.glb";
  std::ofstream(file, std::ios::binary).write(glb.data(), static_cast<std::streamsize>(glb.size()));

  hostemu::GltfFile read;
  ASSERT_EQ(hostemu::readGltfFile(file, read), "");
  EXPECT_EQ(read.size, glb.size());
  ASSERT_EQ(read.buffers.size(), 1u);
  EXPECT_TRUE(std::string_view(read.buffers[0].data, kBinBytes) == bin) << "the BIN chunk as written";
}

}  // namespace
