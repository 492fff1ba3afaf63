/*
 * ServeHost keeps one cli::Session for the life of the server, turns each page request into a
 * session action and sends what that action changed to every page as a single "update" event on
 * the EventHub. open() sets the baselines that publishChanges compares against: counts of console
 * lines, message boxes and opened files, and the compact JSON text of the dialog, commands and
 * history. Each update therefore carries only what is new or different. stateJson and sceneJson
 * give a starting point tagged with the sequence number, so a page can tell which later updates it
 * already has. Uploaded scenes and downloads live in numbered subfolders of the scratch folder.
 */
#include "web/serve_host.h"

#include "cli/perform_action.h"
#include "core/host.h"
#include "core/host_console.h"
#include "files/scene_formats.h"
#include "services/dialogs.h"
#include "services/document.h"
#include "services/preferences.h"
#include "web/dialog_view.h"
#include "web/page_files.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

namespace hostemu::web {
namespace {

// The console lines a page that starts is sent: the last ones.
constexpr size_t kConsoleLinesOnStart = 1000;

// Steady clock, so only differences between two readings mean anything; used to time one request.
double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

nlohmann::json consoleLineJson(const ConsoleLine &line) {
  return {{"text", line.text}, {"file", line.file}, {"line", line.line}};
}

// ok is false; an ActionAnswer built with {} is ok with no message.
ActionAnswer refused(std::string message) {
  return ActionAnswer{false, std::move(message)};
}

// A number typed into a field and outside its limits is refused, as
// `hostemu round` refuses it, rather than kept within them unasked.
std::optional<std::string> outsideFieldLimits(Host &host, int32_t id, const std::string &typed) {
  // No open window, a gadget that is not a number field, or text that is not a whole finite number
  // all give nullopt, and the action then goes ahead unchanged.
  const HostDialog *window = host.dialogs().openWindow();
  if (window == nullptr)
    return std::nullopt;
  std::vector<Gadget *> path = findGadget(window->gadgets, id);
  if (path.empty() || path.back()->kind != GadgetKind::numberField)
    return std::nullopt;
  double value = 0.0;
  // The whole text must parse: "0.5x" stops early, so end differs and nothing is said here.
  auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), value);
  if (typed.empty() || error != std::errc() || end != typed.data() + typed.size() || !std::isfinite(value))
    return std::nullopt;  // the dialog's own refusal says what is wrong
  // An empty answer means the value is within the gadget's limits.
  std::string limits = outsideLimits(*path.back(), value);
  if (limits.empty())
    return std::nullopt;
  // For example: "number field 1101: 7 is out of range; " followed by the limits text.
  return "number field " + std::to_string(id) + ": " + typed + " is out of range; " + limits;
}

// The text of the button or menu item id of the open window; empty when
// there is none.
std::string pressedText(Host &host, int32_t id) {
  const HostDialog *window = host.dialogs().openWindow();
  if (window == nullptr)
    return {};
  // A gadget with this id is looked for first; a menu item is checked only when no gadget matches.
  std::vector<Gadget *> path = findGadget(window->gadgets, id);
  if (!path.empty())
    return path.back()->text;
  const MenuEntry *item = findMenuItem(window->menu, id);
  return item != nullptr ? item->text : std::string();
}

