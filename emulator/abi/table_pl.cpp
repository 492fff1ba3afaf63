// t_C4DOS_Pl: plug-in registration.
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "abi/string_handle.h"
#include "core/host.h"
#include "files/terminal_text.h"
#include "services/plugins.h"

#include <cstdio>

namespace hostemu {
namespace {

// What the journal shows of a command's block: its fields, not its bytes.
nlohmann::json blockFields(const void *block, int32_t blockSize) {
  // Only a block of exactly COMMAND_REGISTRATION_SIZE is read as a CommandRegistration; any other
  // block, or null, journals as JSON null without being touched.
  if (block == nullptr || blockSize != COMMAND_REGISTRATION_SIZE)
    return nullptr;
  const auto &registration = *static_cast<const CommandRegistration *>(block);
  // The icon and the object are journaled only as whether they are present, and the help as its
  // text.
  return {{"info", registration.info},
          {"icon", registration.icon != nullptr},
          {"help", std::string(textOf(registration.help))},
          {"object", registration.object != nullptr}};
}

// Journals the arguments with the block's fields, then hands registration to the host's Plugins.
// On refusal it prints Plugins' last refusal message to stderr and returns false to the module.
bool registerPlugin(int32_t apiVersion, int32_t type, int32_t id, const HostString *name, const void *block,
                    int32_t blockSize) {
  journalWhenOn("Pl.registerPlugin", [&] {
    return journalArgs(apiVersion, type, id, std::string(textOf(name)), blockFields(block, blockSize), blockSize);
  });
  Plugins &plugins = Host::current().plugins();
  if (plugins.registerPlugin(apiVersion, type, id, name, block, blockSize))
    return true;
  printLine(stderr, "hostemu: " + plugins.lastRefusalMessage());
  return false;
}

}  // namespace

template <>
const HostPluginTable *serviceTable<HostPluginTable>() {
  // One static table per process, with the entry wrapped by guarded under its journal name.
  static const HostPluginTable table = [] {
    HostPluginTable t{};
    t.size = sizeof(HostPluginTable);
    t.registerPlugin = guarded<"Pl.registerPlugin", registerPlugin>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
