/*
 * Finds and loads the module's resource and reads strings and images from it through the host's
 * tables. g_moduleResource holds a heap copy of the resource directory, whether the host was
 * asked, and the handle. LoadResource fills it and ReleaseResource empties it, at the latest when
 * the module is unloaded. GetResourceString and LoadResourceImage fall back to empty results while
 * nothing is loaded.
 */
#include "resource.h"

#include "entry.h"
#include "framework/host_tables.h"

namespace kwantel {

using framework::Filename;
using framework::String;

ModuleResource g_moduleResource = {nullptr, false, nullptr};

namespace {

// Releases at unload whatever the end of the module left held.
struct ResourceReleaseAtUnload {
  // Runs as the module unloads, after any explicit release. ReleaseResource accepts a resource
  // that is already empty.
  ~ResourceReleaseAtUnload() { ReleaseResource(g_moduleResource); }
} g_releaseAtUnload;

// The host's core-libraries directory; empty when the host has none.
bool CoreLibrariesDirectory(Filename &out) {
  const KernelInterface *kernel = framework::Kernel();
  if (kernel == nullptr || out.Get() == nullptr) {
    return false;
  }
  return kernel->privateGetUrl(APPLICATION_URLTYPE_CORELIBS_DIR, "net.maxon.c4d.cinema.framework", &g_maxon, out.Get());
}

void FreeFilenameBlock(Filename *&name) {
  const KernelInterface *kernel = framework::Kernel();
  if (name != nullptr && kernel != nullptr) {
    kernel->privateFreeWithDestructor(name, &Filename::DestroyInBlock);
  }
  // Cleared even without a kernel, so the block is never freed twice.
  name = nullptr;
}

}  // namespace

Filename GetModuleDirectory() {
  if (g_modulePath == nullptr) {
    return Filename();
  }
  return g_modulePath->Directory();
}

Filename GetResourceDirectory() {
  Filename coreLibraries;
  const bool hostHasCoreLibraries = CoreLibrariesDirectory(coreLibraries);
  // If the module sits in the host's core-libraries directory, a module file M is looked for in
  // <startup>/resource/modules/M. Any other module uses <module directory>/res.
  if (g_modulePath != nullptr && hostHasCoreLibraries && GetModuleDirectory().Equals(coreLibraries)) {
    // One of the host's own modules: its resources live with the host's.
    Filename hostDirectory;
    if (t_C4DOS_Ge != nullptr && hostDirectory.Get() != nullptr) {
      t_C4DOS_Ge->getHostDirectory(HOST_DIRECTORY_STARTUP, hostDirectory.Get());
    }
    return hostDirectory.Join(String::Literal("resource"))
        .Join(String::Literal("modules"))
        .Join(g_modulePath->FileName(true));
  }
  return GetModuleDirectory().Join(String::Literal("res"));
}

bool LoadResource(ModuleResource &resource) {
  const Filename directory = GetResourceDirectory();
  if (resource.directory == nullptr) {
    const KernelInterface *kernel = framework::Kernel();
    void *block = kernel != nullptr ? kernel->allocClear(sizeof(Filename)) : nullptr;
    if (block == nullptr) {
      return false;
    }
    resource.directory = KWANTEL_PLACE(block) Filename(directory);
  }
  // Once the host has been asked, its answer is kept. A failed load is not retried, and later
  // calls return the same result.
  if (resource.attempted) {
    return resource.handle != nullptr;
  }
  // Without the resource table or the directory's filename the host was
  // not asked: a later call tries again.
  if (t_C4DOS_Lr == nullptr || directory.Get() == nullptr) {
    return false;
  }
  // The directory is worked out anew on every call. The copy in resource.directory comes from the
  // first call only.
  resource.handle = t_C4DOS_Lr->load(directory.Get());
  resource.attempted = true;
  return resource.handle != nullptr;
}

void ReleaseResource(ModuleResource &resource) {
  if (resource.handle != nullptr) {
    if (t_C4DOS_Lr != nullptr) {
      t_C4DOS_Lr->release(resource.handle, true);
    }
    resource.handle = nullptr;
  }
  FreeFilenameBlock(resource.directory);
}

String GetResourceString(int32_t id) {
  if (g_moduleResource.handle != nullptr && t_C4DOS_Lr != nullptr) {
    return String::Borrow(t_C4DOS_Lr->getString(g_moduleResource.handle, id));
  }
  // Without a loaded resource, the host's empty string is returned. If there is not even a host
  // record or string table, the module's own empty String is returned.
  if (framework::g_hostRecord == nullptr || t_C4DOS_St == nullptr) {
    return String();
  }
  return String::Borrow(t_C4DOS_St->getEmpty());
}

HostBitmap *LoadResourceImage(const String &name, double ratio) {
  if (t_C4DOS_Bm == nullptr) {
    return nullptr;
  }
  HostBitmap *bitmap = t_C4DOS_Bm->create();
  if (bitmap == nullptr) {
    return nullptr;
  }
  const Filename path = GetResourceDirectory().Join(name);
  // On any failure the bitmap is destroyed here. On success the caller owns it and must hand it to
  // the bitmap table's destroy.
  if (path.Get() == nullptr || t_C4DOS_Bm->loadFile(bitmap, path.Get(), -1, nullptr) != IMAGERESULT_OK) {
    t_C4DOS_Bm->destroy(bitmap);
    return nullptr;
  }
  t_C4DOS_Bm->setData(bitmap, BITMAP_PROPERTY_PIXEL_RATIO, HOST_DATATYPE_FLOAT, &ratio);
  return bitmap;
}

}  // namespace kwantel
