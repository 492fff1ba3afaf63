/*
 * Carries out one parsed action by calling the matching host service, turning any refusal into a
 * failure that names the action's place and text. Plugin and dialog calls pass their result
 * through fromResult; select, undo, redo, restart and dialog are handled on their own.
 */
#include "cli/perform_action.h"

#include "files/terminal_text.h"
#include "services/dialogs.h"
#include "services/document.h"
#include "services/plugins.h"

#include <cstdio>

namespace hostemu::cli {
namespace {

std::optional<Failure> refused(const Action &action, const std::string &why) {
  return Failure{kBadInput, action.where + ": \"" + action.text + "\" refused: " + why};
}

std::optional<Failure> fromResult(const Action &action, const ActionResult &result) {
  if (result.ok())
    return std::nullopt;
  return refused(action, result.message);
}

std::optional<Failure> select(Session &session, const Action &action) {
  Document &document = session.document();
  std::vector<HostObject *> chosen;
  // Every path is resolved before the selection is touched, so one unknown path leaves the
  // previous selection as it was.
  for (const std::string &path : action.paths) {
    PathLookup lookup = document.find(path);
    if (lookup.object == nullptr)
      return refused(action, lookup.problem);
    chosen.push_back(lookup.object);
  }
  // The new selection replaces the old one rather than adding to it.
  document.clearSelection();
  for (HostObject *object : chosen)
    object->selected = true;
  return std::nullopt;
}

std::optional<Failure> describeDialog(Session &session, const Action &action) {
  std::vector<nlohmann::json> gadgets;
  // The gadgets are gathered first, then each is printed with dump(-1, ...): one line, no
  // indentation, and invalid UTF-8 replaced rather than thrown on.
  if (auto failure = fromResult(action, session.host().dialogs().describe(gadgets)))
    return failure;
  // Non-ASCII text escaped too: a line a terminal shows as it is.
  for (const nlohmann::json &gadget : gadgets)
    printLine(session.shown(), gadget.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
  return std::nullopt;
}

}  // namespace

std::optional<Failure> performAction(Session &session, const Action &action) {
  Host &host = session.host();
  switch (action.kind) {
    case ActionKind::invoke:
      // An action id of 0 takes the argument-less invoke rather than invoking id 0.
      return fromResult(action, action.id == 0 ? host.plugins().invoke() : host.plugins().invoke(action.id));
    case ActionKind::set:
      return fromResult(action, host.dialogs().set(action.id, action.value));
    case ActionKind::press:
      return fromResult(action, host.dialogs().press(action.id));
    case ActionKind::close:
      return fromResult(action, host.dialogs().close());
    case ActionKind::select:
      return select(session, action);
    case ActionKind::undo:
      if (!session.document().undo())
        return refused(action, "there is nothing to undo");
      return std::nullopt;
    case ActionKind::redo:
      if (!session.document().redo())
        return refused(action, "there is nothing to redo");
      return std::nullopt;
    case ActionKind::restart:
      if (auto failure = session.restart()) {
        // A restart failure keeps its own exit code; only its message gains the action's place and
        // text, without the word "refused".
        failure->message = action.where + ": \"" + action.text + "\": " + failure->message;
        return failure;
      }
      return std::nullopt;
    case ActionKind::dialog:
      return describeDialog(session, action);
  }
  // Reached only for a kind outside the listed enumerators.
  return std::nullopt;
}

}  // namespace hostemu::cli
