// hostemu: the host emulator from the command line.
//   hostemu run    the application with the module loaded, worked by a script
//   hostemu round  the module's rounding of a scene file, in batch
//   hostemu validate  the module under hostile conditions
//   hostemu serve  the application in a browser page (Linux)
#include "cli/actions.h"
#include "cli/program_location.h"
#include "cli/round_batch.h"
#include "cli/round_command.h"
#include "cli/run_command.h"
#include "cli/typed_number.h"
#include "files/file_replace.h"
#include "files/scene_formats.h"
#include "files/terminal_text.h"
#include "files/whole_file.h"
#include "validate/validator.h"
#ifdef HOSTEMU_SERVE
#include "web/serve_command.h"
#endif

#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <new>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace hostemu::cli;

// The names the user types for each choice, mapped to the number the module's dialog field takes;
// addChoice looks each typed name up in one of these maps.
const std::map<std::string, int32_t> kModes = {{"nearest", 0}, {"lowest", 1}, {"highest", 2}};
const std::map<std::string, int32_t> kScopes = {{"selected-and-children", 0}, {"selected", 1}, {"all", 2}};
const std::map<std::string, int32_t> kTargets = {{"size", 0}, {"scale", 1}};

// When the program file's location is known, the default module path is put beside it and
// normalized to drop . and .. parts; otherwise it stays relative and resolves from the current
// folder.
std::filesystem::path defaultModule() {
  std::filesystem::path program = programFile();
  if (program.empty())
    return defaultModuleRelativeToProgram();
  return (program.parent_path() / defaultModuleRelativeToProgram()).lexically_normal();
}

// A step as the user typed it: a number, checked against the field's limits
// once the dialog is open.
CLI::Option *addStep(CLI::App &app, const char *name, std::optional<std::string> &target, const char *help) {
  // An empty string from the lambda means accepted in CLI11; anything readTypedNumber calls
  // notNumber is refused with the reader's own problem text. The typed text itself is kept, not a
  // parsed number, so the field's limits can be applied later.
  const CLI::Validator number(
      [](std::string &typed) {
        TypedNumberRead read = readTypedNumber(typed);
        return read.kind == TypedNumber::notNumber ? typed + ": " + read.problem : std::string();
      },
      "NUMBER");
  // target is captured by reference, so it must outlive parsing; the callers pass fields of
  // options declared in runProgram.
  return app
      .add_option_function<std::string>(
          name, [&target](const std::string &typed) { target = typed; }, help)
      ->type_name("X")
      ->check(number);
}

CLI::Option *addChoice(CLI::App &app, const char *name, std::optional<int32_t> &target,
                       const std::map<std::string, int32_t> &names, const char *help) {
  // The IsMember check refuses any name not in the map before the callback runs, so at() is only
  // reached with a known name.
  return app
      .add_option_function<std::string>(
          name, [&target, &names](const std::string &text) { target = names.at(text); }, help)
      ->check(CLI::IsMember(names));
}

// The path options, for the check that none was given empty.
std::vector<const CLI::Option *> addSessionOptions(CLI::App &app, SessionOptions &session, std::string &module,
                                                   bool timings = true) {
  // serve passes timings as false, so only run and round offer --timings.
  if (timings)
    app.add_flag("--timings", session.timings, "print on stderr how long each phase took");
  const CLI::Option *moduleOption =
      app.add_option("--module", module, "the module to load (default: " + defaultModule().string() + ")")
          ->type_name("PATH");
  const CLI::Option *prefsOption =
      app.add_option("--prefs", session.prefs,
                     "the preference file: read at start (a missing file is an empty store), replaced on every store")
          ->type_name("FILE");
  // Only the two path options are returned, because --timings is a flag with no path that could be
  // empty.
  return {moduleOption, prefsOption};
}

// glTF rotations are quaternions; the module sees three angles.
const char kEulerHelp[] =
    "how a glTF rotation is shown as three angles: the axes in the order they turn, about fixed axes: xyz "
    "(default) R = Rz*Ry*Rx, xzy R = Ry*Rz*Rx, yxz R = Rz*Rx*Ry, yzx R = Rx*Rz*Ry, zxy R = Ry*Rx*Rz, zyx R = "
    "Rx*Ry*Rz";

