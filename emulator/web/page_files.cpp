/*
 * Maps a URL path to a file under the page folder and names content types by extension. pageFile
 * strips the leading slash, and an empty rest becomes index.html. It then needs a name plainName
 * accepts and a type from kTypes other than PDF. Last, the file must exist as a regular file.
 */
#include "web/page_files.h"

#include "cli/program_location.h"

#include <system_error>

namespace hostemu::web {
namespace {

struct Extension {
  std::string_view extension;
  std::string_view type;
};

// What the page consists of, and what the help menu may open.
constexpr Extension kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".pdf", "application/pdf"},
};

bool plainName(std::string_view path) {
  if (path.empty())
    return false;
  size_t segmentStart = 0;
  // Running i up to size() inclusive treats the end as a final separator, so the last segment is
  // checked too; "js/" fails on its empty last segment, ".env" on its leading dot.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      // No empty, hidden or parent segment.
      if (i == segmentStart || path[segmentStart] == '.')
        return false;
      segmentStart = i + 1;
      continue;
    }
    const char c = path[i];
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!plain)
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> pageFile(const std::filesystem::path &root, std::string_view urlPath) {
  if (urlPath.empty() || urlPath.front() != '/')
    return std::nullopt;
  urlPath.remove_prefix(1);
  if (urlPath.empty())
    urlPath = "index.html";
  if (!plainName(urlPath))
    return std::nullopt;
  std::filesystem::path file = root / std::filesystem::path(std::string(urlPath));
  const std::string type = contentTypeOf(file);
  // PDF files have a type for contentTypeOf but are never returned as page files.
  if (type == "application/octet-stream" || file.extension() == ".pdf")
    return std::nullopt;
  std::error_code error;
  // The error_code overload turns a missing or unreadable file into false instead of an exception.
  if (!std::filesystem::is_regular_file(file, error))
    return std::nullopt;
  return file;
}

std::string contentTypeOf(const std::filesystem::path &file) {
  const std::string extension = file.extension().string();
  for (const Extension &known : kTypes) {
    if (extension == known.extension)
      return std::string(known.type);
  }
  return "application/octet-stream";
}

std::filesystem::path defaultPageFolder() {
  std::filesystem::path program = cli::programFile();
  if (program.empty())
    return "web";
  // lexically_normal folds the "..", so a program at /opt/x/bin/hostemu gives /opt/x/web.
  return (program.parent_path() / ".." / "web").lexically_normal();
}

}  // namespace hostemu::web
