// t_C4DOS_Bc: containers of typed values under int keys.
#include "abi/container_handle.h"
#include "abi/journal_values.h"
#include "abi/live_set.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "core/fault.h"
#include "core/host.h"
#include "files/json_numbers.h"

namespace hostemu {
namespace {

// One set for the whole process, not one per host; the function-local static exists before its
// first use.
LiveSet<HostContainer> &created() {
  static LiveSet<HostContainer> set;
  return set;
}

// A container appears in the journal as its id.
nlohmann::json idOf(const HostContainer *c) {
  // Null gives JSON null, so an entry is still journaled before require faults on it.
  return c ? nlohmann::json(c->id) : nlohmann::json();
}

// A null container goes to moduleFault instead of being read.
const HostContainer &require(const HostContainer *c, const char *service) {
  if (c == nullptr)
    moduleFault(service, "null container");
  return *c;
}

// A missing key and a value of another type both give fallback, with no conversion: after
// setInt32(c, 5, 3), getFloat(c, 5, 1.0) returns 1.0, since the variant under key 5 holds an
// int32_t.
template <typename T>
T get(const HostContainer *c, int32_t key, T fallback, const char *service) {
  const HostContainer &container = require(c, service);
  auto found = container.values.find(key);
  if (found == container.values.end())
    return fallback;
  const T *value = std::get_if<T>(&found->second);
  return value ? *value : fallback;
}

// Assignment replaces whatever was under the key, whatever its type, so each key keeps exactly one
// value.
template <typename T>
void set(HostContainer *c, int32_t key, T value, const char *service) {
  require(c, service);
  c->values[key] = value;
}

// The id is not checked against other containers; two containers may share one, and the journal
// then names both by it.
HostContainer *create(int32_t id) {
  journalWhenOn("Bc.create", [&] { return journalArgs(id); });
  // The set takes ownership; the module only gets the raw pointer.
  auto container = std::make_unique<HostContainer>();
  container->id = id;
  return created().add(std::move(container));
}

// Destroying null is journaled and ignored.
void destroy(HostContainer *c) {
  if (c == nullptr) {
    journalWhenOn("Bc.destroy", [&] { return journalArgs(nullptr); });
    return;
  }
  // Checked before anything reads it: a stale pointer must not be touched.
  if (!created().contains(c))
    moduleFault("Bc.destroy", "the container was not created by Bc.create or is gone");
  // Journaled only after the membership check, because reading c->id needs a live container.
  journalWhenOn("Bc.destroy", [&] { return journalArgs(c->id); });
  // Removing drops the owning pointer, freeing the container; a later destroy of the same pointer
  // fails the membership check.
  created().remove(c);
}

int32_t getId(const HostContainer *c) {
  journalWhenOn("Bc.getId", [&] { return journalArgs(idOf(c)); });
  return require(c, "Bc.getId").id;
}

void setBool(HostContainer *c, int32_t key, bool value) {
  journalWhenOn("Bc.setBool", [&] { return journalArgs(idOf(c), key, value); });
  set(c, key, value, "Bc.setBool");
}

void setFloat(HostContainer *c, int32_t key, double value) {
  // Doubles go into the journal through jsonFromNumber, as in every float entry of this table.
  journalWhenOn("Bc.setFloat", [&] { return journalArgs(idOf(c), key, jsonFromNumber(value)); });
  set(c, key, value, "Bc.setFloat");
}

void setInt32(HostContainer *c, int32_t key, int32_t value) {
  journalWhenOn("Bc.setInt32", [&] { return journalArgs(idOf(c), key, value); });
  set(c, key, value, "Bc.setInt32");
}

// The getters journal the fallback too, so an entry shows what the module would get on a missing
// key.
bool getBool(const HostContainer *c, int32_t key, bool fallback) {
  journalWhenOn("Bc.getBool", [&] { return journalArgs(idOf(c), key, fallback); });
  return get(c, key, fallback, "Bc.getBool");
}

double getFloat(const HostContainer *c, int32_t key, double fallback) {
  journalWhenOn("Bc.getFloat", [&] { return journalArgs(idOf(c), key, jsonFromNumber(fallback)); });
  return get(c, key, fallback, "Bc.getFloat");
}

int32_t getInt32(const HostContainer *c, int32_t key, int32_t fallback) {
  journalWhenOn("Bc.getInt32", [&] { return journalArgs(idOf(c), key, fallback); });
  return get(c, key, fallback, "Bc.getInt32");
}

}  // namespace

// Counts containers created and not destroyed across every host of the process.
uint64_t liveContainers() {
  return created().size();
}

template <>
const HostContainerTable *serviceTable<HostContainerTable>() {
  static const HostContainerTable table = [] {
    HostContainerTable t{};
    t.size = sizeof(HostContainerTable);
    t.create = guarded<"Bc.create", create>;
    t.destroy = guarded<"Bc.destroy", destroy>;
    t.getId = guarded<"Bc.getId", getId>;
    t.setBool = guarded<"Bc.setBool", setBool>;
    t.setFloat = guarded<"Bc.setFloat", setFloat>;
    t.setInt32 = guarded<"Bc.setInt32", setInt32>;
    t.getBool = guarded<"Bc.getBool", getBool>;
    t.getFloat = guarded<"Bc.getFloat", getFloat>;
    t.getInt32 = guarded<"Bc.getInt32", getInt32>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
