/*
 * Loads a glTF or .glb scene into memory and provides the URI helpers that its readers and writer
 * share. readGltfFile reads the whole file with readBytes and, for a .glb, splits it into JSON
 * text, BIN chunk and other chunks with splitGlb. It then parses and maps the JSON and resolves
 * every declared buffer to bytes from the BIN chunk, a data: URI or a file beside the scene. The
 * JSON view, the BIN-chunk buffer pointers and the chunk offsets all point into out.bytes, so that
 * allocation must outlive them and must not be replaced.
 */
#include "files/gltf_file.h"

#include "core/large_memory.h"
#include "core/parallel.h"
#include "files/file_replace_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace hostemu {
namespace {

// The bytes are assembled little-endian whatever the host's order, as .glb header and chunk fields
// are stored.
uint32_t readU32(const char *at) {
  const auto *b = reinterpret_cast<const unsigned char *>(at);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Below this a file is read in one go: fewer bytes are not worth a thread.
constexpr size_t kSliceReadBytes = size_t{16} << 20;

// Reads [0, size) of stream on all cores: one thread copies from the
// system's cache at a fraction of the memory's speed. False when some slice
// came back short or failed: the file changed, or reading it fails.
bool readSlices(std::FILE *stream, char *bytes, size_t size) {
  // The flag is shared by all slices, so one failure stops the others at their next read. Each
  // slice repeats readAt until its range is filled, stopping on a failure or a zero-byte read.
  std::atomic<bool> whole{true};
  forEachSlice(size, kSliceReadBytes, [&](size_t, size_t from, size_t to) {
    std::string reason;
    while (from < to && whole) {
      size_t got = 0;
      if (!file_system::readAt(stream, from, bytes + from, to - from, got, reason) || got == 0) {
        whole = false;
        return;
      }
      from += got;
    }
  });
  // Reading one byte at offset size must yield nothing, so a file that grew since its size was
  // taken fails here and is then read again in order.
  char beyond = 0;
  size_t more = 0;
  std::string reason;
  return whole && file_system::readAt(stream, size, &beyond, 1, more, reason) && more == 0;
}

// The whole file in one allocation of its size, left uninitialised: a scene
// of ten million points is hundreds of megabytes.
std::string readBytes(const std::filesystem::path &file, std::unique_ptr<char[]> &bytes, size_t &size) {
  std::error_code code;
  if (std::filesystem::is_directory(file, code))
    return "it is a folder";
  std::FILE *stream = std::fopen(file.string().c_str(), "rb");
  if (stream == nullptr)
    return std::strerror(errno);
  const uintmax_t expected = std::filesystem::file_size(file, code);
  // One byte more than the expected size lets the sequential loop reach end of file without
  // filling its capacity, so an unchanged file is never copied. When the size cannot be taken,
  // reading starts with 64 KiB.
  size_t capacity = code ? size_t{1} << 16 : static_cast<size_t>(expected) + 1;
  try {
    bytes.reset(new char[capacity]);
    prepareLargeMemory(bytes.get(), capacity);
    size = 0;
    // The parallel read is tried only for files of at least 32 MiB (twice kSliceReadBytes). If it
    // fails, size is still 0 and the sequential read below starts over from the beginning.
    if (!code && expected >= 2 * kSliceReadBytes && readSlices(stream, bytes.get(), static_cast<size_t>(expected))) {
      size = static_cast<size_t>(expected);
      std::fclose(stream);
      return "";
    }
    // Read in order from the start: a file that grows or shrinks meanwhile
    // is read as far as it goes.
    std::rewind(stream);
    size_t got = 0;
    // Whenever the buffer fills, it is doubled and its contents copied, e.g. 64 KiB becomes 128
    // KiB, so a file that grew is still read to its end.
    while ((got = std::fread(bytes.get() + size, 1, capacity - size, stream)) > 0) {
      size += got;
      if (size == capacity) {
        std::unique_ptr<char[]> larger(new char[2 * capacity]);
        std::memcpy(larger.get(), bytes.get(), size);
        bytes = std::move(larger);
        capacity *= 2;
      }
    }
  } catch (const std::bad_alloc &) {
    std::fclose(stream);
    return "there is not enough memory to hold it";
  }
  // A failed read leaves the loop the same way as end of file does; ferror tells the two apart.
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  return failed ? "a read failed" : "";
}

// Both the standard and the URL-safe alphabets are accepted ('+' or '-' for 62, '/' or '_' for
// 63); any other character, padding included, gives -1.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+' || c == '-')
    return 62;
  if (c == '/' || c == '_')
    return 63;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Splits the .glb in place without copying anything. The JSON chunk becomes out.json, the first
// BIN chunk a provisional out.buffers[0], and every other chunk an otherChunks entry.
std::string splitGlb(GltfFile &out) {
  const char *bytes = out.bytes.get();
  // The 20 bytes are the 12-byte file header plus the first chunk's 8-byte header.
  if (out.size < 20)
    return "the .glb is shorter than its header";
  if (readU32(bytes + 4) != 2)
    return "the .glb is of version " + std::to_string(readU32(bytes + 4)) + "; only version 2 is read";
  const size_t length = readU32(bytes + 8);
  // The header's length may be shorter than the file; bytes past it are ignored.
  if (length > out.size)
    return "the .glb header gives a length of " + std::to_string(length) + " bytes but the file has " +
           std::to_string(out.size);
  size_t at = 12;
  bool first = true;
  while (at + 8 <= length) {
    const size_t chunkLength = readU32(bytes + at);
    const uint32_t type = readU32(bytes + at + 4);
    // Written as length - at - 8 so that a huge chunk length cannot wrap the sum; at + 8 <= length
    // holds here.
    if (chunkLength > length - at - 8)
      return "a chunk at byte " + std::to_string(at) + " runs past the end of the .glb";
    const size_t data = at + 8;
    if (first && type != kGlbJsonChunk)
      return "the .glb's first chunk is not JSON";
    if (first) {
      out.json = std::string_view(bytes + data, chunkLength);
    } else if (type == kGlbBinChunk && out.buffers.empty()) {
      GltfBuffer bin;
      bin.data = out.bytes.get() + data;
      bin.size = chunkLength;
      out.buffers.push_back(std::move(bin));  // the BIN chunk, for buffers[0] to claim
    } else {
      out.otherChunks.push_back(GlbChunk{type, data, chunkLength});
    }
    first = false;
    // Chunks start on 4-byte boundaries: a 5-byte chunk whose header is at 12 puts the next header
    // at 12 + 8 + 8 = 28.
    at = data + ((chunkLength + 3) & ~size_t{3});
  }
  if (first)
    return "the .glb has no JSON chunk";
  return {};
}

std::string where(const std::filesystem::path &file, const std::string &place, const std::string &what) {
  return file.string() + ": " + place + ": " + what;
}

}  // namespace

// Only the header is inspected. The JSON chunk's declared length is clamped to the bytes present,
// so a truncated .glb gives what is there.
std::string_view gltfJsonText(std::string_view bytes) {
  if (bytes.size() < 4 || readU32(bytes.data()) != kGlbMagic)
    return bytes;
  if (bytes.size() < 20 || readU32(bytes.data() + 16) != kGlbJsonChunk)
    return {};
  return bytes.substr(20, std::min<size_t>(readU32(bytes.data() + 12), bytes.size() - 20));
}

bool decodeDataUri(std::string_view uri, std::vector<char> &bytes) {
  if (uri.substr(0, 5) != "data:")
    return false;
  const size_t comma = uri.find(',');
  // Only base64 data URIs are decoded: ";base64" must appear before the first comma.
  if (comma == std::string_view::npos || uri.substr(0, comma).find(";base64") == std::string_view::npos)
    return false;
  bytes.clear();
  // Four characters make three bytes, so this reserves enough for unpadded text.
  bytes.reserve((uri.size() - comma) / 4 * 3);
  uint32_t held = 0;
  int bits = 0;
  for (size_t i = comma + 1; i < uri.size(); ++i) {
    const char c = uri[i];
    // Decoding stops at the first '=', so padding and anything after it are ignored, and leftover
    // bits fewer than eight are dropped.
    if (c == '=')
      break;
    const int value = base64Value(c);
    if (value < 0)
      return false;
    // Each character adds six bits, and a byte is emitted whenever eight are held, so four
    // characters give three bytes with no bits left. held is unsigned, so bits shifted past its
    // top simply fall off; only the pending low bits are ever read.
    held = held << 6 | uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>(held >> bits & 0xFF));
    }
  }
  return true;
}

