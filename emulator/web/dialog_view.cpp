/*
 * Builds the JSON the web page draws from. dialogJson takes the host's open dialog window, if
 * there is one, and turns its title, menu and gadget tree into nested objects. commandsJson lists
 * each registered command and whether its current state includes CMD_ENABLED.
 */
#include "web/dialog_view.h"

#include "core/host.h"
#include "services/dialogs.h"
#include "services/plugins.h"

namespace hostemu::web {
namespace {

// Starts from the gadget's own describe() output and adds its layout fields. Only groups get grid
// and border fields, and they recurse into their child gadgets in order.
nlohmann::json gadgetJson(const Gadget &gadget) {
  nlohmann::json out = gadget.describe();
  out["flags"] = gadget.flags;
  out["width"] = gadget.width;
  out["height"] = gadget.height;
  if (gadget.kind == GadgetKind::group) {
    out["columns"] = gadget.columns;
    out["rows"] = gadget.rows;
    out["groupFlags"] = gadget.groupFlags;
    out["borderStyle"] = gadget.borderStyle;
    out["borderSpace"] = gadget.borderSpace;
    nlohmann::json children = nlohmann::json::array();
    for (const auto &child : gadget.gadgets)
      children.push_back(gadgetJson(*child));
    out["gadgets"] = std::move(children);
  }
  return out;
}

}  // namespace

nlohmann::json dialogJson(const Host &host) {
  // dialogs() is called through a non-const Host, but this function only reads what it returns.
  const Dialogs &dialogs = const_cast<Host &>(host).dialogs();
  const HostDialog *window = dialogs.openWindow();
  if (window == nullptr)
    return {{"open", false}};
  nlohmann::json gadgets = nlohmann::json::array();
  for (const auto &gadget : window->gadgets)
    gadgets.push_back(gadgetJson(*gadget));
  return {{"open", true},
          {"pluginId", window->opened.pluginId},
          {"title", window->title},
          {"menu", dialogs.describeMenu()},
          {"gadgets", std::move(gadgets)}};
}

nlohmann::json commandsJson(Host &host) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto &command : host.plugins().commands()) {
    // Asks the plugins for each command's state on every call.
    const bool enabled = (host.plugins().state(command->id) & CMD_ENABLED) != 0;
    out.push_back({{"id", command->id}, {"name", command->name}, {"help", command->help}, {"enabled", enabled}});
  }
  return out;
}

}  // namespace hostemu::web
