#include "files/scene_file.h"

#include "files/scene_parse.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

namespace hostemu {
namespace {

std::function<void()> g_changeWhileRead;

constexpr const char *kChangedWhileRead = "it changed while it was read; read it again once nothing writes to it";

SceneRead unreadable(const std::filesystem::path &file, const std::string &reason) {
  SceneRead result;
  result.error = SceneError{SceneProblem::unreadable, {}, file.string() + ": cannot read the scene file: " + reason};
  return result;
}

SceneRead outOfMemory(const std::filesystem::path &file, const std::string &detail) {
  SceneRead result;
  result.error = SceneError{SceneProblem::unreadable,
                            {},
                            "not enough memory to read " + file.string() + detail +
                                "; split the scene into smaller files, or use a machine with more memory"};
  return result;
}

// 2.0 TB, 512.0 MB: a size for people.
std::string sizeText(uintmax_t bytes) {
  const char *units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  double size = double(bytes);
  size_t unit = 0;
  while (size >= 1024.0 && unit + 1 < std::size(units)) {
    size /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", size, units[unit]);
  return text;
}

// What tells that a file changed: its size and when it was last written.
// None for what is not a regular file (a pipe has neither).
struct FileStamp {
  uintmax_t size = 0;
  std::filesystem::file_time_type written;
  bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stampOf(const std::filesystem::path &file) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(file, code))
    return std::nullopt;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(file, code);
  if (code)
    return std::nullopt;
  stamp.written = std::filesystem::last_write_time(file, code);
  if (code)
    return std::nullopt;
  return stamp;
}

// The whole file as text. A regular file is read into room of its size
// made at once; a pipe grows the text as it comes.
bool readAll(std::FILE *stream, std::optional<FileStamp> stamp, std::string &text) {
  if (stamp)
    text.reserve(static_cast<size_t>(stamp->size));
  char chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
    text.append(chunk, got);
  return std::ferror(stream) == 0;
}

}  // namespace

SceneRead readSceneFile(const std::filesystem::path &file) {
  std::error_code code;
  if (std::filesystem::is_directory(file, code))
    return unreadable(file, "it is a folder; give the path of a scene file");
  const std::optional<FileStamp> before = stampOf(file);
  if (before && !mayFitInMemory(before->size))
    return outOfMemory(file, " (" + sizeText(before->size) + ", more than this machine's memory and swap)");
  std::FILE *stream = std::fopen(file.string().c_str(), "rb");
  if (stream == nullptr)
    return unreadable(file, std::strerror(errno));
  const auto changed = [&] {
    if (g_changeWhileRead)
      std::exchange(g_changeWhileRead, nullptr)();
    return before && stampOf(file) != before;
  };
  // A regular file is read as it streams in, never held whole as text. At
  // anything amiss it is read again from the start, whole, so that the
  // careful reading can say what and where.
  bool quickFailed = false;
  if (before && before->size <= kLargestQuickText) {
    std::optional<SceneRead> quick;
    try {
      quick = readSceneQuickly(stream, file.string());
    } catch (const std::bad_alloc &) {
      std::fclose(stream);
      return outOfMemory(file, "");
    }
    if (std::ferror(stream) != 0) {
      std::fclose(stream);
      return unreadable(file, "a read failed");
    }
    if (quick) {
      std::fclose(stream);
      if (changed())
        return unreadable(file, kChangedWhileRead);
      return std::move(*quick);
    }
    quickFailed = true;
    std::rewind(stream);
  }
  std::string text;
  bool read = false;
  try {
    read = readAll(stream, before, text);
  } catch (const std::bad_alloc &) {
    std::fclose(stream);
    return outOfMemory(file, "");
  }
  std::fclose(stream);
  if (!read)
    return unreadable(file, "a read failed");
  if (changed())
    return unreadable(file, kChangedWhileRead);
  try {
    return quickFailed ? parseSceneCarefully(text, file.string()) : parseScene(text, file.string());
  } catch (const std::bad_alloc &) {
    text = std::string();
    return outOfMemory(file, "");
  }
}

void changeNextSceneFileWhileRead(std::function<void()> change) {
  g_changeWhileRead = std::move(change);
}

}  // namespace hostemu
