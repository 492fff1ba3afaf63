// t_C4DOS_Bm: bitmaps.
#include "abi/bitmap_handle.h"
#include "abi/filename_handle.h"
#include "abi/journal_values.h"
#include "abi/live_set.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "core/fault.h"
#include "files/json_numbers.h"
#include "files/terminal_text.h"
#include "services/image_file.h"

#include <cstdio>

namespace hostemu {
namespace {

// Process-wide, like the container set: bitmaps belong to no one host.
LiveSet<HostBitmap> &created() {
  static LiveSet<HostBitmap> set;
  return set;
}

// Null is never added to the set, so a null bitmap faults here as well as a destroyed one.
HostBitmap &requireLive(HostBitmap *bitmap, const char *service) {
  if (!created().contains(bitmap))
    moduleFault(service, "the bitmap was not created by Bm.create or is gone");
  return *bitmap;
}

// A new bitmap is empty: zero by zero pixels with a pixel ratio of 1.0.
HostBitmap *create() {
  journalWhenOn("Bm.create", [] { return journalArgs(); });
  return created().add(std::make_unique<HostBitmap>());
}

// The entry carries no arguments; null is ignored, and any other pointer must be live before it is
// freed.
void destroy(HostBitmap *bitmap) {
  journalWhenOn("Bm.destroy", [] { return journalArgs(); });
  if (bitmap == nullptr)
    return;
  requireLive(bitmap, "Bm.destroy");
  created().remove(bitmap);
}

int32_t loadFile(HostBitmap *bitmap, const HostFilename *path, int32_t frame, void *extra) {
  // A null path journals as an empty text and extra only as whether one was given.
  journalWhenOn("Bm.loadFile",
                [&] { return journalArgs(path ? path->path.string() : std::string(), frame, extra != nullptr); });
  // The bitmap is checked before the path, so a dead bitmap faults even when the path is also
  // null.
  HostBitmap &target = requireLive(bitmap, "Bm.loadFile");
  if (path == nullptr)
    moduleFault("Bm.loadFile", "null filename");
  // Only the first frame exists in the images the host reads.
  if (frame != -1 && frame != 0)
    return IMAGERESULT_NOTEXISTING;
  // loadImageFile fills the target bitmap and reports a result and a problem text.
  ImageLoad load = loadImageFile(path->path, target);
  // A file that is there but cannot be read is worth a line to the user; the
  // module itself says nothing about a missing icon.
  if (load.result != IMAGERESULT_OK && load.result != IMAGERESULT_NOTEXISTING) {
    printLine(stderr, "hostemu: cannot load image " + load.problem);
  }
  return load.result;
}

bool setData(HostBitmap *bitmap, int32_t id, int32_t dataType, const void *data) {
  // Only float data is read, as a double; for any other data type number stays null.
  const double *number = dataType == HOST_DATATYPE_FLOAT ? static_cast<const double *>(data) : nullptr;
  journalWhenOn("Bm.setData",
                [&] { return journalArgs(id, dataType, number ? jsonFromNumber(*number) : nlohmann::json()); });
  HostBitmap &target = requireLive(bitmap, "Bm.setData");
  // Only the pixel ratio with float data is taken: setData with BITMAP_PROPERTY_PIXEL_RATIO and a
  // float 2.0 sets pixelRatio to 2.0 and returns true, while any other id or data type returns
  // false and leaves the bitmap as it was.
  if (id != BITMAP_PROPERTY_PIXEL_RATIO || number == nullptr)
    return false;
  target.pixelRatio = *number;
  return true;
}

}  // namespace

uint64_t liveBitmaps() {
  return created().size();
}

// Lets code outside this table tell whether a bitmap pointer is still live.
bool isLiveBitmap(const HostBitmap *bitmap) {
  return created().contains(bitmap);
}

template <>
const HostBitmapTable *serviceTable<HostBitmapTable>() {
  // Built once on first use and kept for the process; each slot runs guarded under its journal
  // name.
  static const HostBitmapTable table = [] {
    HostBitmapTable t{};
    t.size = sizeof(HostBitmapTable);
    t.create = guarded<"Bm.create", create>;
    t.destroy = guarded<"Bm.destroy", destroy>;
    t.loadFile = guarded<"Bm.loadFile", loadFile>;
    t.setData = guarded<"Bm.setData", setData>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
