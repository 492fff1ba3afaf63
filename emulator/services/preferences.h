// The host's preference store: one saved container per plug-in id (the world
// plug-in data), kept in the JSON file of HostOptions::preferencesFile.
//
// The file is read when the store is made: a missing file is an empty store.
// A file that cannot be read or is damaged is neither used nor overwritten:
// problem() says what is wrong, and every store is refused until the user
// mends or removes it. Each store replaces the file atomically (through a
// symbolic link, which stays), under a lock, merged into the file as it is
// then: another run may have saved its own containers meanwhile, and those
// are kept. A file that was damaged meanwhile is left alone and the store
// refused.
#pragma once

#include "abi/container_handle.h"
#include "files/preferences_file.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace hostemu {

class Host;

enum class PreferencesState {
  ready,       // the file was read, or there is none yet
  unreadable,  // the file exists but cannot be read
  damaged,     // the file is not a preference file
};

class Preferences {
 public:
  explicit Preferences(Host &host);
  // A store kept in file (empty: in memory only).
  explicit Preferences(std::filesystem::path file);

  PreferencesState state() const { return state_; }
  // Why the file at start is not used: one line naming it and the place in
  // it. Empty when state() is ready.
  const std::string &problem() const { return problem_; }
  const std::filesystem::path &file() const { return file_; }

  // The saved container of pluginId, null when none. Valid as long as the
  // store: a store assigns containers in place.
  const HostContainer *find(int32_t pluginId) const;

  // Stores a copy of data as pluginId's container (merge: into what is saved
  // already) and replaces the file. On failure the store and the file are as
  // they were, and error() says why, naming the file.
  bool store(int32_t pluginId, const HostContainer &data, bool merge);
  // Why the last store failed; empty when it did not.
  const std::string &error() const { return error_; }
  // Stores that failed since the store was made, and why the latest did.
  size_t failedStores() const { return failedStores_; }
  size_t stores() const { return stores_; }
  const std::string &lastFailure() const { return lastFailure_; }

  const PluginContainers &containers() const { return containers_; }

 private:
  void read();
  // The file as it is now: false with error_ set when it cannot be read or
  // is damaged; an empty set when there is none.
  bool readCurrent(PluginContainers &current);
  bool fail(std::string why);

  std::filesystem::path file_;
  PreferencesState state_ = PreferencesState::ready;
  std::string problem_;
  std::string error_;
  std::string lastFailure_;
  size_t failedStores_ = 0;
  size_t stores_ = 0;
  PluginContainers containers_;
};

}  // namespace hostemu
