// One use of the emulated application: a host with the scene as its active
// document and the module loaded, what the user sees printed as it happens,
// and the result files written at the end.
#pragma once

#include "cli/changes.h"
#include "cli/timings.h"
#include "core/host.h"
#include "files/gltf_rotation.h"
#include "files/gltf_scene.h"
#include "files/scene.h"
#include "loader/module_loader.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hostemu::cli {

enum ExitStatus : int {
  kDone = 0,
  kModuleFailed = 1,  // the module was refused or failed to start
  kBadInput = 2,      // bad command line, bad input file, refused action
};

// Why a command stops: its exit status and one line for stderr.
struct Failure {
  int status = kBadInput;
  std::string message;
};

struct SessionOptions {
  std::filesystem::path module;
  std::filesystem::path scene;  // empty: an empty document
  std::filesystem::path prefs;  // empty: the store lives in memory only
  int32_t hostVersion = 2025200;
  bool journal = false;
  // Takes each journal line as it is made (--journal); none: the journal
  // keeps its entries.
  std::function<bool(std::string_view)> journalStream;
  bool timings = false;                     // print the time of each phase on stderr
  EulerOrder eulerOrder = EulerOrder::xyz;  // how a glTF rotation is shown
  // Where console lines, message boxes and opened documents are shown:
  // standard error when standard output carries a file's content.
  std::FILE *shown = stdout;
};

struct OutputFiles {
  std::filesystem::path scene;
  std::filesystem::path console;
  std::filesystem::path journal;
};

// Whether a file can be written where option asks for it: checked before
// anything runs, so that a long run does not end with nothing to show.
std::optional<Failure> checkOutputFile(const std::filesystem::path &file, std::string_view option);

class OutputSet;

class Session {
 public:
  explicit Session(SessionOptions options);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Reads the scene and the preference file, makes the host with the scene as
  // its active document, loads and starts the module.
  std::optional<Failure> open();
  // Ends and unloads the module, then loads and starts it again.
  std::optional<Failure> restart();
  // Ends the module; the document stays, holding what the scene file can
  // take (a glTF file keeps a transform it cannot change).
  void end();
  // Reads another scene and makes it the active document in place of the
  // one open; on failure the open document stays as it was.
  std::optional<Failure> openScene(const std::filesystem::path &file);
  // The scene file of the active document; empty for an empty document.
  const std::filesystem::path &sceneFile() const { return options_.scene; }

  Host &host() { return *host_; }
  Document &document();
  // The scene as read; writeResults puts the document's values into it.
  const Scene &scene() const { return scene_; }
  // The glTF file the scene was read from; null for a JSON scene.
  const GltfScene *gltf() const { return gltf_.get(); }
  GltfScene *gltf() { return gltf_.get(); }

  // Prints the message boxes and opened documents that came since the last
  // call. Console lines are printed as they are written.
  void showUserOutput();

  // Puts the document's values into the scene and writes the files asked
  // for, all or none.
  std::optional<Failure> writeResults(OutputSet &outputs);
  std::optional<Failure> writeResults(const OutputFiles &files);

  Timings &timings() { return timings_; }
  // Where what the user sees is printed (SessionOptions::shown).
  std::FILE *shown() const { return options_.shown; }

 private:
  std::optional<Failure> loadScene(const std::filesystem::path &file, Scene &scene, std::unique_ptr<GltfScene> &gltf);
  std::optional<Failure> checkModuleFile() const;
  std::optional<Failure> start();

  SessionOptions options_;
  Timings timings_;
  Scene scene_;
  std::unique_ptr<GltfScene> gltf_;  // the points source of the document: goes after it
  std::unique_ptr<Host> host_;
  std::unique_ptr<ModuleLoader> loader_;
  size_t shownMessageBoxes_ = 0;
  size_t shownOpenedFiles_ = 0;
};

// What the run changed (compareScene), with what the scene file adds: the
// points a glTF file held, why its points were not accessible, the
// transforms it kept.
Changes compareSessionScene(Session &session, PointComparisons *later = nullptr);

// A store the module asked for that the preference file did not take: the
// module does not report it, so the run ends with this failure once all else
// is written.
std::optional<Failure> unsavedSettings(Session &session);
// The same as a warning on stderr, for a host that goes on (hostemu serve).
void warnIfSettingsUnsaved(Session &session);

// A host service that failed for want of memory (or by an exception) while
// the module called it: the result of the run is in doubt.
std::optional<Failure> failedService(Session &session);

// Prints a failure's line on stderr and gives its status.
int report(const Failure &failure);

}  // namespace hostemu::cli
