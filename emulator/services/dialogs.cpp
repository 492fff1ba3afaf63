/*
 * Keeps the dialogs a module creates and lets a driver act on the most recently opened one as a
 * user would. live_ owns each HostDialog, keyed by its own address, which is also the handle the
 * module holds. deliver calls the module's hook and counts nesting in hookDepth, so a destroy
 * requested from inside a hook only sets destroyPending. The entry is then erased when the
 * outermost hook returns, and Delivery.alive tells the caller not to touch the dialog again. build
 * sends the layout message, then the init message. set, press and close act on the window chosen
 * by openWindow and end in a command or destroy message to the hook.
 */
#include "services/dialogs.h"

#include "abi/container_handle.h"
#include "core/fault.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace hostemu {
namespace {

std::string describeGadget(const Gadget &gadget) {
  return std::string(kindName(gadget.kind)) + " " + std::to_string(gadget.id);
}

// Lists the entry values for an error message, e.g. "1, 2, 5", or "none" when the combo box is
// empty.
std::string childValues(const Gadget &combo) {
  std::string list;
  for (const ComboChild &child : combo.children)
    list += (list.empty() ? "" : ", ") + std::to_string(child.value);
  return list.empty() ? "none" : list;
}

// The shortest text that reads back as value, or "?" when it does not fit.
std::string numberText(double value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

Dialogs::~Dialogs() {
  // Dialogs a module never gave back: their objects may be gone, so they get
  // no message.
  live_.clear();
}

// Windows are closed and hook and self cleared, so later deliveries call nothing. The entries stay
// in live_, so handles the module still holds remain valid for destroy.
void Dialogs::detachAll() {
  for (auto &[raw, dialog] : live_) {
    closeWindow(*dialog);
    dialog->hook = nullptr;
    dialog->self = nullptr;
  }
}

// The address is the handle, and the unique_ptr keeps it stable however live_ changes.
HostDialog *Dialogs::create(void *self, DialogMessageHook hook) {
  auto dialog = std::make_unique<HostDialog>();
  dialog->self = self;
  dialog->hook = hook;
  HostDialog *raw = dialog.get();
  live_.emplace(raw, std::move(dialog));
  return raw;
}

void Dialogs::destroy(HostDialog *dialog) {
  if (!isLive(dialog))
    moduleFault("Gd.destroy", "the dialog was not created by Gd.create or is gone");
  // The window is closed without sending the destroy message.
  if (dialog->open)
    closeWindow(*dialog);
  // Called from inside this dialog's hook: erasing now would free the object deliver still uses
  // after the hook returns, so deliver erases it later.
  if (dialog->hookDepth > 0) {
    dialog->destroyPending = true;
    return;
  }
  live_.erase(dialog);
}

Dialogs::Delivery Dialogs::deliver(HostDialog &dialog, int32_t message, const int32_t *gadgetId) {
  if (dialog.hook == nullptr || dialog.destroyPending)
    return {};
  HostContainer container;
  container.id = message;
  if (gadgetId != nullptr)
    container.values[DIALOG_KEY_ID] = *gadgetId;
  HostContainer result;
  ++dialog.hookDepth;
  const int32_t answer = dialog.hook(dialog.self, &container, &result);
  --dialog.hookDepth;
  // Only the outermost delivery erases. After this the dialog is freed, and alive false tells
  // callers to stop using it.
  if (dialog.hookDepth == 0 && dialog.destroyPending) {
    live_.erase(&dialog);
    return {answer, false};
  }
  return {answer, true};
}

bool Dialogs::open(HostDialog &dialog, const OpenArguments &arguments) {
  // An open dialog is not rebuilt, and no message is sent.
  if (dialog.open)
    return true;
  dialog.open = true;
  // openings_ only grows, so openedAt orders the opens: opening A and then B gives A 1 and B 2,
  // and openWindow then picks B.
  dialog.openedAt = ++openings_;
  dialog.opened = arguments;
  return build(dialog);
}

bool Dialogs::restore(HostDialog &dialog, int32_t pluginId, int32_t subId) {
  OpenArguments arguments;
  arguments.pluginId = pluginId;
  arguments.subId = subId;
  return open(dialog, arguments);
}

bool Dialogs::build(HostDialog &dialog) {
  // Starts from an empty window, so nothing from an earlier layout remains.
  closeWindow(dialog);
  dialog.open = true;
  ++dialog.builds;
  Delivery layout = deliver(dialog, DIALOG_MSG_LAYOUT, nullptr);
  if (!layout.alive)
    return false;
  // Groups and submenus left open end with the layout.
  dialog.openGroups.clear();
  dialog.openMenus.clear();
  // The hook may have closed the window itself during the layout.
  if (!dialog.open)
    return false;
  // A zero answer to layout or init refuses the window: the dialog stays alive but closed, and
  // build returns false.
  if (layout.answer == 0) {
    closeWindow(dialog);
    return false;
  }
  Delivery init = deliver(dialog, DIALOG_MSG_INIT, nullptr);
  if (!init.alive || !dialog.open)
    return false;
  if (init.answer == 0) {
    closeWindow(dialog);
    return false;
  }
  return true;
}

// Clears everything the layout built and sends no message, unlike close.
void Dialogs::closeWindow(HostDialog &dialog) {
  dialog.open = false;
  dialog.title.clear();
  dialog.gadgets.clear();
  dialog.openGroups.clear();
  dialog.menu.clear();
  dialog.openMenus.clear();
  dialog.menuFinished = false;
}

bool Dialogs::close(HostDialog &dialog) {
  if (!dialog.open)
    return false;
  closeWindow(dialog);
  // The destroy message goes out after the window is cleared, so the hook already sees it closed.
  deliver(dialog, DIALOG_MSG_DESTROY, nullptr);
  return true;
}

HostDialog *Dialogs::openWindow() const {
  HostDialog *latest = nullptr;
  for (const auto &[raw, dialog] : live_) {
    if (dialog->open && !dialog->destroyPending && (latest == nullptr || dialog->openedAt > latest->openedAt)) {
      latest = raw;
    }
  }
  return latest;
}

ActionResult Dialogs::findSettable(int32_t id, HostDialog *&dialog, Gadget *&gadget) const {
  dialog = openWindow();
  if (dialog == nullptr)
    return ActionResult::refused(ActionError::noWindow, "no dialog window is open; invoke the command first");
  // The path's last element is the gadget, and the loop below checks every element in it.
  std::vector<Gadget *> path = findGadget(dialog->gadgets, id);
  if (path.empty()) {
    return ActionResult::refused(ActionError::unknownId, "the dialog has no gadget " + std::to_string(id) +
                                                             "; list them with the dialog action");
  }
  gadget = path.back();
  if (gadget->kind != GadgetKind::checkbox && gadget->kind != GadgetKind::comboBox &&
      gadget->kind != GadgetKind::numberField) {
    return ActionResult::refused(ActionError::wrongKind, describeGadget(*gadget) + " takes no value");
  }
  // A gadget in a disabled group is refused too, and the message names the gadget.
  for (const Gadget *step : path) {
    if (!step->enabled) {
      return ActionResult::refused(ActionError::disabled, describeGadget(*gadget) + " is disabled");
    }
  }
  return ActionResult::done();
}

ActionResult Dialogs::set(int32_t id, double value) {
  HostDialog *dialog = nullptr;
  Gadget *gadget = nullptr;
  if (ActionResult found = findSettable(id, dialog, gadget); !found.ok())
    return found;
  switch (gadget->kind) {
    case GadgetKind::checkbox:
      // Only exactly 0 or 1 is accepted, so 0.5 is refused.
      if (value != 0.0 && value != 1.0) {
        return ActionResult::refused(ActionError::badValue,
                                     describeGadget(*gadget) + " takes 0 or 1, not " + numberText(value));
      }
      gadget->integer = value == 1.0 ? 1 : 0;
      break;
    case GadgetKind::comboBox: {
      // The value must be whole and within int32_t before the cast, which keeps the conversion
      // defined. With entries 1 and 2, 2.0 selects entry 2, while 2.5 and 3 are refused with the
      // list of values.
      const bool whole = std::isfinite(value) && value == std::trunc(value) &&
                         value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
      if (!whole || !gadget->hasChild(static_cast<int32_t>(value))) {
        return ActionResult::refused(ActionError::badValue, describeGadget(*gadget) + " has no entry with the value " +
                                                                numberText(value) + " (it has " + childValues(*gadget) +
                                                                ")");
      }
      gadget->integer = static_cast<int32_t>(value);
      break;
    }
    default:
      if (!std::isfinite(value)) {
        return ActionResult::refused(ActionError::badValue, describeGadget(*gadget) + " takes a finite number");
      }
      // Degree fields take degrees and store radians, so 90 becomes about 1.5708 before it is
      // clamped to the field's limits.
      if (gadget->format == FORMAT_DEGREE)
        value *= kRadiansPerDegree;
      gadget->number = clampToField(*gadget, value);
      break;
  }
  // An accepted value is announced to the hook as a command carrying the gadget's id, as a user's
  // edit would be.
  return command(*dialog, id);
}

ActionResult Dialogs::set(int32_t id, std::string_view typed) {
  HostDialog *dialog = nullptr;
  Gadget *gadget = nullptr;
  if (ActionResult found = findSettable(id, dialog, gadget); !found.ok())
    return found;
  double value = 0.0;
  // from_chars takes no leading space or plus sign, and the whole text must be consumed, so " 12"
  // and "12abc" are refused; the isfinite check refuses inf and nan.
  auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), value);
  if (typed.empty() || error != std::errc() || end != typed.data() + typed.size() || !std::isfinite(value)) {
    return ActionResult::refused(ActionError::badValue,
                                 describeGadget(*gadget) + " takes a number, not \"" + std::string(typed) + "\"");
  }
  return set(id, value);
}

