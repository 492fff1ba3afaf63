/*
 * Records service calls either as kept entries or, once a stream is set, as JSON lines handed
 * straight to it; both ways give the same line.
 */
#include "core/journal.h"

#include <ostream>

namespace hostemu {

namespace {

std::string jsonLine(const std::string &service, const nlohmann::json &args) {
  std::string line = nlohmann::json{{"service", service}, {"args", args}}.dump();
  line += '\n';
  return line;
}

}  // namespace

void Journal::record(std::string service, nlohmann::json args) {
  if (stream_) {
    stream_(jsonLine(service, args));
    // A streamed entry is not kept, so entries() and writeJsonLines show nothing of it.
    return;
  }
  entries_.push_back(JournalEntry{std::move(service), std::move(args)});
}

void Journal::writeJsonLines(std::ostream &out) const {
  for (const JournalEntry &entry : entries_)
    out << jsonLine(entry.service, entry.args);
}

}  // namespace hostemu
