// The 37 service tables of the host record, one global each, and the binding
// that fills them.
#pragma once

#include "host_api.h"

namespace framework {

// The struct type of table `index`; tables the module never calls are a bare
// header.
template <int index>
struct HostTableType {
  using Type = HostTableHeader;
};
#define KWANTEL_TABLE_TYPE(name, table)     \
  template <>                               \
  struct HostTableType<HOST_TABLE_##name> { \
    using Type = table;                     \
  };
HOST_SERVICE_TABLE_LIST(KWANTEL_TABLE_TYPE)
#undef KWANTEL_TABLE_TYPE

// The record passed with the first binding; null until then.
extern const HostRecord *g_hostRecord;

// The text of the diagnostic for a null table.
const char *NullTableAssertionText();

}  // namespace framework

#define KWANTEL_DECLARE_TABLE(name) extern const framework::HostTableType<HOST_TABLE_##name>::Type *t_C4DOS_##name;
HOST_TABLE_LIST(KWANTEL_DECLARE_TABLE)
#undef KWANTEL_DECLARE_TABLE

// Keeps `record` and copies its 37 table pointers in record order. A table
// shorter than the slots the module calls (by the size it starts with) is
// taken as missing, so that nothing calls past its end. A missing table, or
// a null record, gets the assertion diagnostic and binding carries on; the
// services that need a missing table do nothing. Returns the record's
// version (0 without a record).
int32_t BindHost(const HostRecord *record);
