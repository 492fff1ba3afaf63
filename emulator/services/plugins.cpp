/*
 * Keeps the commands a module registered, each copied into a host-owned record, and routes the
 * user's menu picks, state queries and dialog restores to that command's hooks with the host's
 * active document. Registration runs its checks in a fixed order and stops at the first that
 * fails, recording why for lastRefusal and lastRefusalMessage. Lookup by id is a linear search
 * over the vector in registration order. destroyAll, which the destructor also runs, tears
 * commands down newest first.
 */
#include "services/plugins.h"

#include "abi/string_handle.h"
#include "core/fault.h"
#include "core/host.h"
#include "core/host_kernel.h"

#include <cstdio>

namespace hostemu {

Plugins::~Plugins() {
  destroyAll();
}

bool Plugins::refuse(RegistrationError error, int32_t id, std::string why) {
  lastRefusal_ = error;
  lastRefusalMessage_ = "registration of plug-in " + std::to_string(id) + " refused: " + std::move(why);
  return false;
}

bool Plugins::registerPlugin(int32_t apiVersion, int32_t type, int32_t id, const HostString *name, const void *block,
                             int32_t blockSize) {
  // Cleared first, so a registration that passes leaves no refusal behind from an earlier one.
  lastRefusal_ = RegistrationError::none;
  lastRefusalMessage_.clear();
  // One-shot: the flag is dropped before refusing, so only the next registration is affected.
  if (refuseNext_) {
    refuseNext_ = false;
    return refuse(RegistrationError::refusedByTest, id, "the host was told to refuse it");
  }
  if (type != PLUGINTYPE_COMMAND)
    return refuse(RegistrationError::type, id, "type " + std::to_string(type) + " is not a command");
  if (block == nullptr || blockSize != COMMAND_REGISTRATION_SIZE) {
    // A null block is reported as 0 bytes, whatever blockSize says.
    return refuse(RegistrationError::blockSize, id,
                  "the block has " + std::to_string(block ? blockSize : 0) + " bytes, a command's has " +
                      std::to_string(COMMAND_REGISTRATION_SIZE));
  }
  if (apiVersion > host_.options().version) {
    return refuse(RegistrationError::newerApi, id,
                  "it needs host version " + std::to_string(apiVersion) + ", this host is " +
                      std::to_string(host_.options().version));
  }
  if (find(id) != nullptr)
    return refuse(RegistrationError::duplicateId, id, "the id is taken");
  // Read as a registration only after the size check above has matched a command's block.
  const auto &registration = *static_cast<const CommandRegistration *>(block);
  if (registration.object == nullptr)
    return refuse(RegistrationError::noObject, id, "the block carries no command");
  if (registration.icon != nullptr && !isLiveBitmap(registration.icon)) {
    moduleFault("Pl.registerPlugin", "the icon was not created by Bm.create or is gone");
  }

  auto command = std::make_unique<RegisteredCommand>();
  command->apiVersion = apiVersion;
  command->id = id;
  command->info = registration.info;
  command->name = std::string(textOf(name));
  command->help = std::string(textOf(registration.help));
  if (registration.icon != nullptr)
    command->icon = std::make_unique<HostBitmap>(*registration.icon);
  command->object = registration.object;
  command->hooks = registration.hooks;
  commands_.push_back(std::move(command));
  return true;
}

const RegisteredCommand *Plugins::find(int32_t id) const {
  for (const auto &command : commands_) {
    if (command->id == id)
      return command.get();
  }
  return nullptr;
}

ActionResult Plugins::invoke(int32_t id) {
  const RegisteredCommand *command = find(id);
  if (command == nullptr) {
    return ActionResult::refused(ActionError::unknownId, "no command is registered under " + std::to_string(id));
  }
  // A command without a getState hook gets 0 from state(), which lacks CMD_ENABLED, so it can
  // never be invoked.
  if ((state(id) & CMD_ENABLED) == 0) {
    return ActionResult::refused(ActionError::commandDisabled, "the command \"" + command->name + "\" is disabled");
  }
  HostDocument *document = reinterpret_cast<HostDocument *>(host_.activeDocument());
  // A missing execute hook counts as a failed command, the same as one that returns false.
  if (command->hooks.execute == nullptr || !command->hooks.execute(command->object, document, nullptr)) {
    return ActionResult::refused(ActionError::commandFailed, "the command \"" + command->name + "\" failed");
  }
  return ActionResult::done();
}

ActionResult Plugins::invoke() {
  if (commands_.empty()) {
    return ActionResult::refused(ActionError::unknownId, "no command is registered; the module did not start");
  }
  // The first command registered, which is the only one when the module registered a single
  // command.
  return invoke(commands_.front()->id);
}

int32_t Plugins::state(int32_t id) {
  const RegisteredCommand *command = find(id);
  if (command == nullptr || command->hooks.getState == nullptr)
    return 0;
  return command->hooks.getState(command->object, reinterpret_cast<HostDocument *>(host_.activeDocument()), nullptr);
}

bool Plugins::restore(int32_t id, void *secret) {
  const RegisteredCommand *command = find(id);
  if (command == nullptr || command->hooks.restoreLayout == nullptr)
    return false;
  return command->hooks.restoreLayout(command->object, secret);
}

void Plugins::destroyAll() {
  while (!commands_.empty()) {
    // Each command leaves the vector before its hooks run; its destroy hook, when present, runs
    // before the kernel frees the object's block.
    std::unique_ptr<RegisteredCommand> command = std::move(commands_.back());
    commands_.pop_back();
    if (command->hooks.destroy != nullptr)
      command->hooks.destroy(command->object);
    host_.kernel().freeWithDestructor(command->object, nullptr);
  }
}

}  // namespace hostemu
