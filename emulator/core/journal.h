// The journal: every host service a module called, in order, with its
// arguments. Off by default, because a pass over a million objects makes
// millions of calls; each service checks enabled() before it builds anything.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu {

struct JournalEntry {
  std::string service;  // "Bo.setRelPos", "kernel.allocClear", ...
  nlohmann::json args;  // always an array
};

class Journal {
 public:
  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }

  void record(std::string service, nlohmann::json args);
  const std::vector<JournalEntry> &entries() const { return entries_; }
  void clear() { entries_.clear(); }

  // Hands each entry, as its JSON line, to write instead of keeping it, so
  // that a pass over a million objects need not hold its journal.
  void streamTo(std::function<bool(std::string_view)> write) { stream_ = std::move(write); }

  // One JSON object a line: {"service": ..., "args": [...]}.
  void writeJsonLines(std::ostream &out) const;

 private:
  bool enabled_ = false;
  std::vector<JournalEntry> entries_;
  std::function<bool(std::string_view)> stream_;
};

}  // namespace hostemu