void replaceAll(std::string &text, const std::string &from, const std::string &to) {
  // An empty pattern would be found at every position, and with an empty replacement the loop
  // would never advance.
  if (from.empty())
    return;
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again. Example: "/up/1/a.bin: bad" with from "/up/1/" and to "" gives "a.bin: bad".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string jsonText(const nlohmann::json &value) {
  // Compact output; invalid UTF-8 becomes U+FFFD instead of making dump throw. The same text is
  // also what snapshots are compared by.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ServeHost::ServeHost(cli::SessionOptions options, EventHub &events, std::filesystem::path scratch)
    : options_(options), session_(std::move(options)), events_(events), scratch_(std::move(scratch)) {}

std::optional<cli::Failure> ServeHost::open() {
  // On failure started_ stays false, so end() then skips the unsaved-settings warning.
  if (auto failure = session_.open())
    return failure;
  started_ = true;
  mirror_.reset(session_.scene(), session_.document(), session_.gltf());
  Host &host = session_.host();
  // What the module wrote while starting is counted as shown; stateJson gives it to a page, and
  // the first update carries only later output.
  consoleShown_ = host.console().lines().size();
  messageBoxesShown_ = host.messageBoxes.size();
  openedShown_ = host.openedFiles.size();
  dialogShown_ = jsonText(dialogJson(host));
  commandsShown_ = jsonText(commandsJson(host));
  historyShown_ = jsonText(historyJson());
  return std::nullopt;
}

void ServeHost::end() {
  // The session is ended even when open() failed; the warning needs a module that actually
  // started.
  session_.end();
  if (started_)
    cli::warnIfSettingsUnsaved(session_);
}

std::string ServeHost::sceneName() const {
  const std::filesystem::path &file = session_.sceneFile();
  return file.empty() ? std::string("untitled.json") : file.filename().string();
}

nlohmann::json ServeHost::historyJson() {
  Document &document = session_.document();
  return {{"canUndo", document.canUndo()}, {"canRedo", document.canRedo()}, {"undoSteps", document.undoStepCount()}};
}

std::string ServeHost::stateJson() {
  Host &host = session_.host();
  const std::vector<ConsoleLine> &lines = host.console().lines();
  nlohmann::json console = nlohmann::json::array();
  // Only the last kConsoleLinesOnStart lines go out: with 1500 lines, i starts at 500.
  for (size_t i = lines.size() > kConsoleLinesOnStart ? lines.size() - kConsoleLinesOnStart : 0; i < lines.size(); ++i)
    console.push_back(consoleLineJson(lines[i]));
  nlohmann::json state = {
      {"sequence", sequence_},
      {"scene", {{"revision", sceneRevision_}, {"name", sceneName()}}},
      {"module", options_.module.string()},
      {"prefs", options_.prefs.empty() ? nlohmann::json() : nlohmann::json(options_.prefs.string())},
      {"dialog", dialogJson(host)},
      {"commands", commandsJson(host)},
      {"console", std::move(console)},
      {"history", historyJson()},
  };
  std::string text = jsonText(state);
  // Drops the object's closing brace so the report, already JSON text, can be spliced in without
  // being parsed again; "null" when there is none.
  text.pop_back();
  text += ",\"report\":" + (lastReport_.empty() ? std::string("null") : lastReport_) + "}";
  return text;
}

std::string ServeHost::sceneJson() {
  // The mirror's text must be a JSON object, since its closing brace is removed and the fields are
  // appended.
  std::string text = mirror_.sceneJson(session_.document(), sceneRevision_, sceneName());
  text.pop_back();
  text += ",\"sequence\":";
  text += std::to_string(sequence_);
  // How the page turns the three angles into a rotation: a glTF scene's as
  // --euler-order read them, the host's own (as xyz) for any other.
  text += ",\"eulerOrder\":\"";
  text += session_.gltf() != nullptr ? eulerOrderName(options_.eulerOrder) : "xyz";
  text += "\"}";
  return text;
}

OpenedFile ServeHost::judgeOpened(const std::string &path) const {
  // The path stays as the module gave it unless every check passes; only then is it replaced by
  // the canonical form.
  OpenedFile opened{path, {}};
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(options_.module.parent_path(), error);
  const std::filesystem::path file = std::filesystem::weakly_canonical(path, error);
  // Only files directly in the module's own folder pass. Subfolders are refused, and links are
  // resolved before the comparison.
  if (error || file.parent_path() != folder) {
    opened.problem = "the page shows only files in the module's folder " + folder.string();
  } else if (!std::filesystem::is_regular_file(file, error)) {
    opened.problem = "there is no such file";
  } else if (contentTypeOf(file) == "application/octet-stream") {
    opened.problem = "the page does not show files of this kind";
  } else {
    opened.path = file;
  }
  return opened;
}

void ServeHost::publishChanges(const std::string &what, double startedMs) {
  Host &host = session_.host();
  session_.showUserOutput();
  nlohmann::json update = nlohmann::json::object();

  const std::vector<ConsoleLine> &lines = host.console().lines();
  // min guards against a console that now has fewer lines than were counted; written is then
  // empty. The same lines go to the mirror below.
  std::vector<ConsoleLine> written(lines.begin() + static_cast<std::ptrdiff_t>(std::min(consoleShown_, lines.size())),
                                   lines.end());
  consoleShown_ = lines.size();
  if (!written.empty()) {
    nlohmann::json console = nlohmann::json::array();
    for (const ConsoleLine &line : written)
      console.push_back(consoleLineJson(line));
    update["console"] = std::move(console);
  }
  if (messageBoxesShown_ < host.messageBoxes.size()) {
    nlohmann::json boxes = nlohmann::json::array();
    // The index advances with each box sent, so every box goes out once.
    for (; messageBoxesShown_ < host.messageBoxes.size(); ++messageBoxesShown_) {
      const MessageBoxRecord &box = host.messageBoxes[messageBoxesShown_];
      boxes.push_back({{"style", box.style}, {"text", box.text}});
    }
    update["messageBoxes"] = std::move(boxes);
  }
  if (openedShown_ < host.openedFiles.size()) {
    nlohmann::json files = nlohmann::json::array();
    for (; openedShown_ < host.openedFiles.size(); ++openedShown_) {
      // opened_ only grows; "index" is the file's position in opened_, which is what openedFiles()
      // exposes.
      opened_.push_back(judgeOpened(host.openedFiles[openedShown_]));
      const OpenedFile &file = opened_.back();
      nlohmann::json entry = {{"index", opened_.size() - 1},
                              {"path", host.openedFiles[openedShown_]},
                              {"name", file.path.filename().string()}};
      if (!file.problem.empty())
        entry["problem"] = file.problem;
      files.push_back(std::move(entry));
    }
    update["opened"] = std::move(files);
  }
  nlohmann::json dialog = dialogJson(host);
  // The dialog, commands and history go out only when their compact text differs from what was
  // last sent.
  if (std::string text = jsonText(dialog); text != dialogShown_) {
    dialogShown_ = std::move(text);
    update["dialog"] = std::move(dialog);
  }
  nlohmann::json commands = commandsJson(host);
  if (std::string text = jsonText(commands); text != commandsShown_) {
    commandsShown_ = std::move(text);
    update["commands"] = std::move(commands);
  }
  nlohmann::json history = historyJson();
  if (std::string text = jsonText(history); text != historyShown_) {
    historyShown_ = std::move(text);
    update["history"] = std::move(history);
  }
  if (sceneOpened_) {
    // Set by openScene, so the new revision and name are sent exactly once.
    sceneOpened_ = false;
    update["scene"] = {{"revision", sceneRevision_}, {"name", sceneName()}};
  }

  // The mirror is asked each time, even when nothing else changed, because the document's values
  // may have changed on their own.
  MirrorUpdate document = mirror_.update(session_.document(), written, what);
  // Nothing changed: no event is sent and sequence_ keeps its value, so it counts only published
  // updates.
  if (update.empty() && document.diff.empty())
    return;
  // An empty report leaves the previous one in place, so stateJson shows the latest change;
  // openScene clears it.
  if (!document.report.empty())
    lastReport_ = document.report;
  // Pre-increment, so the first update carries 1, while stateJson before any update says 0.
  update["sequence"] = ++sequence_;
  update["action"] = what;
  update["serverMs"] = nowMs() - startedMs;
  std::string text = jsonText(update);
  if (!document.diff.empty()) {
    // Same splice as stateJson: the diff and report are already JSON text.
    text.pop_back();
    text += ",\"document\":" + document.diff;
    if (!document.report.empty())
      text += ",\"report\":" + document.report;
    text += '}';
  }
  events_.publish("update", text);
}

ActionAnswer ServeHost::perform(const nlohmann::json &request) {
  const double started = nowMs();
  // A body that is not an object, or has no string "kind", is refused before anything runs.
  if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string())
    return refused("the request names no action");
  const std::string kind = request["kind"].get<std::string>();
  int32_t id = 0;
  if (request.contains("id")) {
    if (!request["id"].is_number_integer())
      return refused("the id is not a whole number");
    const int64_t wide = request["id"].get<int64_t>();
    // The id must fit an int32: 3000000000 is refused rather than wrapped.
    if (wide < INT32_MIN || wide > INT32_MAX)
      return refused("the id " + std::to_string(wide) + " is out of range");
    id = static_cast<int32_t>(wide);
  }
  cli::Action action;
  std::string label;  // what the person clicked, as the dialog shows it
  // "page" also forms the prefix removed from failure messages below.
  action.where = "page";
  action.id = id;
  if (kind == "set") {
    if (!request.contains("value") || !request["value"].is_string())
      return refused("set needs the value as typed");
    action.kind = cli::ActionKind::set;
    action.value = request["value"].get<std::string>();
    action.text = "set " + std::to_string(id) + " " + action.value;
    // A refusal here returns before performAction, so nothing runs and no update is sent.
    if (auto problem = outsideFieldLimits(session_.host(), id, action.value))
      return refused(*problem);
  } else if (kind == "press") {
    action.kind = cli::ActionKind::press;
    action.text = "press " + std::to_string(id);
    // Read before the action runs, so it names the gadget of the window as it was when pressed.
    label = pressedText(session_.host(), id);
  } else if (kind == "invoke") {
    action.kind = cli::ActionKind::invoke;
    // Without an id the text is just "invoke".
    action.text = id == 0 ? std::string("invoke") : "invoke " + std::to_string(id);
  } else if (kind == "close") {
    action.kind = cli::ActionKind::close;
    action.text = "close";
  } else if (kind == "undo") {
    action.kind = cli::ActionKind::undo;
    action.text = "undo";
  } else if (kind == "redo") {
    action.kind = cli::ActionKind::redo;
    action.text = "redo";
  } else if (kind == "select") {
    action.kind = cli::ActionKind::select;
    action.text = "select";
    if (!request.contains("objects") || !request["objects"].is_array())
      return refused("select needs the objects");
    // Indices count objects in the order they were added; a negative, fractional or too large
    // index refuses the whole request, and an empty list selects nothing.
    const std::vector<HostObject *> &objects = session_.document().objectsInOrderAdded();
    for (const nlohmann::json &index : request["objects"]) {
      if (!index.is_number_unsigned() || index.get<uint64_t>() >= objects.size())
        return refused("select names an object the document does not have");
      action.paths.push_back(Document::pathOf(objects[index.get<size_t>()]));
    }
  } else {
    return refused("unknown action \"" + kind + "\"");
  }

  // Changes are published even when the action failed, so whatever it did before failing still
  // reaches the pages.
  std::optional<cli::Failure> failure = cli::performAction(session_, action);
  // Example: "press 12 (OK)" when button 12 reads OK.
  publishChanges(label.empty() ? action.text : action.text + " (" + label + ")", started);
  if (!failure)
    return {};
  // The person sees only why: the page shows where and what.
  std::string message = failure->message;
  // For example, the prefix page: "set 1101 7" refused: is cut off, leaving only the reason.
  const std::string prefix = action.where + ": \"" + action.text + "\" refused: ";
  if (message.compare(0, prefix.size(), prefix) == 0)
    message.erase(0, prefix.size());
  return refused(message);
}

ActionAnswer ServeHost::openScene(const std::vector<UploadedFile> &files) {
  const double started = nowMs();
  // Each upload gets its own numbered folder, so a failed one never touches the scene that is
  // open.
  const std::filesystem::path folder = scratch_ / "uploads" / std::to_string(++uploads_);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  UploadLayout layout = layOutUpload(files, folder);
  if (layout.problem.empty()) {
    if (auto failure = session_.openScene(layout.scene)) {
      // The person knows the files by their names, not where they were kept.
      layout.problem = failure->message;
      // Strips the private folder from paths in the message, leaving the file names the person
      // picked.
      replaceAll(layout.problem, layout.scene.parent_path().string() + "/", "");
    }
  }
  if (!layout.problem.empty()) {
    // On any problem the new folder goes and the previous scene stays open.
    std::filesystem::remove_all(folder, error);
    return refused(layout.problem);
  }
  if (!uploadOpen_.empty())
    std::filesystem::remove_all(uploadOpen_, error);
  uploadOpen_ = folder;
  // The mirror restarts from the new document, and its old report no longer applies.
  mirror_.reset(session_.scene(), session_.document(), session_.gltf());
  lastReport_.clear();
  ++sceneRevision_;
  sceneOpened_ = true;
  std::printf("hostemu: serve: opened %s from the page\n", layout.sceneName.c_str());
  std::fflush(stdout);
  std::string notes;
  for (const std::string &note : layout.notes) {
    std::printf("hostemu: serve: %s\n", note.c_str());
    // Notes go to stdout one per line and back to the page joined with "; ".
    notes += notes.empty() ? note : "; " + note;
  }
  std::fflush(stdout);
  publishChanges("open " + layout.sceneName, started);
  return ActionAnswer{true, notes};
}

ServeHost::Download ServeHost::download() {
  Download result;
  // The id grows even when writing fails, so every attempt has its own folder.
  result.id = ++downloads_;
  const std::string name = sceneName();
  const std::filesystem::path folder = scratch_ / "downloads" / std::to_string(result.id);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A glTF scene is written from the file it was read from, with the
  // document's values; a JSON scene from the mirror's copy of the scene.
  result.problem = writeScene(folder / name, mirror_.scene(), session_.gltf());
  if (!result.problem.empty())
    return result;
  result.files.push_back(name);
  // The scene's own name is listed first, then any other regular files written beside it. A failed
  // listing just leaves the loop empty.
  for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = entry.path().filename().string();
    if (file != name && entry.is_regular_file(error))
      result.files.push_back(file);
  }
  return result;
}

std::filesystem::path ServeHost::downloaded(size_t id, const std::string &name) const {
  // The name must be a single path part: "/", "." and ".." are refused, as is an id never handed
  // out. With two downloads, id 3 gives an empty path.
  if (id == 0 || id > downloads_ || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return {};
  const std::filesystem::path file = scratch_ / "downloads" / std::to_string(id) / name;
  std::error_code error;
  return std::filesystem::is_regular_file(file, error) ? file : std::filesystem::path();
}

}  // namespace hostemu::web
