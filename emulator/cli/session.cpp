/*
 * Runs one emulated session. open checks the module path, reads the scene, builds the host from
 * the preference file, routes its journal and console, installs a document made from the scene,
 * and starts the module through a ModuleLoader. Commands then act on the session, calling
 * showUserOutput after each step, then end, compareSessionScene and writeResults. host() and
 * document() need an open that got as far as making the host. The free functions turn host state,
 * such as service failures and unsaved preferences, into Failure values with an exit status, and
 * report prints them.
 */
#include "cli/session.h"

#include "cli/output_set.h"
#include "core/host_console.h"
#include "core/journal.h"
#include "files/output_target.h"
#include "files/scene_document.h"
#include "files/scene_file.h"
#include "files/scene_formats.h"
#include "files/terminal_text.h"
#include "loader/module_format.h"
#include "services/document.h"
#include "services/preferences.h"

#include <cstdio>
#include <sstream>
#include <system_error>

namespace hostemu::cli {

// An empty path means the option was not given, so there is nothing to check. Otherwise
// checkOutput must yield a target, and its problem text becomes the failure.
std::optional<Failure> checkOutputFile(const std::filesystem::path &file, std::string_view option) {
  if (file.empty())
    return std::nullopt;
  OutputCheck check = checkOutput(option, file, OutputUse::anything);
  if (!check.target)
    return Failure{kBadInput, check.problem};
  return std::nullopt;
}

// timings_ reads options_.timings after the move; this works because options_ is declared before
// timings_ and members are initialised in declaration order.
Session::Session(SessionOptions options) : options_(std::move(options)), timings_(options_.timings) {}

Session::~Session() {
  // The module goes before the host whose tables it holds.
  loader_.reset();
  // The other members are then destroyed in reverse declaration order: gltf_ is declared before
  // host_, so it goes after the document the host held.
  host_.reset();
}

// Assumes open has made the host and given it an active document; neither pointer is checked here.
Document &Session::document() {
  return *host_->activeDocument();
}

std::optional<Failure> Session::open() {
  if (auto failure = checkModuleFile())
    return failure;
  if (!options_.scene.empty()) {
    if (auto failure = loadScene(options_.scene, scene_, gltf_))
      return failure;
    timings_.mark("read");
  }

  HostOptions hostOptions;
  hostOptions.version = options_.hostVersion;
  hostOptions.preferencesFile = options_.prefs;
  host_ = std::make_unique<Host>(hostOptions);
  if (host_->preferences().state() != PreferencesState::ready) {
    return Failure{kBadInput, host_->preferences().problem()};
  }
  host_->journal().setEnabled(options_.journal);
  if (options_.journalStream)
    host_->journal().streamTo(options_.journalStream);
  // The shown stream is captured by value when open runs, so each console line is printed at once
  // to that stream.
  host_->console().setSink([shown = options_.shown](const ConsoleLine &line) { printLine(shown, line.text); });
  std::unique_ptr<Document> document = makeDocument(scene_);
  if (gltf_)
    gltf_->fillPoints(*document);
  if (!options_.scene.empty())
    document->name = options_.scene.filename().string();
  host_->setActiveDocument(std::move(document));
  timings_.mark("document");

  loader_ = std::make_unique<ModuleLoader>(*host_);
  std::optional<Failure> failure = start();
  timings_.mark("start");
  return failure;
}

std::optional<Failure> Session::loadScene(const std::filesystem::path &file, Scene &scene,
                                          std::unique_ptr<GltfScene> &gltf) {
  SceneInput input = readScene(file, options_.eulerOrder);
  SceneRead &read = input.read;
  if (read.error)
    return Failure{kBadInput, read.error->message};
  // Unknown fields give a note on stderr, not a failure. With 3 unknown, the line says "3 fields"
  // and names the first; with 1, it says "1 field".
  if (read.unknownFields > 0) {
    printLine(stderr, "hostemu: note: " + file.string() + ": " + std::to_string(read.unknownFields) +
                          (read.unknownFields == 1 ? " field" : " fields") +
                          " this program does not know (first: " + read.firstUnknownField + ") kept as read");
  }
  scene = std::move(read.scene);
  gltf = std::move(input.gltf);
  return std::nullopt;
}

// The new scene is read into locals, so a read failure returns before scene_, gltf_, the active
// document or the scene path change.
std::optional<Failure> Session::openScene(const std::filesystem::path &file) {
  Scene scene;
  std::unique_ptr<GltfScene> gltf;
  if (auto failure = loadScene(file, scene, gltf))
    return failure;
  std::unique_ptr<Document> document = makeDocument(scene);
  if (gltf)
    gltf->fillPoints(*document);
  document->name = file.filename().string();
  // The new document becomes active before gltf_ is replaced, so the old glTF source is released
  // only after the document it filled has been replaced.
  host_->setActiveDocument(std::move(document));
  scene_ = std::move(scene);
  gltf_ = std::move(gltf);
  options_.scene = file;
  return std::nullopt;
}

std::optional<Failure> Session::checkModuleFile() const {
  // A path that names no file is a bad command line, found before a large
  // scene is read; a file the host refuses or a module that fails to start
  // is the module's doing.
  const std::string named = "--module " + options_.module.string();
  std::error_code error;
  // The error_code overloads do not throw. A filesystem error makes these tests false, so such a
  // path is reported as no module file.
  if (std::filesystem::is_directory(options_.module, error)) {
    std::filesystem::path inside = options_.module / "kwantel.so";
    // The suggested file is the first of these names that exists in the folder, or the first name
    // when none does. Either way, a folder is refused.
    for (const char *name : {"kwantel.so", "KwantelR2025.so", "kwantel.xdl64"}) {
      if (std::filesystem::is_regular_file(options_.module / name, error)) {
        inside = options_.module / name;
        break;
      }
    }
    return Failure{kBadInput, named + ": is a folder; give the module file in it, such as " + inside.string()};
  }
  if (!std::filesystem::is_regular_file(options_.module, error)) {
    return Failure{kBadInput, named +
                                  ": no such module file; give the path of a built module (make build puts one in "
                                  "dist/linux/kwantel/)"};
  }
  if (std::string foreign = foreignModuleProblem(options_.module); !foreign.empty())
    return Failure{kBadInput, named + ": " + foreign};
  return std::nullopt;
}

std::optional<Failure> Session::start() {
  // Checked here as well, because restart reaches start without going through open.
  if (auto failure = checkModuleFile())
    return failure;
  LoadResult loaded = loader_->load(options_.module);
  // Output raised while loading is printed before the outcome is returned, so a failed start still
  // shows its message boxes.
  showUserOutput();
  if (loaded.ok())
    return std::nullopt;
  return Failure{kModuleFailed, loaded.message};
}

std::optional<Failure> Session::restart() {
  loader_->end();
  showUserOutput();
  return start();
}

void Session::end() {
  // Each step checks what exists, so end can follow an open that failed before the loader or host
  // was made.
  if (loader_)
    loader_->end();
  if (gltf_ && host_ && host_->activeDocument() != nullptr)
    gltf_->settle(document());
  if (host_)
    showUserOutput();
  std::fflush(options_.shown);
}

void Session::showUserOutput() {
  // The counters hold how many entries of each list were printed. With 3 boxes recorded and 2
  // shown, only the third is printed and the counter becomes 3.
  for (; shownMessageBoxes_ < host_->messageBoxes.size(); ++shownMessageBoxes_) {
    const MessageBoxRecord &box = host_->messageBoxes[shownMessageBoxes_];
    printLine(options_.shown, "message box (" + std::to_string(box.style) + "): " + box.text);
  }
  for (; shownOpenedFiles_ < host_->openedFiles.size(); ++shownOpenedFiles_) {
    printLine(options_.shown, "open: " + host_->openedFiles[shownOpenedFiles_]);
  }
}

std::optional<Failure> Session::writeResults(OutputSet &outputs) {
  if (host_ == nullptr)
    return std::nullopt;
  // The document's values are taken into scene_ only when a scene output is planned. If they
  // cannot be taken, every planned output is discarded.
  if (outputs.has(OutputRole::scene) && !takeDocumentValues(document(), scene_)) {
    outputs.discard();
    return Failure{kBadInput, "the document no longer has the scene's objects; nothing written"};
  }
  // A glTF file is written back from the file it was read from, with its
  // buffers beside it.
  if (const OutputTarget *scene = outputs.target(OutputRole::scene); scene && isGltfFormat(sceneFormatOf(scene->named)))
    outputs.writeItself(OutputRole::scene,
                        [this, file = scene->named] { return writeScene(file, scene_, gltf_.get()); });
  // The scene, which may be gigabytes, is formatted as it is written.
  std::optional<Failure> failure = outputs.finish([this](OutputRole role, const ContentWriter &write) {
    // The console and journal are collected whole into a string before one write, while
    // formatScene passes the scene to write piece by piece.
    switch (role) {
      case OutputRole::scene:
        formatScene(scene_, write);
        break;
      case OutputRole::console: {
        std::ostringstream lines;
        host_->console().writeJsonLines(lines);
        write(lines.str());
        break;
      }
      case OutputRole::journal: {
        std::ostringstream lines;
        host_->journal().writeJsonLines(lines);
        write(lines.str());
        break;
      }
    }
  });
  timings_.mark("write");
  return failure;
}

std::optional<Failure> Session::writeResults(const OutputFiles &files) {
  OutputSet outputs;
  // Each non-empty path becomes an output under its option name; a refused path returns before
  // anything is written.
  const std::pair<OutputRole, std::pair<const char *, const std::filesystem::path *>> named[] = {
      {OutputRole::scene, {"--out", &files.scene}},
      {OutputRole::console, {"--console", &files.console}},
      {OutputRole::journal, {"--journal", &files.journal}}};
  for (const auto &[role, option] : named) {
    if (option.second->empty())
      continue;
    if (auto failure = outputs.add(role, option.first, *option.second))
      return failure;
  }
  return writeResults(outputs);
}

Changes compareSessionScene(Session &session, PointComparisons *later) {
  // A JSON scene is compared as it is. A glTF scene also supplies, by object index k, its point
  // count and its original points from "from" for "count" points, plus the file's own notes.
  const GltfScene *gltf = session.gltf();
  if (gltf == nullptr)
    return compareScene(session.scene(), session.document());
  const PointsBefore points{
      [gltf](size_t k) { return gltf->pointCount(k); },
      [gltf](size_t k, size_t from, size_t count, HostVector *out) { gltf->originalPoints(k, from, count, out); }};
  Changes changes = compareScene(session.scene(), session.document(), &points, later);
  changes.notes = gltf->notes(session.document());
  return changes;
}

std::optional<Failure> unsavedSettings(Session &session) {
  const Preferences &preferences = session.host().preferences();
  if (preferences.failedStores() == 0)
    return std::nullopt;
  std::string message = "settings not saved: " + preferences.lastFailure();
  // Counts are added only when there was more than one store: 2 failures out of 5 add " (2 of 5
  // saves failed)".
  if (preferences.stores() > 1) {
    message += " (" + std::to_string(preferences.failedStores()) + " of " + std::to_string(preferences.stores()) +
               " saves failed)";
  }
  return Failure{kBadInput, message};
}

void warnIfSettingsUnsaved(Session &session) {
  if (auto failure = unsavedSettings(session))
    printLine(stderr, "hostemu: warning: " + failure->message);
}

std::optional<Failure> failedService(Session &session) {
  const ServiceFailure &failure = session.host().serviceFailure();
  if (!failure)
    return std::nullopt;
  if (failure.outOfMemory) {
    return Failure{kModuleFailed, std::string("not enough memory while the module ran (") + failure.service + ": " +
                                      failure.what + "); nothing written"};
  }
  return Failure{kModuleFailed, std::string("a host service failed while the module ran (") + failure.service + ": " +
                                    failure.what + "); nothing written"};
}

int report(const Failure &failure) {
  // stdout is flushed first, so its earlier lines come before this one when both streams reach the
  // same terminal.
  std::fflush(stdout);
  printLine(stderr, "hostemu: " + failure.message);
  return failure.status;
}

}  // namespace hostemu::cli
