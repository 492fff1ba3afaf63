// A glTF 2.0 file as it lies on the disk: the JSON text and its parsed
// document, where each value stands in the text, and every buffer's bytes,
// from the .glb's BIN chunk, a file beside the scene or a data: URI.
#pragma once

#include "files/gltf_text.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu {

enum class GltfBufferSource {
  binChunk,  // the .glb's BIN chunk (a buffer without uri)
  file,      // a file named by a relative uri
  dataUri,   // bytes in the uri itself
  none,      // no uri and no BIN chunk: a compression extension's fallback, without bytes
};

struct GltfBuffer {
  GltfBufferSource source = GltfBufferSource::binChunk;
  std::string uri;             // as the file writes it, when it has one
  std::filesystem::path file;  // source file
  size_t byteLength = 0;       // as declared
  char *data = nullptr;        // the bytes: byteLength of them at least
  size_t size = 0;
  std::unique_ptr<char[]> owned;  // unless they lie in the .glb
};

// A chunk of a .glb that is neither JSON nor BIN, kept as it was.
struct GlbChunk {
  uint32_t type = 0;
  size_t from = 0;  // of its data in the file
  size_t size = 0;
};

struct GltfFile {
  std::filesystem::path path;
  bool binary = false;            // .glb
  std::unique_ptr<char[]> bytes;  // the whole file
  size_t size = 0;
  std::string_view json;  // within bytes
  nlohmann::ordered_json document;
  GltfTextMap text;
  std::vector<GltfBuffer> buffers;
  std::vector<GlbChunk> otherChunks;
};

// Reads file (.glb or .gltf, by its content) with its buffers. Empty when
// done; otherwise one line naming the file and what is wrong.
std::string readGltfFile(const std::filesystem::path &file, GltfFile &out);

// The JSON text of a glTF file's bytes: a .glb's JSON chunk, or the whole
// text; empty when a .glb has no JSON chunk where it should be.
std::string_view gltfJsonText(std::string_view bytes);

// Data URIs: "data:MIME;base64,..."; false when text is not one.
bool decodeDataUri(std::string_view uri, std::vector<char> &bytes);
std::string encodeDataUri(std::string_view mediaType, const char *data, size_t size);
// The media type of a data URI ("application/octet-stream").
std::string dataUriMediaType(std::string_view uri);

// A relative URI's path ("%20" for a space); empty for an absolute URI or
// one with a scheme.
std::filesystem::path pathOfRelativeUri(std::string_view uri);
// The URI of a relative path, with '/' between names and escapes where a
// URI needs them.
std::string uriOfRelativePath(const std::filesystem::path &path);

inline constexpr uint32_t kGlbMagic = 0x46546C67;      // "glTF"
inline constexpr uint32_t kGlbJsonChunk = 0x4E4F534A;  // "JSON"
inline constexpr uint32_t kGlbBinChunk = 0x004E4942;   // "BIN\0"

}  // namespace hostemu
