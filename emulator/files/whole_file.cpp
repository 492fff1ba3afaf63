/*
 * Reads a file whole into a string through stdio, 64 KiB at a time, and turns an allocation
 * failure into WholeRead::outOfMemory. Once fread returns nothing, the stream's error flag tells a
 * read failure from the end of the file.
 */
#include "files/whole_file.h"

#include <new>

namespace hostemu {

WholeRead readRest(std::FILE *stream, std::string &text, uintmax_t expected) {
  try {
    if (expected > 0)
      text.reserve(text.size() + static_cast<size_t>(expected));
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
      text.append(chunk, got);
  } catch (const std::bad_alloc &) {
    return WholeRead::outOfMemory;
  }
  return std::ferror(stream) == 0 ? WholeRead::done : WholeRead::failed;
}

WholeRead readWholeFile(const std::filesystem::path &file, std::string &text) {
  std::FILE *stream = std::fopen(file.string().c_str(), "rb");
  if (stream == nullptr)
    return WholeRead::cannotOpen;
  text.clear();
  const WholeRead read = readRest(stream, text);
  std::fclose(stream);
  return read;
}

}  // namespace hostemu
