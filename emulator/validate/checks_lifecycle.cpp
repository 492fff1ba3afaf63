// Checks of the module's life: what it exports, how it starts, which hosts it
// accepts, how it answers each action of the entry point, and that it gives
// everything back when it ends.
#include "core/host_console.h"
#include "host_constants.h"
#include "services/dialogs.h"
#include "services/plugins.h"
#include "validate/check_support.h"

#include <climits>
#include <cstring>

namespace hostemu::validate {
namespace {

// The two thresholds of the module's flavours, and the versions each
// announces at the start of g_maxon.
struct Flavour {
  int32_t lowestHost;
  int64_t versions[2];
};
constexpr Flavour kFlavours[] = {{2024900, {2025000, 2025000}}, {2025200, {2025000, 2025200}}};

// Builds a failure text as "<when>: <loader message>", for example "host 0: " followed by the
// loader's message when probing version 0.
std::string startProblem(const LoadResult &result, const char *when) {
  return std::string(when) + ": " + result.message;
}

}  // namespace

// Opens the module without starting it, so only the exported description is read. An empty
// identifier or a wrong framework count fails the check. A version pair that matches no flavour
// only warns.
CheckResult checkExports(CheckContext &context) {
  Rig rig(context);
  if (LoadResult opened = rig.loader().open(context.module); !opened.ok())
    return CheckResult::failed(opened.message);
  // The description is read only after open succeeded, which is what fills it.
  const ModuleInfo &info = *rig.loader().info();
  if (std::strlen(info.identifier) == 0)
    return CheckResult::failed("g_maxon names an empty module identifier");
  if (info.dependencyCount != int32_t(std::size(kHostFrameworks))) {
    return CheckResult::failed("g_maxon declares " + std::to_string(info.dependencyCount) + " frameworks, expected " +
                               std::to_string(std::size(kHostFrameworks)));
  }
  // Both announced versions must equal one flavour's pair. The order of kFlavours does not matter,
  // since any match passes.
  for (const Flavour &flavour : kFlavours) {
    if (info.versions[0] == flavour.versions[0] && info.versions[1] == flavour.versions[1])
      return CheckResult::passed();
  }
  return CheckResult::warning("g_maxon announces versions " + std::to_string(info.versions[0]) + ", " +
                              std::to_string(info.versions[1]) + ", which no known flavour does");
}

// Starts the module fully and checks four things: the answer to message 1, exactly one registered
// command with name and help, exactly one console line, and a dialog window after invoking the
// command. It then ends the module and requires nothing to be left. A missing icon only warns, and
// only once everything else has passed.
CheckResult checkStartSequence(CheckContext &context) {
  Rig rig(context);
  if (LoadResult loaded = rig.start(); !loaded.ok())
    return CheckResult::failed(loaded.message);
  const StartReport &report = rig.loader().report();
  if (report.message != HOST_RESULT_DONE)
    return CheckResult::failed("message 1 (load resources) answered " + std::to_string(report.message) + ", not 1");
  const auto &commands = rig.host().plugins().commands();
  if (commands.size() != 1)
    return CheckResult::failed("the start registered " + std::to_string(commands.size()) + " commands, not one");
  const RegisteredCommand &command = *commands.front();
  if (command.id != kPluginId)
    return CheckResult::failed("the command is registered under " + std::to_string(command.id));
  if (command.name.empty() || command.help.empty())
    return CheckResult::failed("the command is registered without a name or help text");
  // Read here, before the end, so that the warning can be given at the very end without touching
  // the command again.
  const bool hasIcon = command.icon != nullptr;
  const auto &lines = rig.host().console().lines();
  // Both silence and extra lines fail; the start must write exactly one line.
  if (lines.size() != 1) {
    return CheckResult::failed("the start wrote " + std::to_string(lines.size()) +
                               " console lines, expected one saying it loaded");
  }
  // refusal yields an empty string when the action was done, otherwise a description of why not.
  if (std::string problem = refusal(rig.host().plugins().invoke(), "invoke"); !problem.empty())
    return CheckResult::failed(problem);
  if (rig.host().dialogs().openWindow() == nullptr)
    return CheckResult::failed("picking the command opened no dialog window");
  rig.end();
  if (std::string left = leftovers(rig.host()); !left.empty())
    return CheckResult::failed("after the end: " + left);
  if (!hasIcon)
    return CheckResult::warning("the command is registered without an icon");
  return CheckResult::passed();
}

// Starts the module in a fresh Rig for each probed host version. A version may be refused only
// with refusedHost and without console output, and every probe must end with nothing left. The
// check then looks for the first flavour whose threshold is accepted while the version one below
// it is refused.
CheckResult checkHostVersion(CheckContext &context) {
  struct Probe {
    int32_t version;
    bool accepted = false;
    // Stays 0 when the host is refused or no command was registered.
    int32_t apiVersion = 0;  // handed over with the registration
  };
  std::vector<Probe> probes;
  for (const Flavour &flavour : kFlavours) {
    // With the two flavours this gives 2024899, 2024900, 2025199 and 2025200. The three extremes
    // pushed below make seven probes in all.
    probes.push_back({flavour.lowestHost - 1});
    probes.push_back({flavour.lowestHost});
  }
  probes.push_back({INT32_MAX});
  probes.push_back({INT32_MIN});
  probes.push_back({0});
  for (Probe &probe : probes) {
    HostOptions options;
    options.version = probe.version;
    // A new Rig per probe, so that no state from one version can carry over into the next.
    Rig rig(context, options);
    LoadResult loaded = rig.start();
    probe.accepted = loaded.ok();
    if (loaded.ok()) {
      // An empty command list gives 0, which later fails the apiVersion comparison for an accepted
      // probe.
      probe.apiVersion = rig.host().plugins().commands().empty() ? 0 : rig.host().plugins().commands()[0]->apiVersion;
    } else if (loaded.error != LoadError::refusedHost) {
      return CheckResult::failed(startProblem(loaded, ("host " + std::to_string(probe.version)).c_str()));
    } else if (!rig.host().console().lines().empty()) {
      return CheckResult::failed("refusing host " + std::to_string(probe.version) +
                                 " it wrote to the console: " + rig.host().console().lines().front().text);
    }
    // The end runs after refused starts too, so that leftovers from a refusal are caught.
    rig.end();
    if (std::string left = leftovers(rig.host()); !left.empty())
      return CheckResult::failed("host " + std::to_string(probe.version) + ": " + left);
  }
  // Linear search over the probes. Every version queried below is one of them, so the false
  // fallback is never what decides.
  auto accepted = [&](int32_t version) {
    for (const Probe &probe : probes) {
      if (probe.version == version)
        return probe.accepted;
    }
    return false;
  };
  if (accepted(0) || accepted(INT32_MIN))
    return CheckResult::failed("the module accepts host version 0 or below");
  if (!accepted(INT32_MAX))
    return CheckResult::failed("the module refuses the newest host version " + std::to_string(INT32_MAX));
  // Trace for threshold 2025200: 2024900 is refused, so the first flavour is skipped. For the
  // second flavour, 2025200 is accepted and 2025199 refused, so 2025200 and INT32_MAX must be
  // accepted and must register for 2025200. For threshold 2024900, the probes 2025199 and 2025200
  // must be accepted as well.
  for (const Flavour &flavour : kFlavours) {
    const int32_t lowest = flavour.lowestHost;
    if (!accepted(lowest) || accepted(lowest - 1))
      continue;
    for (const Probe &probe : probes) {
      if (probe.version >= lowest && !probe.accepted)
        return CheckResult::failed("the module refuses host " + std::to_string(probe.version) + " above its lowest " +
                                   std::to_string(lowest));
      // Every accepted probe must register for the threshold, not only the threshold probe itself.
      if (probe.accepted && probe.apiVersion != lowest)
        return CheckResult::failed("the module accepts host " + std::to_string(lowest) +
                                   " but registers its command for " + std::to_string(probe.apiVersion));
    }
    return CheckResult::passed("lowest host version " + std::to_string(lowest));
  }
  std::string seen;
  for (const Probe &probe : probes)
    seen += (seen.empty() ? "" : ", ") + std::to_string(probe.version) + (probe.accepted ? " accepted" : " refused");
  return CheckResult::failed("no known threshold (2024900, 2025200) accepted at V and refused at V-1: " + seen);
}

// Sends the end action to a module that was opened but never bound. It must answer done, write
// nothing and leave nothing behind. Only then does the Rig end it normally.
CheckResult checkEndBeforeBind(CheckContext &context) {
  Rig rig(context);
  if (LoadResult opened = rig.loader().open(context.module); !opened.ok())
    return CheckResult::failed(opened.message);
  if (int32_t answer = rig.loader().call(HOST_ACTION_END); answer != HOST_RESULT_DONE)
    return CheckResult::failed("action 3 before action 1 answered " + std::to_string(answer) + ", not 1");
  if (!rig.host().console().lines().empty())
    return CheckResult::failed("action 3 before action 1 wrote: " + rig.host().console().lines().front().text);
  if (std::string left = leftovers(rig.host()); !left.empty())
    return CheckResult::failed("after action 3 before action 1: " + left);
  rig.end();
  return CheckResult::passed();
}

// After the start's own bind, two more binds and two ends leave the module bound once. The command
// and Round must still work, and the Rig's end supplies the last end, after which nothing may be
// left.
CheckResult checkNestedActions(CheckContext &context) {
  Rig rig(context);
  if (LoadResult loaded = rig.start(); !loaded.ok())
    return CheckResult::failed(loaded.message);
  ModuleLoader &loader = rig.loader();
  const char *steps[] = {"second action 1", "third action 1", "action 3 (of three binds)", "action 3 (of two)"};
  const int32_t actions[] = {HOST_ACTION_BIND, HOST_ACTION_BIND, HOST_ACTION_END, HOST_ACTION_END};
  for (size_t i = 0; i < std::size(actions); ++i) {
    // A bind passes the host record, a null and the module path; an end passes nothing.
    int32_t answer = actions[i] == HOST_ACTION_BIND
                         ? loader.call(HOST_ACTION_BIND, rig.host().record(), nullptr, loader.modulePath())
                         : loader.call(HOST_ACTION_END);
    if (answer != HOST_RESULT_DONE)
      return CheckResult::failed(std::string(steps[i]) + " answered " + std::to_string(answer) + ", not 1");
  }
  // Still bound once: the command and its dialog must work as before.
  rig.setDocument(randomScene(context.random, 20));
  if (std::string problem = refusal(rig.host().plugins().invoke(), "invoke after nested actions"); !problem.empty())
    return CheckResult::failed(problem);
  if (std::string problem = refusal(rig.host().dialogs().press(kRound), "Round after nested actions"); !problem.empty())
    return CheckResult::failed(problem);
  rig.end();
  if (std::string left = leftovers(rig.host()); !left.empty())
    return CheckResult::failed("after the last action 3: " + left);
  return CheckResult::passed();
}

// Sends actions and messages outside the normal path after a start. The protocol action must
// return HOST_PROTOCOL_NUMBER, and message 0 must answer done. Every other case must be not
// handled, without console output, and the command must still work afterwards.
CheckResult checkUnknownActions(CheckContext &context) {
  Rig rig(context);
  if (LoadResult loaded = rig.start(); !loaded.ok())
    return CheckResult::failed(loaded.message);
  struct Case {
    const char *what;
    int32_t action;
    // Handed to the module as the pointer-sized first parameter.
    uint64_t p1;
    int32_t expected;
  };
  const Case cases[] = {
      {"action 4 (protocol)", HOST_ACTION_PROTOCOL, 0, HOST_PROTOCOL_NUMBER},
      {"action 0", 0, 0, HOST_RESULT_NOT_HANDLED},
      {"action 5", 5, 0, HOST_RESULT_NOT_HANDLED},
      {"action 7", 7, 0, HOST_RESULT_NOT_HANDLED},
      {"action -1", -1, 0, HOST_RESULT_NOT_HANDLED},
      {"action INT32_MAX", INT32_MAX, 0, HOST_RESULT_NOT_HANDLED},
      {"action INT32_MIN", INT32_MIN, 0, HOST_RESULT_NOT_HANDLED},
      {"message 0", HOST_ACTION_MESSAGE, 0, HOST_RESULT_DONE},
      {"message 2", HOST_ACTION_MESSAGE, 2, HOST_RESULT_NOT_HANDLED},
      {"message -1", HOST_ACTION_MESSAGE, 0xFFFFFFFFu, HOST_RESULT_NOT_HANDLED},
      {"message INT32_MAX", HOST_ACTION_MESSAGE, 0x7FFFFFFFu, HOST_RESULT_NOT_HANDLED},
      // Only the low 32 bits carry the message id.
      {"message 0 with high bits set", HOST_ACTION_MESSAGE, 0xFFFFFFFF00000000u, HOST_RESULT_DONE},
      {"message 2 with high bits set", HOST_ACTION_MESSAGE, 0x0000000100000002u, HOST_RESULT_NOT_HANDLED},
  };
  // Counted after the start, so the start's own line is not taken as output of the cases.
  const size_t linesAtStart = rig.host().console().lines().size();
  for (const Case &c : cases) {
    int32_t answer = rig.loader().call(c.action, reinterpret_cast<void *>(uintptr_t(c.p1)));
    if (answer != c.expected) {
      return CheckResult::failed(std::string(c.what) + " answered " + std::to_string(answer) + ", expected " +
                                 std::to_string(c.expected));
    }
  }
  // Reports the newest line when the console grew.
  if (rig.host().console().lines().size() != linesAtStart)
    return CheckResult::failed("unknown actions wrote: " + rig.host().console().lines().back().text);
  if (std::string problem = refusal(rig.host().plugins().invoke(), "invoke after unknown actions"); !problem.empty())
    return CheckResult::failed(problem);
  rig.end();
  if (std::string left = leftovers(rig.host()); !left.empty())
    return CheckResult::failed("after the end: " + left);
  return CheckResult::passed();
}

// Starts and ends the module repeatedly on one Rig: 500 cycles at level 9 and above, otherwise 50.
// Each end must unload the module and leave nothing behind.
CheckResult checkLoadCycles(CheckContext &context) {
  const int cycles = context.level >= 9 ? 500 : 50;
  Rig rig(context);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    if (LoadResult loaded = rig.start(); !loaded.ok())
      return CheckResult::failed("cycle " + std::to_string(cycle) + ": " + loaded.message);
    // Every other cycle the user opens the dialog, and half of those leave it open.
    if (cycle % 2 == 0) {
      if (std::string problem = refusal(rig.host().plugins().invoke(), "invoke"); !problem.empty())
        return CheckResult::failed("cycle " + std::to_string(cycle) + ": " + problem);
      // Cycles 4, 8, … close the dialog first. Cycles 2, 6, 10, … reach the end with the window
      // still open.
      if (cycle % 4 == 0)
        rig.host().dialogs().close();
    }
    rig.end();
    // After its end the module must no longer be loaded; the next start reloads it.
    if (rig.loader().isLoaded())
      return CheckResult::failed("cycle " + std::to_string(cycle) + ": the module is still loaded after its end");
    if (std::string left = leftovers(rig.host()); !left.empty())
      return CheckResult::failed("cycle " + std::to_string(cycle) + ", after the end: " + left);
  }
  return CheckResult::passed(std::to_string(cycles) + " cycles");
}

}  // namespace hostemu::validate
