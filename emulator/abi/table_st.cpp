// t_C4DOS_St: the host's shared empty string.
#include "core/host.h"
#include "abi/journal_values.h"
#include "core/host_kernel.h"
#include "abi/service_tables.h"

namespace hostemu {
namespace {

const HostString *getEmpty() {
  journalWhenOn("St.getEmpty", [] { return nlohmann::json::array(); });
  return Host::current().kernel().emptyString();
}

}  // namespace

const HostStringTable *stringTable() {
  static const HostStringTable table = [] {
    HostStringTable t{};
    t.size = sizeof(HostStringTable);
    t.getEmpty = getEmpty;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
