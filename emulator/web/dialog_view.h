// What the page draws of the application: the open dialog window as the
// module laid it out (title, menu bar, the gadget tree with each gadget's
// layout arguments, values, texts and enabled states) and the commands the
// module registered, as JSON. Nothing of a particular module is known here.
#pragma once

#include <nlohmann/json.hpp>

namespace hostemu {
class Host;
}

namespace hostemu::web {

// {"open":false} without a window; otherwise title, menu and gadgets.
nlohmann::json dialogJson(const Host &host);

// The registered commands with name, help and whether their state lets the
// user pick them now (which asks each command for its state).
nlohmann::json commandsJson(Host &host);

}  // namespace hostemu::web
