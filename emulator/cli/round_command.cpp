/*
 * Runs one `round` command. It checks the outputs before any work, opens a session, optionally
 * selects objects, and invokes the module's command. It fills in the resulting dialog the way a
 * user would, presses Round, compares the scene with the document and writes every output at once.
 * applyChoices orders the dialog changes so that fields disabled by a checkbox can still be set,
 * and roundArguments turns the same options back into arguments for a child process.
 */
#include "cli/round_command.h"

#include "cli/changes.h"
#include "cli/output_set.h"
#include "cli/typed_number.h"
#include "files/scene_formats.h"
#include "services/dialogs.h"
#include "services/plugins.h"

#include <cstdio>
#include <limits>

namespace hostemu::cli {
namespace {

// Reads and sets gadgets of the dialog that is open now, through the same dialog calls a user's
// actions make; each read looks the gadget up afresh in the open window.
struct DialogUser {
  Host &host;

  Gadget *gadget(int32_t id) const {
    HostDialog *window = host.dialogs().openWindow();
    if (window == nullptr)
      return nullptr;
    // findGadget returns a path of gadgets ending at the one with id; empty means there is none.
    std::vector<Gadget *> path = findGadget(window->gadgets, id);
    return path.empty() ? nullptr : path.back();
  }

  int32_t value(int32_t id) const {
    const Gadget *g = gadget(id);
    // A missing gadget, or no open window, reads as 0.
    return g != nullptr ? g->integer : 0;
  }

  bool enabled(int32_t id) const {
    const Gadget *g = gadget(id);
    return g != nullptr && g->enabled;
  }

  std::optional<Failure> set(int32_t id, const std::string &typed, const std::string &option) {
    ActionResult result = host.dialogs().set(id, typed);
    if (result.ok())
      return std::nullopt;
    return Failure{kBadInput, option + ": the dialog refused it: " + result.message};
  }

  std::optional<Failure> setIfDifferent(int32_t id, int32_t wanted, const std::string &option) {
    if (value(id) == wanted)
      return std::nullopt;
    return set(id, std::to_string(wanted), option);
  }

  // A field the dialog has disabled is enabled the way a user would: by
  // ticking its checkbox, or for the two step fields of the scale group by
  // choosing what it rounds. The checkboxes get their final values last.
  std::optional<Failure> enable(int32_t id, const std::string &option) {
    // The scale group covers every id from kScaleStep through kSizeOrScale, so it relies on those
    // ids being numbered together.
    int32_t checkbox = id == kPositionStep || id == kPositionMode   ? kRoundPosition
                       : id == kRotationStep || id == kRotationMode ? kRoundRotation
                       : id >= kScaleStep && id <= kSizeOrScale     ? kRoundScale
                                                                    : 0;
    if (!enabled(id) && checkbox != 0 && value(checkbox) == 0) {
      if (auto failure = set(checkbox, "1", option))
        return failure;
    }
    // When ticking did not enable a step field, the size-or-scale choice is switched to it: 1 for
    // the scale step, 0 for the size step.
    if (!enabled(id) && (id == kScaleStep || id == kSizeStep)) {
      if (auto failure = set(kSizeOrScale, id == kScaleStep ? "1" : "0", option))
        return failure;
    }
    return std::nullopt;
  }

  // A step as the user typed it, checked against the field's limits first so
  // that the field does not quietly clamp it.
  std::optional<Failure> setStep(int32_t id, const std::string &typed, const std::string &option) {
    if (auto failure = enable(id, option))
      return failure;
    const Gadget *field = gadget(id);
    // A missing field is reported as kModuleFailed rather than as bad input.
    if (field == nullptr)
      return Failure{kModuleFailed, option + ": the dialog has no field " + std::to_string(id)};
    const TypedNumberRead read = readTypedNumber(typed);
    if (read.kind == TypedNumber::notNumber)
      return Failure{kBadInput, option + " " + typed + ": " + read.problem};
    // A number beyond a double's range lies beyond every field's limits.
    const double value = read.kind == TypedNumber::outOfRange ? std::numeric_limits<double>::infinity() : read.value;
    // Only the check uses the parsed value; the dialog then receives the text exactly as typed.
    if (std::string limits = outsideLimits(*field, value); !limits.empty())
      return Failure{kBadInput, option + " " + typed + ": out of range; " + limits};
    return set(id, typed, option);
  }

