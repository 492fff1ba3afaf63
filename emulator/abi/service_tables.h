// The emulator's service tables, one per file (table_*.cpp). Each returns a
// table that lives as long as the process; its slots find the host through
// Host::current(). Tables the emulator gives no slots are bare headers.
#pragma once

#include "host_api.h"

namespace hostemu {

const KernelInterface *kernelInterface();
// The table of each type the module calls (HOST_SERVICE_TABLE_LIST), one
// per table_*.cpp.
template <typename Table>
const Table *serviceTable();
#define HOSTEMU_DECLARE_TABLE(name, table) \
  template <>                              \
  const table *serviceTable<table>();
HOST_SERVICE_TABLE_LIST(HOSTEMU_DECLARE_TABLE)
#undef HOSTEMU_DECLARE_TABLE

}  // namespace hostemu
