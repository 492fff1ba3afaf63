#include "cli/run_command.h"

#include "cli/changes.h"
#include "cli/output_set.h"
#include "cli/perform_action.h"
#include "core/host_console.h"

#include <cstdio>
#include <tuple>

namespace hostemu::cli {
namespace {

// Every output checked and the journal begun before any work: a refused path
// costs nothing, and the journal is written as it is made.
std::optional<Failure> planOutputs(const RunOptions &options, OutputSet &outputs, SessionOptions &session) {
  const std::tuple<OutputRole, const char *, const std::filesystem::path &> named[] = {
      {OutputRole::scene, "--out", options.outputs.scene},
      {OutputRole::console, "--console", options.outputs.console},
      {OutputRole::journal, "--journal", options.outputs.journal}};
  for (const auto &[role, option, path] : named) {
    if (path.empty())
      continue;
    if (auto failure = outputs.add(role, option, path))
      return failure;
  }
  if (auto failure = outputs.checkShared(options.session.prefs.empty() ? nullptr : &options.session.prefs))
    return failure;
  session.shown = outputs.usesStandardOutput() ? stderr : stdout;
  if (outputs.has(OutputRole::journal)) {
    if (auto failure = outputs.begin(OutputRole::journal))
      return failure;
    session.journalStream = outputs.writer(OutputRole::journal);
  }
  return std::nullopt;
}

}  // namespace

int runCommand(const RunOptions &options) {
  OutputSet outputs;
  SessionOptions sessionOptions = options.session;
  if (auto failure = planOutputs(options, outputs, sessionOptions))
    return report(*failure);
  Session session(sessionOptions);
  // A run that stops leaves every output as it was: the console and the
  // journal of a module that failed to start were shown as they came.
  auto stop = [&](const Failure &failure) {
    session.end();
    outputs.discard();
    return report(failure);
  };
  if (auto failure = session.open())
    return stop(*failure);
  for (const Action &action : options.actions) {
    std::optional<Failure> failure = performAction(session, action);
    session.showUserOutput();
    if (!failure)
      failure = failedService(session);
    if (failure)
      return stop(*failure);
  }
  session.timings().mark("actions");
  session.end();
  session.timings().mark("end");
  if (auto failure = failedService(session))
    return stop(*failure);

  Changes changes = compareSessionScene(session);
  addWarnedObjects(session.host().console().lines(), changes);
  addObjectsKeptFinite(session.document(), changes);
  if (const GltfScene *gltf = session.gltf())
    addSkipReasons(
        session.document(), [gltf](size_t k) { return gltf->objects()[k].locked; }, changes);
  addValuesNotFinite(session.scene(), session.document(), changes);
  session.timings().mark("compare");
  if (auto failure = session.writeResults(outputs))
    return report(*failure);
  printSummary(stderr, changes);
  session.timings().print(stderr);
  if (auto failure = unsavedSettings(session))
    return report(*failure);
  return kDone;
}

}  // namespace hostemu::cli
