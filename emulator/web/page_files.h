// The page's own files: index.html, its scripts and styles, and three.js,
// from the folder `make build` puts beside the program. Only names made of
// plain characters, with an extension the page uses, inside that folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hostemu::web {

// The file a URL path names in root; none when the path is not one the page
// can have ("..", hidden names, other extensions) or the file is missing.
std::optional<std::filesystem::path> pageFile(const std::filesystem::path &root, std::string_view urlPath);

// The content type of a file the server sends, by its extension.
std::string contentTypeOf(const std::filesystem::path &file);

// Where the page is without --page: ../web from the program's folder.
std::filesystem::path defaultPageFolder();

}  // namespace hostemu::web
