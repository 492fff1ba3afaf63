/*
 * Drives the module through the host as a user would: the constructor loads the built module, runs
 * its command through the plugins service, then sets the dialog's gadgets; pressRound presses the
 * dialog's "Round" button; the destructor closes the dialog and ends the loader. Any step the host
 * refuses prints one line to stderr and exits with status 1, so a benchmark never measures a
 * half-set dialog. KernelHandedOut sums three kernel counters.
 */
#include "module_user.h"

#include "core/host_kernel.h"
#include "ids.h"
#include "services/dialogs.h"
#include "services/plugins.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {
namespace {

// Never returns, so callers need no path after a failed step.
[[noreturn]] void Stop(const std::string &what) {
  std::fprintf(stderr, "kwantel_bench: %s\n", what.c_str());
  std::exit(1);
}

// The value given to the selection gadget; gadget values all pass through set as doubles.
constexpr double kAllObjects = 2.0;

}  // namespace

// Order matters: the command must run before any set, since running it is what opens the dialog
// the gadgets belong to.
ModuleUser::ModuleUser(hostemu::Host &host, const RoundChoice &choice) : host_(host), loader_(host) {
  if (hostemu::LoadResult loaded = loader_.load(KWANTEL_BENCH_MODULE); !loaded.ok())
    Stop("the module did not load: " + loaded.message);
  if (hostemu::ActionResult invoked = host_.plugins().invoke(); !invoked.ok())
    Stop("the module's command did not run: " + invoked.message);
  // The checkboxes first: they enable the fields below them.
  set(kwantel::ID_ROUND_POSITION, choice.position ? 1.0 : 0.0);
  set(kwantel::ID_ROUND_ROTATION, choice.rotation ? 1.0 : 0.0);
  set(kwantel::ID_ROUND_SCALE, choice.scale ? 1.0 : 0.0);
  // With scale off the size-or-scale field keeps its own value.
  if (choice.scale)
    set(kwantel::ID_SIZE_OR_SCALE, choice.target);
  set(kwantel::ID_SELECTION, kAllObjects);
}

// The dialog is closed while the module is still loaded; only then is the loader ended.
ModuleUser::~ModuleUser() {
  host_.dialogs().close();
  loader_.end();
}

void ModuleUser::set(int32_t id, double value) {
  if (hostemu::ActionResult result = host_.dialogs().set(id, value); !result.ok())
    Stop("the dialog refused gadget " + std::to_string(id) + ": " + result.message);
}

void ModuleUser::pressRound() {
  if (hostemu::ActionResult pressed = host_.dialogs().press(kwantel::ID_ROUND_BUTTON); !pressed.ok())
    Stop("\"Round\" could not be pressed: " + pressed.message);
}

// A running total, so the difference of two readings is what was handed out between them.
uint64_t KernelHandedOut(hostemu::Host &host) {
  const hostemu::Kernel &kernel = host.kernel();
  return kernel.blocksHandedOut() + kernel.stringsHandedOut() + kernel.objectArraysHandedOut();
}

}  // namespace bench
