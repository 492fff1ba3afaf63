// TIFF through the Windows Imaging Component, which Windows and Wine provide.
#include "host_constants.h"
#include "services/tiff_decoder.h"

#include <windows.h>

#include <wincodec.h>

#include <cstdio>

namespace hostemu {
namespace {

// Owns one reference to a COM interface.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  // The one owned reference is released here; copying is deleted so that it is never released
  // twice.
  ~ComRef() {
    if (pointer_ != nullptr)
      pointer_->Release();
  }
  ComRef(const ComRef &) = delete;
  ComRef &operator=(const ComRef &) = delete;

  Interface *operator->() const { return pointer_; }
  Interface *get() const { return pointer_; }
  // out and outVoid hand the slot to a call that fills it and do not release a pointer already
  // held, so each ComRef is filled once.
  Interface **out() { return &pointer_; }
  void **outVoid() { return reinterpret_cast<void **>(&pointer_); }

 private:
  Interface *pointer_ = nullptr;
};

// COM is set up for the calling thread for as long as the decoding lasts,
// unless the thread has it already (in whichever mode).
class ComScope {
 public:
  // RPC_E_CHANGED_MODE means the thread already runs COM in another mode; COM is usable then, but
  // this scope did not start it.
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    // Only a successful start (S_OK or S_FALSE) is balanced by CoUninitialize.
    if (SUCCEEDED(result_))
      CoUninitialize();
  }
  ComScope(const ComScope &) = delete;
  ComScope &operator=(const ComScope &) = delete;
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

std::string failure(const std::filesystem::path &path, const char *what, HRESULT result) {
  char code[16];
  // The HRESULT is printed as eight hex digits with leading zeros, as in "WIC error 0x0000000a".
  std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(result));
  return path.string() + ": " + what + " (WIC error 0x" + code + ")";
}

// libtiff's rule for unassociated alpha, so that both decoders give the same bytes.
uint8_t premultiply(uint8_t value, uint8_t alpha) {
  // Rounds to nearest: value 200 with alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255 leaves
  // the value unchanged, and alpha 0 gives 0.
  return static_cast<uint8_t>((unsigned(value) * alpha + 127) / 255);
}

}  // namespace

ImageLoad decodeTiff(const std::filesystem::path &path, HostBitmap &bitmap) {
  // com is declared first, so it is destroyed last and every ComRef below is released before
  // CoUninitialize.
  ComScope com;
  if (!com.usable())
    return {IMAGERESULT_FILEERROR, path.string() + ": the imaging component cannot start"};

  ComRef<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    factory.outVoid());
  if (FAILED(result))
    return {IMAGERESULT_FILEERROR, failure(path, "the imaging component is not available", result)};

  ComRef<IWICBitmapDecoder> decoder;
  // Only frame 0 is read, so a multi-page TIFF yields its first page.
  result = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                              decoder.out());
  ComRef<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(result))
    result = decoder->GetFrame(0, frame.out());
  // One check covers both calls, since GetFrame runs only when the decoder was created.
  if (FAILED(result))
    return {IMAGERESULT_FILEERROR, failure(path, "cannot read the image", result)};

  UINT width = 0, height = 0;
  result = frame->GetSize(&width, &height);
  if (FAILED(result) || width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
    return {IMAGERESULT_FILEERROR, path.string() + ": image size missing or too large"};

  ComRef<IWICBitmapSource> pixels;
  // GUID_WICPixelFormat32bppRGBA is straight, not premultiplied, alpha, so the loop below
  // premultiplies it.
  result = WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.get(), pixels.out());
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  if (SUCCEEDED(result)) {
    // The stride is width * 4 bytes; at the size limit the buffer is 16384 × 16384 × 4 =
    // 1,073,741,824 bytes, which still fits in UINT.
    result = pixels->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()), rgba.data());
  }
  if (FAILED(result))
    return {IMAGERESULT_FILEERROR, failure(path, "cannot decode the pixels", result)};

  // Each pixel's R, G and B are scaled by its own alpha byte at i + 3, which is itself left as it
  // is.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (size_t channel = 0; channel < 3; ++channel)
      rgba[i + channel] = premultiply(rgba[i + channel], rgba[i + 3]);
  }
  bitmap.width = static_cast<int32_t>(width);
  bitmap.height = static_cast<int32_t>(height);
  bitmap.rgba = std::move(rgba);
  return {IMAGERESULT_OK, {}};
}

}  // namespace hostemu
