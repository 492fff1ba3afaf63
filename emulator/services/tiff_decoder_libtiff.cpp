/*
 * Decodes a TIFF with libtiff into the host bitmap. The file is opened with error messages routed
 * into a local string, the size is checked against kMaxImageSide, and the whole image is read as
 * packed RGBA words with row 0 at the top. Each word is then unpacked into four bytes. The first
 * libtiff error becomes the text of any failure, warnings are dropped, and bitmap is written only
 * once decoding has succeeded.
 */
#include "host_constants.h"
#include "services/tiff_decoder.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace hostemu {
namespace {

// libtiff's messages go into the load's problem instead of stderr.
int keepMessage(TIFF *, void *userData, const char *module, const char *format, va_list args) {
  auto *problem = static_cast<std::string *>(userData);
  // Only the first error is kept; later messages leave the stored text as it is.
  if (!problem->empty())
    return 1;
  // vsnprintf cuts a longer message to 511 characters plus the terminator.
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  *problem = std::string(module ? module : "libtiff") + ": " + text;
  return 1;
}

int ignoreMessage(TIFF *, void *, const char *, const char *, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

}  // namespace

ImageLoad decodeTiff(const std::filesystem::path &path, HostBitmap &bitmap) {
  std::string problem;
  // The options are freed by the unique_ptr on every return, after the TIFF handle that was opened
  // with them.
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepMessage, &problem);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreMessage, nullptr);
  // TiffCloser closes the file on every return path, including the early failures below.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(path.string().c_str(), "r", options.get()));
  if (!tiff)
    return {IMAGERESULT_FILEERROR, path.string() + ": " + problem};

  uint32_t width = 0, height = 0;
  // A missing or zero dimension, or one above kMaxImageSide, is refused before the raster exists;
  // at the limit the raster is 16384 × 16384 four-byte words, 1 GiB.
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 || width > kMaxImageSide ||
      height > kMaxImageSide) {
    return {IMAGERESULT_FILEERROR, path.string() + ": image size missing or too large"};
  }
  // The size_t cast keeps width * height from wrapping in 32 bits.
  std::vector<uint32_t> raster(size_t(width) * height);
  // ORIENTATION_TOPLEFT puts the first row at the top whatever the file's orientation tag says;
  // the final 0 asks libtiff to go on past errors rather than stop at the first.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    // If libtiff failed without reporting an error, a generic text stands in for the empty
    // message.
    return {IMAGERESULT_FILEERROR, path.string() + ": " + (problem.empty() ? "cannot decode the pixels" : problem)};
  }
  bitmap.width = static_cast<int32_t>(width);
  bitmap.height = static_cast<int32_t>(height);
  bitmap.rgba.resize(raster.size() * 4);
  // The TIFFGet macros unpack each word by shifting, so the words' byte order in memory does not
  // matter.
  for (size_t i = 0; i < raster.size(); ++i) {
    bitmap.rgba[4 * i + 0] = static_cast<uint8_t>(TIFFGetR(raster[i]));
    bitmap.rgba[4 * i + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
    bitmap.rgba[4 * i + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
    bitmap.rgba[4 * i + 3] = static_cast<uint8_t>(TIFFGetA(raster[i]));
  }
  return {IMAGERESULT_OK, {}};
}

}  // namespace hostemu
