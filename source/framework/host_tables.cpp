/*
 * Binds the host's table pointers: BindHost keeps the record and fills one global per table
 * through TableAt, which checks the record, the slot and the table's leading size. Each global is
 * therefore either null or points at a table at least as large as the struct the module reads. The
 * globals, the presence check and the diagnostic text all expand HOST_TABLE_LIST, so their order
 * and count match the record.
 */
#include "host_tables.h"

#include "module_record.h"
#include "source_file.h"

#define KWANTEL_DEFINE_TABLE(name) const framework::HostTableType<HOST_TABLE_##name>::Type *t_C4DOS_##name = nullptr;
HOST_TABLE_LIST(KWANTEL_DEFINE_TABLE)
#undef KWANTEL_DEFINE_TABLE

namespace framework {

const HostRecord *g_hostRecord = nullptr;

namespace {

// "t_C4DOS_Ge && t_C4DOS_Sh && ... && t_C4DOS_FL", built from the same list as
// the globals so the two cannot drift apart.
#define KWANTEL_TABLE_CONDITION(name) "t_C4DOS_" #name " && "
constexpr char kJoinedWithTail[] = "Assertion failed: " HOST_TABLE_LIST(KWANTEL_TABLE_CONDITION);
#undef KWANTEL_TABLE_CONDITION

constexpr size_t kTailLength = sizeof(" && ") - 1;

struct AssertionText {
  // One character shorter than the joined text with its trailing " && " removed, which leaves room
  // for the terminator.
  char text[sizeof(kJoinedWithTail) - kTailLength];
};

constexpr AssertionText MakeAssertionText() {
  AssertionText result{};
  // The last character stays the zero from initialisation. With tables A and B the text ends in
  // "t_C4DOS_A && t_C4DOS_B", without the tail.
  for (size_t i = 0; i + 1 < sizeof(result.text); ++i) {
    result.text[i] = kJoinedWithTail[i];
  }
  return result;
}

constexpr AssertionText kNullTableAssertion = MakeAssertionText();

template <int index>
const typename HostTableType<index>::Type *TableAt(const HostRecord *record) {
  using Type = typename HostTableType<index>::Type;
  if (record == nullptr || record->tables[index] == nullptr) {
    return nullptr;
  }
  const HostTableHeader *header = static_cast<const HostTableHeader *>(record->tables[index]);
  // If the header gives 16 bytes but the module's struct is 24, the table counts as missing, so no
  // slot past the end is ever called.
  if (header->size < sizeof(Type)) {
    return nullptr;
  }
  return static_cast<const Type *>(record->tables[index]);
}

}  // namespace

const char *NullTableAssertionText() {
  return kNullTableAssertion.text;
}

}  // namespace framework

int32_t BindHost(const HostRecord *record) {
  // Stored before the tables are checked, so it is set even when a table turns out to be missing.
  framework::g_hostRecord = record;
#define KWANTEL_BIND_TABLE(name) t_C4DOS_##name = framework::TableAt<HOST_TABLE_##name>(record);
  HOST_TABLE_LIST(KWANTEL_BIND_TABLE)
#undef KWANTEL_BIND_TABLE

#define KWANTEL_TABLE_PRESENT(name) t_C4DOS_##name != nullptr &&
  const bool allPresent = HOST_TABLE_LIST(KWANTEL_TABLE_PRESENT) true;
#undef KWANTEL_TABLE_PRESENT
  // Reported only when a kernel is there to receive the diagnostic; binding goes on either way.
  if (!allPresent) {
    const KernelInterface *kernel = framework::Kernel();
    if (kernel != nullptr) {
      kernel->assertion(framework::NullTableAssertionText(), KWANTEL_SOURCE_FILE, __LINE__);
    }
  }
  return record != nullptr ? record->version : 0;
}
