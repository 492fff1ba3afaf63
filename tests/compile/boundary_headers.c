/* The boundary's headers as a C compiler reads them: a module or host
 * written in C must be able to include them. Built, never run. */
#include "host_api.h"

_Static_assert(sizeof(HostRecord) == 8 + 8 * HOST_TABLE_COUNT, "the record is the version, four bytes, the tables");

#define CHECK_TABLE_STARTS_WITH_SIZE(name, table) \
  _Static_assert(offsetof(table, size) == 0, #table " starts with its size");
HOST_SERVICE_TABLE_LIST(CHECK_TABLE_STARTS_WITH_SIZE)

#define FOUR_CHARACTERS(a, b, c, d) \
  ((int32_t)((uint32_t)(a) << 24 | (uint32_t)(b) << 16 | (uint32_t)(c) << 8 | (uint32_t)(d)))
_Static_assert(FORMAT_METER == FOUR_CHARACTERS('f', 'm', 'e', 't'), "fmet");
_Static_assert(FORMAT_DEGREE == FOUR_CHARACTERS('f', 'd', 'g', 'r'), "fdgr");
_Static_assert(FORMAT_REAL == FOUR_CHARACTERS('f', 'r', 'e', 'a'), "frea");
