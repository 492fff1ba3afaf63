/*
 * Checks that a path names an existing regular file whose first four bytes form a TIFF header, and
 * only then hands it to the TIFF decoder, so that each way of failing gets its own IMAGERESULT_*
 * code and a message naming the path.
 */
#include "services/image_file.h"

#include "host_constants.h"
#include "services/tiff_decoder.h"

#include <fstream>

namespace hostemu {
namespace {

bool hasTiffSignature(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  if (!in.read(magic, sizeof magic))
    return false;
  // After II or MM, the 16-bit version is written in that byte order, so its nonzero byte comes
  // first for II and second for MM.
  const bool little = magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0;
  const bool big = magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
  return little || big;
}

}  // namespace

ImageLoad loadImageFile(const std::filesystem::path &path, HostBitmap &bitmap) {
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    return {IMAGERESULT_NOTEXISTING, path.string() + ": no such file"};
  if (!std::filesystem::is_regular_file(path, error)) {
    return {IMAGERESULT_FILEERROR, path.string() + ": not a file"};
  }
  if (!hasTiffSignature(path))
    return {IMAGERESULT_WRONGTYPE, path.string() + ": not a TIFF image"};

  return decodeTiff(path, bitmap);
}

}  // namespace hostemu
