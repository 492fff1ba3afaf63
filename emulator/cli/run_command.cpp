#include "cli/run_command.h"

#include "cli/changes.h"
#include "cli/perform_action.h"
#include "core/host_console.h"

#include <cstdio>

namespace hostemu::cli {

int runCommand(const RunOptions &options) {
  Session session(options.session);
  if (auto failure = session.open()) {
    session.end();
    std::fprintf(stderr, "hostemu: %s\n", failure->message.c_str());
    // The console and the journal say why a module failed; the scene is not
    // written, since nothing was done to it.
    if (failure->status == kModuleFailed) {
      if (auto unwritten = session.writeResults(OutputFiles{{}, options.outputs.console, options.outputs.journal})) {
        std::fprintf(stderr, "hostemu: %s\n", unwritten->message.c_str());
      }
    }
    return failure->status;
  }
  for (const Action &action : options.actions) {
    std::optional<Failure> failure = performAction(session, action);
    session.showUserOutput();
    if (failure) {
      session.end();
      std::fprintf(stderr, "hostemu: %s\n", failure->message.c_str());
      return failure->status;
    }
  }
  session.timings().mark("actions");
  session.end();
  session.timings().mark("end");

  Changes changes = compareSessionScene(session);
  addWarnedObjects(session.host().console().lines(), changes);
  addObjectsKeptFinite(session.document(), changes);
  if (const GltfScene *gltf = session.gltf())
    addSkipReasons(
        session.document(), [gltf](size_t k) { return gltf->objects()[k].locked; }, changes);
  session.timings().mark("compare");
  if (auto failure = session.writeResults(options.outputs)) {
    std::fprintf(stderr, "hostemu: %s\n", failure->message.c_str());
    return failure->status;
  }
  printSummary(stderr, changes);
  warnIfSettingsUnsaved(session);
  session.timings().print(stderr);
  return kDone;
}

}  // namespace hostemu::cli