void addEulerOrder(CLI::App &app, SessionOptions &session) {
  // The IsMember check lets only the six listed names reach the callback, which dereferences what
  // eulerOrderOfName returns.
  app.add_option_function<std::string>(
         "--euler-order",
         [&session](const std::string &name) { session.eulerOrder = *hostemu::eulerOrderOfName(name); }, kEulerHelp)
      ->check(CLI::IsMember({"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"}))
      ->type_name("ORDER");
}

// A path option that was given with an empty value: an unset variable in a
// script, most likely. Refused rather than read as "not given".
std::optional<Failure> emptyPathGiven(const std::vector<const CLI::Option *> &options) {
  // Options that were not given are skipped, so only an explicitly empty value, such as --out "",
  // is refused. Every value of a repeated option is looked at, and the first empty value found
  // names its option in the failure.
  for (const CLI::Option *option : options) {
    if (option->count() == 0)
      continue;
    for (const std::string &value : option->results()) {
      if (value.empty()) {
        return Failure{kBadInput, option->get_name() + ": the path is empty (an unset variable?); give a path"};
      }
    }
  }
  return std::nullopt;
}

// The actions of a script file; a script that starts with a byte-order mark
// is read as well.
std::optional<Failure> readScript(const std::filesystem::path &script, ActionList &actions) {
  const std::string named = "--script " + script.string();
  std::error_code error;
  // A folder is refused with its own message before any read. Errors from file_size are not
  // reported here, since the read below reports them; only a size known to be too large for memory
  // is refused up front.
  if (std::filesystem::is_directory(script, error))
    return Failure{kBadInput, named + ": is a folder; give the path of a script file"};
  const uintmax_t size = std::filesystem::file_size(script, error);
  if (!error && !hostemu::mayFitInMemory(size)) {
    return Failure{kBadInput, "not enough memory to read " + script.string() + " (" + std::to_string(size) +
                                  " bytes); a script of that size is no script"};
  }
  std::string text;
  // Every outcome of readWholeFile gets a message; failing to open the file and failing to read it
  // share one.
  switch (hostemu::readWholeFile(script, text)) {
    case hostemu::WholeRead::done:
      break;
    case hostemu::WholeRead::outOfMemory:
      return Failure{kBadInput, "not enough memory to read " + script.string()};
    case hostemu::WholeRead::cannotOpen:
    case hostemu::WholeRead::failed:
      return Failure{kBadInput, named + ": cannot be read; give the path of a script file"};
  }
  // Problems in the script are not returned here; they are left in actions.error, which the caller
  // reports after parsing.
  actions = parseActions(text, script.string(), false);
  return std::nullopt;
}

// Declared ahead so that main can call it; it is defined after main in the same unnamed namespace.
int runProgram(int argc, char **argv);

}  // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
  // The same bytes on every platform: lines end in \n, not \r\n.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // A reader that goes away (| head) ends the printing, not the run.
  hostemu::ignoreBrokenPipes();
  // Any exception that escapes a command ends the program through report with kBadInput and one
  // line. Running out of memory gets its own wording, and any other std::exception carries its
  // what() text.
  try {
    return runProgram(argc, argv);
  } catch (const std::bad_alloc &) {
    return report(Failure{kBadInput, "not enough memory to go on; nothing written"});
  } catch (const std::exception &error) {
    return report(
        Failure{kBadInput, std::string("stopped by an internal error (") + error.what() + "); nothing written"});
  }
}

