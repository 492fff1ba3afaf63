/*
 * Reads a scene file, either streaming it through a quick reader or reading its whole text.
 * Folders and files too large for memory are refused before the file is opened once. A regular
 * file no larger than kLargestQuickText is tried with readSceneQuickly; if that gives nothing, the
 * stream is rewound and read whole for parseSceneCarefully, while anything else is read whole for
 * parseScene. A size and write time taken before reading are compared after the stream closes, so
 * a file changed mid-read is refused, and running out of memory becomes one plain message.
 */
#include "files/scene_file.h"

#include "files/scene_parse.h"
#include "files/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

namespace hostemu {
namespace {

// Run once, at the next change check, then cleared; set by changeNextSceneFileWhileRead.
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
  // 2199023255552 bytes is divided four times, giving 2.0 TB; under 1024 bytes the count is
  // printed whole, as "512 bytes". EB is the last unit.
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

// Any failure gives none, and the file is then handled as one without a stamp: no size check and
// no change check.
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

}  // namespace

SceneRead readSceneFile(const std::filesystem::path &file) {
  std::error_code code;
  if (std::filesystem::is_directory(file, code))
    return unreadable(file, "it is a folder; give the path of a scene file");
  const std::optional<FileStamp> before = stampOf(file);
  // Skipped for a file without a stamp, such as a pipe.
  if (before && !mayFitInMemory(before->size))
    return outOfMemory(file, " (" + sizeText(before->size) + ", more than this machine's memory and swap)");
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> stream(std::fopen(file.string().c_str(), "rb"), std::fclose);
  if (stream == nullptr)
    return unreadable(file, std::strerror(errno));
  const auto changed = [&] {
    if (g_changeWhileRead)
      std::exchange(g_changeWhileRead, nullptr)();
    // A file that vanished gives no stamp, which differs from before and so counts as changed.
    return before && stampOf(file) != before;
  };
  // A regular file is read as it streams in, never held whole as text. At
  // anything amiss it is read again from the start, whole, so that the
  // careful reading can say what and where.
  bool quickFailed = false;
  if (before && before->size <= kLargestQuickText) {
    std::optional<SceneRead> quick;
    try {
      quick = readSceneQuickly(stream.get(), file.string());
    } catch (const std::bad_alloc &) {
      return outOfMemory(file, "");
    }
    // A read error is refused even when the quick reader gave a result.
    if (std::ferror(stream.get()) != 0)
      return unreadable(file, "a read failed");
    if (quick) {
      stream.reset();  // closed before the file is looked at again
      if (changed())
        return unreadable(file, kChangedWhileRead);
      return std::move(*quick);
    }
    quickFailed = true;
    // Back to the first byte, so readRest reads the whole file for the careful parse.
    std::rewind(stream.get());
  }
  std::string text;
  // Passes the size taken before reading, or 0 for a file that has none.
  switch (readRest(stream.get(), text, before ? before->size : 0)) {
    case WholeRead::done:
      break;
    case WholeRead::outOfMemory:
      return outOfMemory(file, "");
    case WholeRead::cannotOpen:
    case WholeRead::failed:
      return unreadable(file, "a read failed");
  }
  stream.reset();
  if (changed())
    return unreadable(file, kChangedWhileRead);
  try {
    return quickFailed ? parseSceneCarefully(text, file.string()) : parseScene(text, file.string());
  } catch (const std::bad_alloc &) {
    // The text is freed before the message is built.
    text = std::string();
    return outOfMemory(file, "");
  }
}

void changeNextSceneFileWhileRead(std::function<void()> change) {
  g_changeWhileRead = std::move(change);
}

}  // namespace hostemu
