// One user action on a running session, as `hostemu run` performs it and as
// the page of `hostemu serve` delivers it: both go through here, so the
// module sees the same calls whichever way the user works.
#pragma once

#include "cli/actions.h"
#include "cli/session.h"

#include <optional>

namespace hostemu::cli {

// Empty when done; otherwise why the action was refused, naming it by its
// text and place. `dialog` prints every gadget of the open window on stdout.
std::optional<Failure> performAction(Session &session, const Action &action);

}  // namespace hostemu::cli