namespace {

int runProgram(int argc, char **argv) {
  CLI::App app{
      "hostemu: the host emulator for the Kwantel module. It loads the module as the 3D application does and\n"
      "offers every service the module calls: documents, dialogs, preferences, resources, a console.",
      "hostemu"};
  // At most one subcommand is allowed; zero is also allowed, so a bare --help reaches the
  // top-level help.
  app.require_subcommand(0, 1);
  // Options start with - or --, on Windows too: a path such as /tmp/scene.json
  // is an argument, not a Windows-style /option.
  app.allow_windows_style_options(false);
  app.footer(
      "Exit status: 0 done; 1 the module was refused or failed to start; 2 bad command line, bad input file\n"
      "or refused action (one line on stderr says which; no output file is written).\n"
      "Run 'hostemu run --help', 'hostemu round --help' or 'hostemu validate --help' for the options of each\n"
      "command.");

#ifdef HOSTEMU_SERVE
  // hostemu serve
  hostemu::web::ServeOptions serve;
  std::string serveModule;
  CLI::App *serveApp = app.add_subcommand(
      "serve", "the application in a browser page: the module's dialog, the scene in 3D, Round, Undo and Redo");
  // When SCENE is not given, serve.session.scene stays as it was, which serve treats as an empty
  // document.
  serveApp->add_option("SCENE", serve.session.scene, "the scene to open (default: an empty document)")
      ->type_name("SCENE");
  addSessionOptions(*serveApp, serve.session, serveModule, false);
  addEulerOrder(*serveApp, serve.session);
  // default_val shows the port already in serve.port in the help, and that port is kept when
  // --port is not given.
  serveApp->add_option("--port", serve.port, "the port on 127.0.0.1; 0 picks a free one")
      ->type_name("N")
      ->default_val(serve.port);
  // Where the page's files are, when not beside the program; for development.
  serveApp->add_option("--page", serve.page)->group("");
  serveApp->footer(
      "Prints the address to open, with a token that every request must carry. Serves 127.0.0.1 only. One\n"
      "module and one document live as long as the server; Ctrl-C ends the module as the application does\n"
      "when it quits (the preference file stays whole) and stops the server.");
#endif

  // hostemu run
  RunOptions run;
  // The module path is read into a string rather than into the session, so that "not given" can be
  // told apart and replaced by defaultModule after parsing; round and serve do the same.
  std::string runModule;
  std::filesystem::path script;
  std::string inlineActions;
  CLI::App *runApp = app.add_subcommand("run", "load the module, perform user actions, write what came of them");
  // runPaths holds only --module and --prefs for now; the other path options of run are added to
  // the check after parsing.
  std::vector<const CLI::Option *> runPaths = addSessionOptions(*runApp, run.session, runModule);
  CLI::Option *sceneOption =
      runApp->add_option("--scene", run.session.scene, "the scene to open as the active document (default: empty)")
          ->type_name("FILE");
  addEulerOrder(*runApp, run.session);
  runApp->add_option("--host-version", run.session.hostVersion, "the host version the module is given")
      ->type_name("N")
      ->default_val(run.session.hostVersion);
  CLI::Option *outOption =
      runApp->add_option("--out", run.outputs.scene, "write the scene after the actions ('-': standard output)")
          ->type_name("FILE");
  CLI::Option *consoleOption =
      runApp->add_option("--console", run.outputs.console, "write the console lines as JSON lines")->type_name("FILE");
  CLI::Option *journalOption =
      runApp->add_option("--journal", run.outputs.journal, "write every host service call as JSON lines")
          ->type_name("FILE");
  CLI::Option *scriptOption =
      runApp->add_option("--script", script, "the actions, one a line ('#' starts a comment)")->type_name("FILE");
  CLI::Option *doOption =
      runApp->add_option("--do", inlineActions, "the actions, separated by ';'")->type_name("\"ACTION; ...\"");
  // CLI11 refuses --script together with --do as a parse error. With neither given, the --do
  // branch below parses the empty inlineActions.
  scriptOption->excludes(doOption);
  runApp->footer(
      "Actions:\n"
      "  invoke              pick the command from the menu\n"
      "  set ID VALUE        change gadget ID: checkbox 0 or 1, combo box a child's value, number field the\n"
      "                      value as typed (degrees for an angle field)\n"
      "  press ID            click button ID or pick menu item ID\n"
      "  close               close the dialog window\n"
      "  select PATH ...     make exactly these objects the selection (names joined by '/' from the top\n"
      "                      level; a bare name must be unique; quote names with spaces)\n"
      "  undo, redo          one step of the document's undo history\n"
      "  restart             end and unload the module, load and start it again\n"
      "  dialog              print every gadget of the open dialog as a JSON line");

  // hostemu round
  RoundOptions round;
  std::string roundModule;
  std::vector<std::filesystem::path> roundInputs;
  CLI::App *roundApp =
      app.add_subcommand("round", "round scene files through the module's dialog, as a user pressing Round");
  // SCENE is required and may repeat; with more than one, --output must name a folder that already
  // exists, which is checked after parsing.
  CLI::Option *roundSceneOption =
      roundApp
          ->add_option("SCENE", roundInputs,
                       "the scene file to round: .json, .gltf or .glb; several go into the folder OUT, each under "
                       "its own name")
          ->required()
          ->type_name("SCENE...");
  CLI::Option *roundOutputOption =
      roundApp
          ->add_option("-o,--output", round.output,
                       "where to write the rounded scene (a folder for several; '-': standard output)")
          ->required()
          ->type_name("OUT");
  std::vector<const CLI::Option *> roundPaths = addSessionOptions(*roundApp, round.session, roundModule);
  addEulerOrder(*roundApp, round.session);
  roundApp
      ->add_option("--select", round.select,
                   "select exactly these objects first (names joined by '/' from the top level, as select in run); "
                   "by default the file's selection, for glTF the default scene's root nodes")
      ->type_name("PATH ...");
  RoundChoices &choices = round.choices;
  // These callbacks run only for options that were given, so a choice not on the command line is
  // never assigned here and keeps its saved or default value.
  addChoice(*roundApp, "--scope", choices.scope, kScopes, "which objects to round");
  addChoice(*roundApp, "--target", choices.target, kTargets, "whether Round Scale/Size acts on size or on scale");
  // The callback gets a net count: each --position adds one and each --no-position subtracts one.
  // For example, giving both once yields 0 and turns rounding of positions off.
  roundApp->add_flag_function(
      "--position,!--no-position", [&choices](int64_t n) { choices.position = n > 0; }, "round positions (or not)");
  roundApp->add_flag_function(
      "--rotation,!--no-rotation", [&choices](int64_t n) { choices.rotation = n > 0; }, "round rotations (or not)");
  roundApp->add_flag_function(
      "--scale,!--no-scale", [&choices](int64_t n) { choices.scale = n > 0; }, "round scale or size (or not)");
  roundApp->add_flag_function(
      "--warnings,!--no-warnings", [&choices](int64_t n) { choices.warnings = n > 0; },
      "write warnings about objects that cannot be sized to the console");
  addStep(*roundApp, "--position-step", choices.positionStep, "step for positions");
  // The rotation step keeps the NUMBER check but shows DEG as its type in the help.
  addStep(*roundApp, "--rotation-step", choices.rotationStep, "step for rotations, in degrees")->type_name("DEG");
  addStep(*roundApp, "--scale-step", choices.scaleStep, "step for scale");
  addStep(*roundApp, "--size-step", choices.sizeStep, "step for sizes");
  addChoice(*roundApp, "--position-mode", choices.positionMode, kModes, "rounding of positions");
  addChoice(*roundApp, "--rotation-mode", choices.rotationMode, kModes, "rounding of rotations");
  addChoice(*roundApp, "--size-mode", choices.sizeMode, kModes, "rounding of size and of scale");
  roundApp->add_flag("--table", round.table, "print a before/after table of every object");
  roundApp->footer(
      "Options that are not given keep the saved settings (--prefs), or the defaults.\n"
      "A .gltf or .glb comes back with only the rounded values, points and bounds changed; a .gltf is written\n"
      "with its buffers beside it under the output's name. Several files are rounded at once, one process\n"
      "each; the exit status is not 0 when any failed.");

  // hostemu validate
  hostemu::validate::ValidateOptions validate;
  std::string validateModule;
  bool listChecks = false;
  CLI::App *validateApp =
      app.add_subcommand("validate", "run the module through a battery of checks under hostile conditions");
  // validate takes no session options, only a module, which gets its default after parsing as the
  // other commands' modules do.
  validateApp->add_option("--module", validateModule, "the module to check (default: " + defaultModule().string() + ")")
      ->type_name("PATH");
  // CLI::Range refuses a level outside 1 to 10 as a parse error.
  validateApp->add_option("--level", validate.level, "how hard to push: 1 (quick) to 10 (long)")
      ->check(CLI::Range(1, 10))
      ->default_val(validate.level);
  validateApp->add_option("--seed", validate.seed, "the seed of the random checks; a run's report names its seed")
      ->type_name("N");
  validateApp->add_option("--json", validate.json, "also write the report as JSON")->type_name("FILE");
  validateApp->add_option("--check", validate.only, "run only this check (repeatable)")->type_name("NAME");
  validateApp->add_flag("--list", listChecks, "list the checks and their levels");
  // How the validator starts a check's child process where it cannot fork; not for users.
  validateApp->add_option("--child-scratch", validate.childScratch)->group("");
  validateApp->footer(
      "Each check runs in a process of its own with a time limit and ends PASSED, FAILED, CRASHED, TIMEOUT,\n"
      "SKIPPED or WARNING. Exit status: 0 when none failed, crashed or timed out; 1 when one did; 2 bad\n"
      "command line.");

  // With no arguments at all, the top-level help goes to standard output and the run ends with
  // kDone before CLI11 parses anything.
  if (argc <= 1) {
    std::printf("%s", app.help().c_str());
    return kDone;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    // CLI11 throws CallForHelp for --help wherever it appears; the help printed is that of the
    // subcommand already parsed, or the top level when none was.
    const CLI::App *asked = runApp->parsed()        ? runApp
                            : roundApp->parsed()    ? roundApp
                            : validateApp->parsed() ? validateApp
                                                    : &app;
#ifdef HOSTEMU_SERVE
    if (serveApp->parsed())
      asked = serveApp;
#endif
    std::printf("%s", asked->help().c_str());
    return kDone;
  } catch (const CLI::ParseError &error) {
    // Every other parse error becomes a single line on stderr and the kBadInput status.
    return report(Failure{kBadInput, std::string(error.what()) + "; see hostemu --help"});
  }
  // Parsing succeeded with top-level options only and no subcommand, so the top-level help is
  // printed.
  if (app.get_subcommands().empty()) {
    std::printf("%s", app.help().c_str());
    return kDone;
  }

  if (runApp->parsed()) {
    // Now that run was chosen, its remaining path options join the check, and an empty value for
    // any of them is refused before anything is loaded.
    runPaths.insert(runPaths.end(), {sceneOption, outOption, consoleOption, journalOption, scriptOption});
    if (auto failure = emptyPathGiven(runPaths))
      return report(*failure);
    run.session.module = runModule.empty() ? defaultModule() : std::filesystem::path(runModule);
    // A journal of host service calls is recorded only when a journal file was named.
    run.session.journal = !run.outputs.journal.empty();
    ActionList actions;
    if (scriptOption->count() > 0) {
      if (auto failure = readScript(script, actions))
        return report(*failure);
    } else {
      actions = parseActions(inlineActions, "--do", true);
    }
    // Action errors from a script file and from --do text are reported the same way here, before
    // the module is loaded.
    if (!actions.error.empty())
      return report(Failure{kBadInput, actions.error});
    run.actions = std::move(actions.actions);
    // checkSceneOutput is given both the input scene and the --out path; any problem it returns is
    // refused under the option's name before the command runs.
    if (auto problem = hostemu::checkSceneOutput(run.session.scene, run.outputs.scene))
      return report(Failure{kBadInput, "--out " + *problem});
    return runCommand(run);
  }
  if (validateApp->parsed()) {
    // --list prints the checks and ends without loading any module.
    if (listChecks) {
      hostemu::validate::printCheckList();
      return kDone;
    }
    validate.module = validateModule.empty() ? defaultModule() : std::filesystem::path(validateModule);
    return hostemu::validate::validateCommand(validate);
  }
#ifdef HOSTEMU_SERVE
  if (serveApp->parsed()) {
    serve.session.module = serveModule.empty() ? defaultModule() : std::filesystem::path(serveModule);
    return hostemu::web::serveCommand(serve);
  }
#endif
  // Parsing succeeded with a subcommand that is not run, validate or serve, which leaves round;
  // its SCENE and --output join the empty-path check.
  roundPaths.insert(roundPaths.end(), {roundSceneOption, roundOutputOption});
  if (auto failure = emptyPathGiven(roundPaths))
    return report(*failure);
  round.session.module = roundModule.empty() ? defaultModule() : std::filesystem::path(roundModule);
  std::error_code error;
  // The error_code overload makes a missing or unreadable --output count as "not a folder" instead
  // of throwing.
  const bool intoFolder = std::filesystem::is_directory(round.output, error);
  // Several inputs need a folder that already exists; roundFiles runs each file in a process of
  // its own and writes it there under its own name.
  if (roundInputs.size() > 1) {
    if (!intoFolder) {
      std::fprintf(stderr,
                   "hostemu: -o %s: with several scene files, give the folder to write them into (it must "
                   "exist)\n",
                   round.output.string().c_str());
      return kBadInput;
    }
    return roundFiles(round, roundInputs, round.output);
  }
  // With a single input, that file becomes the session's scene. When --output is a folder, the
  // file name of the input is added to it: for example, -o out with scenes/a.gltf writes
  // out/a.gltf.
  round.session.scene = roundInputs.front();
  if (intoFolder)
    round.output /= round.session.scene.filename();
  return roundCommand(round);
}

}  // namespace