  std::optional<Failure> setChoice(int32_t id, int32_t value, const std::string &option) {
    if (auto failure = enable(id, option))
      return failure;
    return set(id, std::to_string(value), option);
  }
};

std::optional<Failure> applyChoices(DialogUser &user, const RoundChoices &choices) {
  // What the checkboxes and the target must end as, read before anything
  // changes them.
  const int32_t finalPosition = choices.position ? *choices.position : user.value(kRoundPosition);
  const int32_t finalRotation = choices.rotation ? *choices.rotation : user.value(kRoundRotation);
  const int32_t finalScale = choices.scale ? *choices.scale : user.value(kRoundScale);
  const int32_t finalTarget = choices.target ? *choices.target : user.value(kSizeOrScale);

  struct Step {
    const std::optional<std::string> &typed;
    int32_t id;
    const char *option;
  };
  const Step steps[] = {{choices.positionStep, kPositionStep, "--position-step"},
                        {choices.rotationStep, kRotationStep, "--rotation-step"},
                        {choices.scaleStep, kScaleStep, "--scale-step"},
                        {choices.sizeStep, kSizeStep, "--size-step"}};
  // Steps come first, each enabling its field if needed: --position-step 0.5 with --no-position
  // ticks kRoundPosition to enter the step, and the final checkbox set below clears it again.
  for (const Step &step : steps) {
    if (!step.typed)
      continue;
    if (auto failure = user.setStep(step.id, *step.typed, step.option))
      return failure;
  }
  // The target is set after the steps, since enabling the scale or size step may have switched
  // kSizeOrScale away from finalTarget.
  if (auto failure = user.enable(kSizeOrScale, "--target"))
    return failure;
  if (auto failure = user.setIfDifferent(kSizeOrScale, finalTarget, "--target"))
    return failure;

  struct Choice {
    const std::optional<int32_t> &value;
    int32_t id;
    const char *option;
  };
  const Choice combos[] = {{choices.positionMode, kPositionMode, "--position-mode"},
                           {choices.rotationMode, kRotationMode, "--rotation-mode"},
                           {choices.sizeMode, kSizeMode, "--size-mode"},
                           {choices.scope, kScope, "--scope"}};
  for (const Choice &combo : combos) {
    if (!combo.value)
      continue;
    if (auto failure = user.setChoice(combo.id, *combo.value, combo.option))
      return failure;
  }
  if (choices.warnings) {
    if (auto failure = user.setIfDifferent(kWarnings, *choices.warnings, "--warnings"))
      return failure;
  }
  // The checkboxes get their final values last, undoing any ticks enable made for fields whose
  // rounding the options turned off.
  if (auto failure = user.setIfDifferent(kRoundPosition, finalPosition, "--no-position"))
    return failure;
  if (auto failure = user.setIfDifferent(kRoundRotation, finalRotation, "--no-rotation"))
    return failure;
  if (auto failure = user.setIfDifferent(kRoundScale, finalScale, "--no-scale"))
    return failure;
  return std::nullopt;
}

int fail(Session &session, const Failure &failure) {
  session.end();
  return report(failure);
}

// Like the select action, every path resolves before the selection changes, so a bad path leaves
// it untouched; failures name the --select option.
std::optional<Failure> selectObjects(Document &document, const std::vector<std::string> &paths) {
  std::vector<HostObject *> chosen;
  for (const std::string &path : paths) {
    PathLookup lookup = document.find(path);
    if (lookup.object == nullptr)
      return Failure{kBadInput, "--select " + path + ": " + lookup.problem};
    chosen.push_back(lookup.object);
  }
  document.clearSelection();
  for (HostObject *object : chosen)
    object->selected = true;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> roundArguments(const RoundOptions &options) {
  // Names are indexed by the option's value; a value outside its table is left out rather than
  // read past the end.
  static const char *const kModeNames[] = {"nearest", "lowest", "highest"};
  static const char *const kScopeNames[] = {"selected-and-children", "selected", "all"};
  static const char *const kTargetNames[] = {"size", "scale"};
  const RoundChoices &c = options.choices;
  // Module and Euler order are always passed, other options only when given; the input and -o are
  // left to the caller, as roundFiles adds them per file.
  std::vector<std::string> out = {"--module", options.session.module.string()};
  if (!options.session.prefs.empty())
    out.insert(out.end(), {"--prefs", options.session.prefs.string()});
  if (options.session.timings)
    out.push_back("--timings");
  out.insert(out.end(), {"--euler-order", eulerOrderName(options.session.eulerOrder)});
  const std::pair<const std::optional<bool> &, const char *> flags[] = {
      {c.position, "position"}, {c.rotation, "rotation"}, {c.scale, "scale"}, {c.warnings, "warnings"}};
  // A set flag becomes --name when true and --no-name when false: position false with rotation
  // unset gives only --no-position.
  for (const auto &[flag, name] : flags) {
    if (flag)
      out.push_back(std::string(*flag ? "--" : "--no-") + name);
  }
  const std::pair<const std::optional<std::string> &, const char *> steps[] = {{c.positionStep, "--position-step"},
                                                                               {c.rotationStep, "--rotation-step"},
                                                                               {c.scaleStep, "--scale-step"},
                                                                               {c.sizeStep, "--size-step"}};
  for (const auto &[step, name] : steps) {
    if (step)
      out.insert(out.end(), {name, *step});
  }
  struct Named {
    const std::optional<int32_t> &value;
    const char *name;
    const char *const *names;
    int32_t count;
  };
  const Named choices[] = {{c.positionMode, "--position-mode", kModeNames, 3},
                           {c.rotationMode, "--rotation-mode", kModeNames, 3},
                           {c.sizeMode, "--size-mode", kModeNames, 3},
                           {c.scope, "--scope", kScopeNames, 3},
                           {c.target, "--target", kTargetNames, 2}};
  for (const Named &choice : choices) {
    if (choice.value && *choice.value >= 0 && *choice.value < choice.count)
      out.insert(out.end(), {choice.name, choice.names[*choice.value]});
  }
  if (!options.select.empty()) {
    out.push_back("--select");
    // --select is written once, followed by every path.
    out.insert(out.end(), options.select.begin(), options.select.end());
  }
  if (options.table)
    out.push_back("--table");
  return out;
}

int roundCommand(const RoundOptions &options) {
  OutputSet outputs;
  // Every output is checked before the session opens, so a bad -o or a clash with --prefs costs no
  // work.
  if (auto failure = outputs.add(OutputRole::scene, "-o", options.output))
    return report(*failure);
  if (auto problem = checkSceneOutput(options.session.scene, options.output))
    return report(Failure{kBadInput, "-o " + *problem});
  if (auto failure = outputs.checkShared(options.session.prefs.empty() ? nullptr : &options.session.prefs))
    return report(*failure);
  SessionOptions sessionOptions = options.session;
  // When the scene goes to standard output, what the run shows moves to stderr so it does not mix
  // with the scene.
  sessionOptions.shown = outputs.usesStandardOutput() ? stderr : stdout;
  Session session(sessionOptions);
  if (auto failure = session.open())
    return fail(session, *failure);
  if (!options.select.empty()) {
    if (auto failure = selectObjects(session.document(), options.select))
      return fail(session, *failure);
  }

  Host &host = session.host();
  // Invoking with no id starts the module's command, which must open the dialog filled in below.
  if (ActionResult invoked = host.plugins().invoke(); !invoked.ok()) {
    return fail(session, Failure{kModuleFailed, "the module's command did not run: " + invoked.message});
  }
  if (host.dialogs().openWindow() == nullptr) {
    return fail(session, Failure{kModuleFailed, "the module's command opened no dialog"});
  }
  DialogUser user{host};
  if (auto failure = applyChoices(user, options.choices))
    return fail(session, *failure);
  // Read from the dialog after the choices are applied: scale rounding on with kSizeOrScale other
  // than 1 ("scale" in kTargetNames) means sizes are rounded, and kScope 2 is "all".
  const bool roundsSize = user.value(kRoundScale) == 1 && user.value(kSizeOrScale) != 1;
  const bool roundsAll = user.value(kScope) == 2;
  if (ActionResult pressed = host.dialogs().press(kRoundButton); !pressed.ok()) {
    return fail(session, Failure{kModuleFailed, "\"Round\" could not be pressed: " + pressed.message});
  }
  session.timings().mark("round");
  host.dialogs().close();
  session.showUserOutput();
  session.end();
  session.timings().mark("end");
  // Checked only once the session has ended; a failed service stops the command before anything is
  // compared or written.
  if (auto failure = failedService(session))
    return report(*failure);

  // Without a table, the points of a glTF file are compared while the file
  // is written: both only read them, and for ten million points each takes
  // a good part of the run.
  PointComparisons later;
  // With a table, points are compared now; without one, their comparison is gathered in later and
  // run beside the writing.
  Changes changes = compareSessionScene(session, options.table ? nullptr : &later);
  // Objects left unsized are added only when sizes, not scales, were rounded.
  if (roundsSize)
    addObjectsNotSized(session.document(), changes);
  addObjectsKeptFinite(session.document(), changes);
  if (const GltfScene *gltf = session.gltf())
    addSkipReasons(
        session.document(), [gltf](size_t k) { return gltf->objects()[k].locked; }, changes);
  addValuesNotFinite(session.scene(), session.document(), changes);
  session.timings().mark("compare");
  // Before the file: writing moves the document's points into the scene. A
  // reader that stops early (| head) stops the table, not the run.
  if (options.table)
    printTable(session.shown(), session.scene(), session.document());
  std::fflush(session.shown());
  std::optional<Failure> failure;
  // writeResults runs inside compareBeside alongside the deferred comparisons; its failure is
  // captured and reported once compareBeside returns.
  compareBeside(later, changes, [&] { failure = session.writeResults(outputs); });
  if (failure)
    return report(*failure);
  printSummary(stderr, changes);
  session.timings().print(stderr);
  // The hint appears only when objects exist, none was visited and the scope was not all.
  if (changes.visited == 0 && changes.objects > 0 && !roundsAll) {
    std::fprintf(stderr,
                 "hostemu: nothing in the scene is selected; mark objects \"selected\": true, use --select PATH "
                 "or --scope all\n");
  }
  // Unsaved settings are reported last, after every file is written.
  if (auto failure = unsavedSettings(session))
    return report(*failure);
  return kDone;
}

}  // namespace hostemu::cli
