// t_C4DOS_Ge: general services of the host.
#include "abi/container_handle.h"
#include "abi/filename_handle.h"
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "abi/string_handle.h"
#include "core/host.h"
#include "host_constants.h"
#include "services/document.h"
#include "services/preferences.h"

namespace hostemu {
namespace {

// The host's active document is handed to the module as an opaque HostDocument pointer.
HostDocument *getActiveDocument() {
  journalWhenOn("Ge.getActiveDocument", [] { return journalArgs(); });
  return reinterpret_cast<HostDocument *>(Host::current().activeDocument());
}

// Only the startup directory is known. Any other kind, a null out or an unset directory in the
// options returns false and leaves out untouched.
bool getHostDirectory(int32_t which, HostFilename *out) {
  journalWhenOn("Ge.getHostDirectory", [&] { return journalArgs(which); });
  const std::filesystem::path &directory = Host::current().options().hostDirectory;
  if (which != HOST_DIRECTORY_STARTUP || out == nullptr || directory.empty())
    return false;
  out->path = directory;
  return true;
}

// The text is kept with its style in the host's list, and the answer set in the host options is
// returned in place of a user's choice.
int32_t messageBox(int32_t style, const HostString *text) {
  journalWhenOn("Ge.messageBox", [&] { return journalArgs(style, std::string(textOf(text))); });
  Host &host = Host::current();
  host.messageBoxes.push_back(MessageBoxRecord{style, std::string(textOf(text))});
  return host.options().messageBoxAnswer;
}

// Recorded, never launched: neither tests nor batch runs may start programs.
bool openWithSystem(const HostFilename *path) {
  // The path text is taken before the null check, so a null path is still journaled, as an empty
  // string.
  const std::string text = path ? path->path.string() : std::string();
  journalWhenOn("Ge.openWithSystem", [&] { return journalArgs(text); });
  if (path == nullptr || path->path.empty())
    return false;
  // The path is recorded even when no such file exists. The result only says whether it names a
  // regular file, and the error_code overload makes a failed check return false without throwing.
  Host::current().openedFiles.push_back(text);
  std::error_code error;
  return std::filesystem::is_regular_file(path->path, error);
}

// Events are only appended to the host's list, in call order.
void postEvent(int32_t event) {
  journalWhenOn("Ge.postEvent", [&] { return journalArgs(event); });
  Host::current().events.push_back(event);
}

const HostContainer *getWorldPluginData(int32_t pluginId) {
  journalWhenOn("Ge.getWorldPluginData", [&] { return journalArgs(pluginId); });
  return Host::current().preferences().find(pluginId);
}

bool setWorldPluginData(int32_t pluginId, const HostContainer *data, int32_t add) {
  journalWhenOn("Ge.setWorldPluginData", [&] { return journalArgs(pluginId, add); });
  // add is read as a flag, so any nonzero value means true.
  if (data == nullptr)
    return false;
  // A failed store is not reported by the module; the store keeps it for
  // whoever runs the host to tell the user.
  return Host::current().preferences().store(pluginId, *data, add != 0);
}

}  // namespace

// Built once on first use; unassigned slots stay empty from t{}.
template <>
const HostGeneralTable *serviceTable<HostGeneralTable>() {
  static const HostGeneralTable table = [] {
    HostGeneralTable t{};
    t.size = sizeof(HostGeneralTable);
    t.getActiveDocument = guarded<"Ge.getActiveDocument", getActiveDocument>;
    t.getHostDirectory = guarded<"Ge.getHostDirectory", getHostDirectory>;
    t.messageBox = guarded<"Ge.messageBox", messageBox>;
    t.openWithSystem = guarded<"Ge.openWithSystem", openWithSystem>;
    t.postEvent = guarded<"Ge.postEvent", postEvent>;
    t.getWorldPluginData = guarded<"Ge.getWorldPluginData", getWorldPluginData>;
    t.setWorldPluginData = guarded<"Ge.setWorldPluginData", setWorldPluginData>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
