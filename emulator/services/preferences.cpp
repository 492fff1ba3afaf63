/*
 * Holds one saved container per plug-in id, loaded once from the preference file at construction.
 * Changes are written back by reading the current file under a lock, merging the change in and
 * replacing the file. A file that cannot be read or parsed leaves the store refusing every store
 * with the problem recorded at start. readText serves both the first read and each store's
 * re-read, and reports a missing file apart from one that fails.
 */
#include "services/preferences.h"

#include "core/host.h"
#include "files/file_replace.h"
#include "files/whole_file.h"

#include <optional>
#include <system_error>

namespace hostemu {
namespace {

enum class TextRead { done, missing, failed };

// The whole file; reason says why it could not be read.
TextRead readText(const std::filesystem::path &file, std::string &text, std::string &reason) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  // A missing file is not a failure: the first read gives an empty store, and a store's re-read
  // gives an empty set.
  if (status.type() == std::filesystem::file_type::not_found)
    return TextRead::missing;
  if (error || !std::filesystem::is_regular_file(status)) {
    reason = "not a readable file" + (error ? " (" + error.message() + ")" : std::string()) +
             "; give the path of a preference file or of one to create";
    return TextRead::failed;
  }
  const uintmax_t size = std::filesystem::file_size(file, error);
  // When the size cannot be found, this check is skipped and the read itself reports running out
  // of memory.
  if (!error && !mayFitInMemory(size)) {
    reason = "not enough memory to read it (" + std::to_string(size) + " bytes)";
    return TextRead::failed;
  }
  switch (readWholeFile(file, text)) {
    case WholeRead::done:
      break;
    case WholeRead::outOfMemory:
      reason = "not enough memory to read it";
      return TextRead::failed;
    case WholeRead::cannotOpen:
    case WholeRead::failed:
      reason = "cannot be read";
      return TextRead::failed;
  }
  return TextRead::done;
}

}  // namespace

Preferences::Preferences(Host &host) : Preferences(host.options().preferencesFile) {}

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
  // An empty path keeps the store in memory only: nothing is read, and store never touches a file.
  if (!file_.empty())
    read();
}

void Preferences::read() {
  std::string text;
  std::string reason;
  switch (readText(file_, text, reason)) {
    case TextRead::missing:
      return;
    case TextRead::failed:
      state_ = PreferencesState::unreadable;
      problem_ = file_.string() + ": " + reason;
      return;
    case TextRead::done:
      break;
  }
  problem_ = parsePreferences(text, file_, containers_);
  if (!problem_.empty()) {
    state_ = PreferencesState::damaged;
    problem_ += "; mend or remove the file (it is left as it is)";
  }
}

bool Preferences::readCurrent(PluginContainers &current) {
  current.clear();
  std::string text;
  std::string reason;
  switch (readText(file_, text, reason)) {
    case TextRead::missing:
      return true;
    case TextRead::failed:
      return fail(file_.string() + ": " + reason);
    case TextRead::done:
      break;
  }
  if (std::string damage = parsePreferences(text, file_, current); !damage.empty()) {
    return fail(damage + "; the file was changed since this run read it, and is left as it is: mend or remove it");
  }
  return true;
}

const HostContainer *Preferences::find(int32_t pluginId) const {
  auto found = containers_.find(pluginId);
  return found == containers_.end() ? nullptr : &found->second;
}

bool Preferences::fail(std::string why) {
  error_ = std::move(why);
  lastFailure_ = error_;
  ++failedStores_;
  return false;
}

bool Preferences::store(int32_t pluginId, const HostContainer &data, bool merge) {
  error_.clear();
  ++stores_;
  // stores_ counts every call, refused ones included; an unusable file refuses with the reason
  // found at start.
  if (state_ != PreferencesState::ready)
    return fail(problem_);
  PluginContainers next = containers_;
  std::optional<FileLock> lock;
  if (!file_.empty()) {
    // Read, merge and replace under the lock, into the file as it is now:
    // another run may have saved since this one read it.
    std::error_code ignored;
    lock.emplace(followLinks(file_, ignored));
    // readCurrent replaces next with the file as it is now, so containers another run saved since
    // are kept.
    if (!readCurrent(next))
      return false;
  }
  HostContainer &container = next[pluginId];
  // With {a:1, b:2} saved and data {b:3}, merging gives {a:1, b:3}; without merge the old values
  // go first, giving {b:3}.
  if (!merge)
    container.values.clear();
  container.id = pluginId;
  for (const auto &[key, value] : data.values)
    container.values[key] = value;

  if (!file_.empty()) {
    // The file is replaced before memory is touched, so a failed write leaves both as they were.
    if (std::string failure = replaceFile(file_, formatPreferences(next)); !failure.empty())
      return fail(failure);
  }
  // Assigned in place, so that a container handed out stays valid and keeps
  // its address.
  for (auto &[id, saved] : next) {
    // Ids that are absent from next are left in containers_ untouched.
    auto existing = containers_.find(id);
    if (existing != containers_.end()) {
      existing->second = std::move(saved);
    } else {
      containers_.emplace(id, std::move(saved));
    }
  }
  return true;
}

}  // namespace hostemu
