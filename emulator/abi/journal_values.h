// Journal entries of the services: journalWhenOn takes a function that makes
// the argument list, so that no argument (an object's path, a string's
// text) is made at all with the journal off: a pass over a million objects
// stays cheap. journalArgs and the json* helpers build the list.
#pragma once

#include "core/host.h"
#include "core/journal.h"
#include "host_types.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace hostemu {

// The arguments as a JSON array. A braced list would turn a two-element list
// that starts with a text into a JSON object; this never does.
template <typename... Args>
nlohmann::json journalArgs(Args &&...args) {
  nlohmann::json list = nlohmann::json::array();
  (list.push_back(nlohmann::json(std::forward<Args>(args))), ...);
  return list;
}

nlohmann::json jsonVector(const HostVector &value);
// A vector the module passed by pointer; null stays null.
nlohmann::json jsonVector(const HostVector *value);
nlohmann::json jsonText(const HostString *text);
nlohmann::json jsonText(const char *text);
// An object array by its serial: "array#N".
nlohmann::json jsonArray(const HostObjectArray *array);

// Out of line, so that a service whose journal is off does no more than
// test a flag.
template <class MakeArgs>
[[gnu::noinline, gnu::cold]] void journalRecord(Journal &journal, const char *service, MakeArgs &makeArgs) {
  journal.record(service, makeArgs());
}

template <class MakeArgs>
inline void journalWhenOn(const char *service, MakeArgs &&makeArgs) {
  Journal &journal = Host::current().journal();
  if (journal.enabled()) [[unlikely]]
    journalRecord(journal, service, makeArgs);
}

}  // namespace hostemu
