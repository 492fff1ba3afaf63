/*
 * Starts, messages and ends the module for the host. Start registers one command and writes the
 * outcome to the console. The message for loading resources loads the module's resource, which the
 * command's name, help and icon are read from; any other message id except none is refused.
 */
#include "main.h"

#include "command.h"
#include "framework/console.h"
#include "framework/host_tables.h"
#include "framework/module_record.h"
#include "ids.h"
#include "resource.h"

namespace kwantel {

using framework::String;

namespace {

KwantelCommand *CreateCommand() {
  const KernelInterface *kernel = framework::Kernel();
  // Null when there is no kernel or the allocation fails. Otherwise the command is built in zeroed
  // host memory.
  void *block = kernel != nullptr ? kernel->allocClear(sizeof(KwantelCommand)) : nullptr;
  return block != nullptr ? KWANTEL_PLACE(block) KwantelCommand() : nullptr;
}

// A command the host did not take stays the module's to release.
void DestroyCommand(KwantelCommand *command) {
  command->~KwantelCommand();
  // The destructor has already run, so the host frees the block without a destructor callback. The
  // kernel is present here, because only a command made by CreateCommand reaches this point.
  framework::Kernel()->privateFreeWithDestructor(command, nullptr);
}

}  // namespace

bool ModuleStart() {
  if (RegisterKwantelCommand()) {
    KWANTEL_CONSOLE_WRITE(String::Literal("Orvanel Software: Kwantel successfully loaded."));
    return true;
  }
  KWANTEL_CONSOLE_WRITE(String::Literal("Orvanel Software: Failed to load Kwantel"));
  return false;
}

bool ModuleMessage(int32_t id, void *) {
  switch (id) {
    case HOST_MESSAGE_NONE:
      return true;
    case HOST_MESSAGE_LOAD_RESOURCES:
      if (LoadResource(g_moduleResource)) {
        return true;
      }
      KWANTEL_CONSOLE_WRITE(String::Literal("Kwantel: failed to load resource file."));
      return false;
    default:
      return false;
  }
}

void ModuleEnd() {}

bool RegisterKwantelCommand() {
  KwantelCommand *command = CreateCommand();
  const String help = GetResourceString(IDS_PLUGIN_HELP);
  HostBitmap *icon = LoadResourceImage(String::Literal("kwantel.tif"), 1.0);
  const String name = GetResourceString(IDS_PLUGIN_NAME);

  bool registered = false;
  // The strings help and name live until the end of the function, so the pointers taken from them
  // stay valid through registerPlugin.
  if (command != nullptr && t_C4DOS_Pl != nullptr) {
    CommandRegistration block{};
    block.info = 0;
    block.icon = icon;
    block.help = help.Get();
    block.object = static_cast<framework::CommandBase *>(command);
    block.hooks = framework::CommandBase::Hooks();
    registered = t_C4DOS_Pl->registerPlugin(API_VERSION, PLUGINTYPE_COMMAND, PLUGIN_ID, name.Get(), &block,
                                            static_cast<int32_t>(sizeof block));
  }

  // A non-null icon means the bitmap table was present when it was loaded. The module releases it
  // whether or not registration succeeded.
  if (icon != nullptr) {
    t_C4DOS_Bm->destroy(icon);
  }
  if (command != nullptr && !registered) {
    DestroyCommand(command);
  }
  return registered;
}

}  // namespace kwantel