ActionResult Dialogs::press(int32_t id) {
  HostDialog *dialog = openWindow();
  if (dialog == nullptr)
    return ActionResult::refused(ActionError::noWindow, "no dialog window is open; invoke the command first");
  std::vector<Gadget *> path = findGadget(dialog->gadgets, id);
  // Gadgets are searched before menu items, so a matching gadget that is not a button is refused
  // even when a menu item has the same id.
  if (!path.empty()) {
    const Gadget &gadget = *path.back();
    if (gadget.kind != GadgetKind::button) {
      return ActionResult::refused(
          ActionError::wrongKind,
          describeGadget(gadget) + " is not a button" +
              (gadget.kind == GadgetKind::group || gadget.kind == GadgetKind::staticText ? std::string()
                                                                                         : "; change it with set"));
    }
    for (const Gadget *step : path) {
      if (!step->enabled)
        return ActionResult::refused(ActionError::disabled, describeGadget(gadget) + " is disabled");
    }
    return command(*dialog, id);
  }
  if (findMenuItem(dialog->menu, id) != nullptr)
    return command(*dialog, id);
  return ActionResult::refused(ActionError::unknownId, "the dialog has no button or menu item " + std::to_string(id) +
                                                           "; list them with the dialog action");
}

ActionResult Dialogs::close() {
  HostDialog *dialog = openWindow();
  if (dialog == nullptr)
    return ActionResult::refused(ActionError::noWindow, "no dialog window is open");
  // A nonzero answer keeps the window open. If the hook destroyed or closed the dialog itself, the
  // close counts as done.
  Delivery ask = deliver(*dialog, DIALOG_MSG_ASK_CLOSE, nullptr);
  if (!ask.alive || !dialog->open)
    return ActionResult::done();
  if (ask.answer != 0)
    return ActionResult::refused(ActionError::keptOpen, "the dialog asked to stay open");
  close(*dialog);
  return ActionResult::done();
}

