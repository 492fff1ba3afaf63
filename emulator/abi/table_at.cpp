// t_C4DOS_At: arrays of borrowed objects, kept in the kernel's account.
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "core/host_kernel.h"

#include <limits>

namespace hostemu {
namespace {

// Object arrays live in the current host's kernel, which counts them.
Kernel &kernel() {
  return Host::current().kernel();
}

HostObjectArray *create() {
  journalWhenOn("At.create", [] { return nlohmann::json::array(); });
  return kernel().newObjectArray();
}

void destroy(HostObjectArray *array) {
  journalWhenOn("At.destroy", [&] { return nlohmann::json::array({jsonArray(array)}); });
  kernel().destroyObjectArray(array);
}

int32_t getCount(const HostObjectArray *array) {
  journalWhenOn("At.getCount", [&] { return nlohmann::json::array({jsonArray(array)}); });
  // The kernel checks the array before its entries are read.
  kernel().requireObjectArray(array, "At.getCount");
  // The selection of a document is far below this limit; it only keeps the
  // count from wrapping.
  constexpr size_t most = std::numeric_limits<int32_t>::max();
  // Clamped: a size above INT32_MAX reports INT32_MAX instead of wrapping to a negative count.
  return static_cast<int32_t>(array->entries.size() < most ? array->entries.size() : most);
}

HostObject *getIndex(const HostObjectArray *array, int32_t index) {
  journalWhenOn("At.getIndex", [&] { return nlohmann::json::array({jsonArray(array), index}); });
  kernel().requireObjectArray(array, "At.getIndex");
  // Any index outside the entries, negatives included, gives null instead of a fault.
  if (index < 0 || static_cast<size_t>(index) >= array->entries.size())
    return nullptr;
  return array->entries[static_cast<size_t>(index)];
}

}  // namespace

template <>
const HostObjectArrayTable *serviceTable<HostObjectArrayTable>() {
  // Built once, on the first call, in a function-local static, so the returned address stays valid
  // for the whole process.
  static const HostObjectArrayTable table = [] {
    HostObjectArrayTable t{};
    // size holds the table's byte size.
    t.size = sizeof(HostObjectArrayTable);
    // Each slot wraps its service in guarded, under the name that failures and journal entries
    // use.
    t.create = guarded<"At.create", create>;
    t.destroy = guarded<"At.destroy", destroy>;
    t.getCount = guarded<"At.getCount", getCount>;
    t.getIndex = guarded<"At.getIndex", getIndex>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
