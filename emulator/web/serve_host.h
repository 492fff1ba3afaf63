// The application the page stands for: one session (the module loaded and
// started once, the active document) for the life of the server. Every
// method runs on the host thread. After each thing the user does, what
// changed (gadgets, console lines, message boxes, documents opened for
// viewing, the document's values and history) goes to every page as one
// "update" event.
#pragma once

#include "cli/session.h"
#include "web/event_stream.h"
#include "web/scene_mirror.h"
#include "web/upload_layout.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostemu::web {

struct ActionAnswer {
  bool ok = true;
  std::string message;  // why the action was refused, or what to know of it, for the person
};

// A file the module asked the host to open for viewing.
struct OpenedFile {
  std::filesystem::path path;
  std::string problem;  // why the page cannot show it; empty when it can
};

class ServeHost {
 public:
  // scratch: a private folder for uploaded scenes and downloads.
  ServeHost(cli::SessionOptions options, EventHub &events, std::filesystem::path scratch);

  // Reads the scene, loads and starts the module.
  std::optional<cli::Failure> open();
  // Ends the module as the application does when it quits.
  void end();

  // What a page starts from: dialog, commands, console, history, the
  // scene's revision and the sequence number of the last update.
  std::string stateJson();
  // The whole scene (SceneMirror::sceneJson) with the sequence number of the
  // last update it includes.
  std::string sceneJson();

  // One action of the page: {"kind": "set", "id": 1101, "value": "0.5"},
  // press, invoke, close, select {"objects": [indices]}, undo, redo. Done
  // as `hostemu run` does it.
  ActionAnswer perform(const nlohmann::json &request);

  // Opens a scene file the person picked, sent as its bytes with the files
  // it names (a .gltf's buffers and images), in place of the document. The
  // files are kept in a folder of their own in the scratch folder while
  // the scene is open (a download copies its images from there).
  ActionAnswer openScene(const std::vector<UploadedFile> &files);
  // Writes the scene as it is now, in its own format, into a folder of its
  // own in the scratch folder: the file, and for a .gltf the buffers it
  // keeps beside it. The files to offer (the scene's first), or why not.
  struct Download {
    size_t id = 0;
    std::vector<std::string> files;
    std::string problem;
  };
  Download download();
  // A file of download id; empty when there is none by that name.
  std::filesystem::path downloaded(size_t id, const std::string &name) const;

  const std::vector<OpenedFile> &openedFiles() const { return opened_; }

 private:
  // Sends one update with whatever changed since the last; what names the
  // action in a change's report.
  void publishChanges(const std::string &what, double startedMs);
  nlohmann::json historyJson();
  std::string sceneName() const;
  OpenedFile judgeOpened(const std::string &path) const;

  cli::SessionOptions options_;
  cli::Session session_;
  EventHub &events_;
  std::filesystem::path scratch_;
  SceneMirror mirror_;

  uint64_t sequence_ = 0;       // updates published
  uint64_t sceneRevision_ = 1;  // scenes opened
  size_t consoleShown_ = 0;
  size_t messageBoxesShown_ = 0;
  size_t openedShown_ = 0;
  size_t uploads_ = 0;
  std::filesystem::path uploadOpen_;  // the folder of the scene open, when it came from the page
  size_t downloads_ = 0;
  std::string dialogShown_;
  std::string commandsShown_;
  std::string historyShown_;
  std::string lastReport_;  // JSON of the last change of values; empty when none
  bool sceneOpened_ = false;
  bool started_ = false;  // the session opened: host and module are there
  std::vector<OpenedFile> opened_;
};

// JSON text as the page reads it: compact, bytes that are not UTF-8 as U+FFFD.
std::string jsonText(const nlohmann::json &value);

}  // namespace hostemu::web