std::string dataUriMediaType(std::string_view uri) {
  const size_t end = uri.find_first_of(";,");
  // The type lies between the five characters of "data:" and the first ';' or ','; the result is
  // empty when neither follows.
  return uri.size() > 5 && end != std::string_view::npos ? std::string(uri.substr(5, end - 5)) : std::string();
}

std::string encodeDataUri(std::string_view mediaType, const char *data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "data:" + std::string(mediaType) + ";base64,";
  out.reserve(out.size() + (size + 2) / 3 * 4);
  const auto *b = reinterpret_cast<const unsigned char *>(data);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2];
    out += {kDigits[v >> 18], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63], kDigits[v & 63]};
  }
  // One leftover byte makes two digits and two '=', two leftover bytes make three digits and one
  // '='.
  if (size - i == 1) {
    const uint32_t v = uint32_t(b[i]) << 16;
    out += {kDigits[v >> 18], kDigits[v >> 12 & 63], '=', '='};
  } else if (size - i == 2) {
    const uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8;
    out += {kDigits[v >> 18], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63], '='};
  }
  return out;
}

std::filesystem::path pathOfRelativeUri(std::string_view uri) {
  // A scheme ("http:", "file:", "data:") or a leading '/' is no file beside
  // the scene.
  const size_t colon = uri.find(':');
  // find('/') is npos when there is no slash, so any colon then counts as a scheme, as in
  // "C:model.bin". A colon after a slash, as in "a/b:c.bin", does not.
  if (uri.empty() || uri[0] == '/' || uri[0] == '\\' || (colon != std::string_view::npos && uri.find('/') > colon))
    return {};
  std::string decoded;
  for (size_t i = 0; i < uri.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it, so "%20" becomes a space; any other '%'
    // is kept as written.
    if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 && hexValue(uri[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
      i += 2;
    } else {
      decoded += uri[i];
    }
  }
  // The decoded bytes are taken as UTF-8.
  return std::filesystem::u8path(decoded);
}

std::string uriOfRelativePath(const std::filesystem::path &path) {
  std::string uri;
  bool firstPart = true;
  // Iterating a path yields its names one by one; each name is escaped on its own and joined with
  // '/', whatever separator the platform uses.
  for (const std::filesystem::path &part : path) {
    if (!firstPart)
      uri += '/';
    firstPart = false;
    const std::u8string name = part.u8string();
    for (char8_t c8 : name) {
      const auto c = static_cast<unsigned char>(c8);
      // Only unreserved URI characters are kept. Every other UTF-8 byte becomes %XX, so a space
      // becomes %20 and a two-byte letter becomes two escapes.
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~') {
        uri += static_cast<char>(c);
      } else {
        static const char kHex[] = "0123456789ABCDEF";
        uri += {'%', kHex[c >> 4], kHex[c & 15]};
      }
    }
  }
  return uri;
}

