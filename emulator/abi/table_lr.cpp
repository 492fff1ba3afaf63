// t_C4DOS_Lr: a module's string resource.
#include "abi/filename_handle.h"
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "core/fault.h"
#include "core/host.h"
#include "files/terminal_text.h"
#include "services/resources.h"

#include <cstdio>

namespace hostemu {
namespace {

// Journals the directory's path, or an empty string when it is null, and faults on a null
// directory before asking the host's Resources to load. A failed load returns null to the module
// either way; the reason is printed to stderr only when Resources reports a non-empty problem.
HostResource *load(const HostFilename *directory) {
  journalWhenOn("Lr.load", [&] { return journalArgs(directory ? directory->path.string() : std::string()); });
  if (directory == nullptr)
    moduleFault("Lr.load", "null directory");
  Resources &resources = Host::current().resources();
  HostResource *resource = resources.load(directory->path);
  if (resource == nullptr && !resources.problem().empty()) {
    printLine(stderr, "hostemu: no resource: " + resources.problem());
  }
  return resource;
}

// dropData is only journaled and is not passed on to Resources.
void release(HostResource *resource, bool dropData) {
  journalWhenOn("Lr.release", [&] { return journalArgs(dropData); });
  // Releasing null does nothing and is not a fault, so the module may release a handle whose load
  // failed.
  if (resource == nullptr)
    return;
  // A pointer that Resources does not recognise, such as one already released, is a module fault
  // and not a silent no-op.
  if (!Host::current().resources().release(resource)) {
    moduleFault("Lr.release", "the resource was not loaded by Lr.load or is gone");
  }
}

const HostString *getString(HostResource *resource, int32_t id) {
  journalWhenOn("Lr.getString", [&] { return journalArgs(id); });
  Resources &resources = Host::current().resources();
  // The liveness check comes first, so a stale or foreign pointer faults instead of reaching
  // resources.string.
  if (!resources.isLive(resource))
    moduleFault("Lr.getString", "the resource was not loaded by Lr.load or is gone");
  return resources.string(resource, id);
}

}  // namespace

template <>
const HostResourceTable *serviceTable<HostResourceTable>() {
  // Built once on first use as a function-local static; size records the table's layout for the
  // module, and each entry is wrapped by guarded under its journal name.
  static const HostResourceTable table = [] {
    HostResourceTable t{};
    t.size = sizeof(HostResourceTable);
    t.load = guarded<"Lr.load", load>;
    t.release = guarded<"Lr.release", release>;
    t.getString = guarded<"Lr.getString", getString>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