ActionResult Dialogs::command(HostDialog &dialog, int32_t id) {
  // The hook's answer is not used; a delivered command always counts as done.
  deliver(dialog, DIALOG_MSG_COMMAND, &id);
  return ActionResult::done();
}

ActionResult Dialogs::describe(std::vector<nlohmann::json> &gadgets) const {
  gadgets.clear();
  const HostDialog *dialog = openWindow();
  if (dialog == nullptr)
    return ActionResult::refused(ActionError::noWindow, "no dialog window is open");
  std::vector<const Gadget *> all;
  collectGadgets(dialog->gadgets, all);
  for (const Gadget *gadget : all)
    gadgets.push_back(gadget->describe());
  return ActionResult::done();
}

nlohmann::json Dialogs::describeMenu() const {
  const HostDialog *dialog = openWindow();
  // An empty JSON array when no window is open.
  return dialog ? hostemu::describeMenu(dialog->menu) : nlohmann::json::array();
}

// Compares a typed value with the field's limits in the unit the user types. Degree fields are
// converted to radians first, and the range is reported back in degrees. Example: limits 0 to pi
// give "the dialog takes 0 to 180 degrees". Empty when the value is within the limits.
std::string outsideLimits(const Gadget &field, double typed) {
  const double unit = field.format == FORMAT_DEGREE ? kRadiansPerDegree : 1.0;
  if (typed * unit >= field.minimum && typed * unit <= field.maximum)
    return {};
  char range[96];
  std::snprintf(range, sizeof range, "the dialog takes %.6g to %.6g%s", field.minimum / unit, field.maximum / unit,
                unit == 1.0 ? "" : " degrees");
  return range;
}

}  // namespace hostemu