std::string readGltfFile(const std::filesystem::path &file, GltfFile &out) {
  out.path = file;
  if (std::string problem = readBytes(file, out.bytes, out.size); !problem.empty())
    return file.string() + ": cannot read the scene file: " + problem;
  // The format is chosen by the magic number, not by the file's extension.
  out.binary = out.size >= 4 && readU32(out.bytes.get()) == kGlbMagic;
  if (out.binary) {
    if (std::string problem = splitGlb(out); !problem.empty())
      return file.string() + ": " + problem;
  } else {
    out.json = std::string_view(out.bytes.get(), out.size);
  }
  try {
    out.document = nlohmann::ordered_json::parse(out.json);
  } catch (const nlohmann::json::parse_error &error) {
    return file.string() + ": not JSON: " + error.what();
  }
  if (!out.document.is_object())
    return file.string() + ": the glTF JSON is not an object";
  // The map is built from the same out.json text that was parsed into document.
  std::optional<GltfTextMap> map = mapGltfText(out.json);
  if (!map)
    return file.string() + ": the JSON text could not be mapped for writing";
  out.text = std::move(*map);

  // Buffers: buffers[0] without a uri is the .glb's BIN chunk.
  const nlohmann::ordered_json *buffers = nullptr;
  if (auto it = out.document.find("buffers"); it != out.document.end()) {
    if (!it->is_array())
      return where(file, "buffers", "must be an array");
    buffers = &*it;
  }
  std::vector<GltfBuffer> loaded;
  const size_t count = buffers != nullptr ? buffers->size() : 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string place = "buffers[" + std::to_string(i) + "]";
    const nlohmann::ordered_json &entry = (*buffers)[i];
    if (!entry.is_object())
      return where(file, place, "must be an object");
    auto length = entry.find("byteLength");
    if (length == entry.end() || !length->is_number_unsigned())
      return where(file, place + ".byteLength", "must be a whole number of bytes");
    GltfBuffer buffer;
    buffer.byteLength = length->get<size_t>();
    auto uri = entry.find("uri");
    if (uri == entry.end()) {
      // Before this loop, out.buffers holds at most the BIN chunk that splitGlb found. Only
      // buffers[0] without a uri claims it, and the buffer takes the chunk's size.
      if (i == 0 && !out.buffers.empty()) {
        buffer.data = out.buffers[0].data;
        buffer.size = out.buffers[0].size;
      } else {
        // EXT_meshopt_compression's fallback buffer has no bytes; views into
        // any such buffer are refused where they are read.
        buffer.source = GltfBufferSource::none;
        // A buffer without bytes skips the byteLength check below, which its size of 0 would
        // otherwise fail.
        loaded.push_back(std::move(buffer));
        continue;
      }
    } else if (!uri->is_string()) {
      return where(file, place + ".uri", "must be a string");
    } else {
      buffer.uri = uri->get<std::string>();
      std::vector<char> decoded;
      if (buffer.uri.rfind("data:", 0) == 0) {
        if (!decodeDataUri(buffer.uri, decoded))
          return where(file, place + ".uri", "is a data: URI that is not base64");
        buffer.source = GltfBufferSource::dataUri;
      } else {
        const std::filesystem::path relative = pathOfRelativeUri(buffer.uri);
        if (relative.empty())
          return where(file, place + ".uri",
                       "\"" + buffer.uri +
                           "\" is not a file beside the scene; only relative "
                           "paths and data: URIs are read");
        buffer.source = GltfBufferSource::file;
        // The uri is resolved beside the scene file, not against the working directory.
        buffer.file = file.parent_path() / relative;
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        if (std::string problem = readBytes(buffer.file, bytes, size); !problem.empty())
          return where(file, place, "cannot read " + buffer.file.string() + ": " + problem);
        buffer.owned = std::move(bytes);
        buffer.data = buffer.owned.get();
        buffer.size = size;
      }
      if (buffer.source == GltfBufferSource::dataUri) {
        // The decoded bytes move into owned, so data keeps a stable address after decoded is gone;
        // the extra byte makes the allocation at least one byte.
        buffer.owned.reset(new char[decoded.size() + 1]);
        std::memcpy(buffer.owned.get(), decoded.data(), decoded.size());
        buffer.data = buffer.owned.get();
        buffer.size = decoded.size();
      }
    }
    // Holding more bytes than declared is allowed; holding fewer refuses the whole file.
    if (buffer.size < buffer.byteLength)
      return where(file, place,
                   "declares " + std::to_string(buffer.byteLength) + " bytes but holds " + std::to_string(buffer.size));
    loaded.push_back(std::move(buffer));
  }
  // A BIN chunk no buffer claims is kept as a chunk.
  if (!out.buffers.empty() && (loaded.empty() || !loaded[0].uri.empty())) {
    const size_t from = static_cast<size_t>(out.buffers[0].data - out.bytes.get());
    out.otherChunks.insert(out.otherChunks.begin(), GlbChunk{kGlbBinChunk, from, out.buffers[0].size});
  }
  // Replaces the provisional BIN entry; a claimed BIN chunk's bytes still lie in out.bytes.
  out.buffers = std::move(loaded);
  return {};
}

}  // namespace hostemu
