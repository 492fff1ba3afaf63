// t_C4DOS_St: the host's shared empty string.
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "core/host.h"
#include "core/host_kernel.h"

namespace hostemu {
namespace {

const HostString *getEmpty() {
  // No arguments, so the journal records an empty array.
  journalWhenOn("St.getEmpty", [] { return nlohmann::json::array(); });
  // Returns whatever the host kernel holds as its empty string.
  return Host::current().kernel().emptyString();
}

}  // namespace

template <>
const HostStringTable *serviceTable<HostStringTable>() {
  static const HostStringTable table = [] {
    HostStringTable t{};
    t.size = sizeof(HostStringTable);
    t.getEmpty = guarded<"St.getEmpty", getEmpty>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
