// Checks of Round on scenes: small and odd scenes, a very deep chain, a very
// large scene, undo and redo bit for bit, and a seeded random session of
// everything a user does.
#include "services/dialogs.h"
#include "services/plugins.h"
#include "validate/check_support.h"
#include "validate/child_process.h"

#include <cmath>
#include <functional>

namespace hostemu::validate {
namespace {

// Dialog gadget id that checkScenes sets to 0 for "rounding size" and to 1 for "rounding scale".
inline constexpr int32_t kTarget = 1110;

// Empty when the command was invoked and a dialog window is open afterwards.
std::string openDialog(Rig &rig) {
  if (std::string problem = refusal(rig.host().plugins().invoke(), "invoke"); !problem.empty())
    return problem;
  return rig.host().dialogs().openWindow() ? std::string() : "invoke opened no window";
}

// Takes a snapshot, presses Round, and passes the new snapshot to firstNonFinite with the earlier
// one as reference. Returns an empty string when both the press and that check pass.
std::string roundAndJudge(Rig &rig, const std::string &when) {
  Snapshot before = snapshot(rig.document());
  if (std::string problem = refusal(rig.host().dialogs().press(kRound), "Round " + when); !problem.empty())
    return problem;
  if (std::string problem = firstNonFinite(snapshot(rig.document()), before); !problem.empty())
    return "Round " + when + ": " + problem;
  return {};
}

using SceneMaker = std::function<void(Document &)>;

// Gives the object a transform with no whole-number components, so Round has values to change.
// Returns a reference to the object held by the document.
HostObject &pointObject(Document &document, const char *name, std::vector<HostVector> points) {
  HostObject &o = document.addObject(nullptr, name, ObjectKind::pointObject);
  o.position = {0.4, 1.6, -2.3};
  o.rotation = {0.3, -0.01, 2.0};
  o.scale = {1.04, 0.96, 2.51};
  o.points = std::move(points);
  return o;
}

const std::vector<HostVector> kBoxPoints = {{-1.6, -0.4, -1.0}, {1.6, 0.4, 1.0}, {0.2, -0.3, 0.9}};

}  // namespace

// One started Rig is used for every scene, and each scene is built twice, once per target value,
// in a fresh document. Each pass opens the dialog, sets scope to all and the target, presses
// Round, and checks that objects whose points are locked kept them.
CheckResult checkScenes(CheckContext &context) {
  // Captured by value by the NaN scene's lambda.
  const double nan = std::nan("");
  const std::pair<const char *, SceneMaker> scenes[] = {
      {"an empty scene", [](Document &) {}},
      {"one null object",
       [](Document &d) {
         d.addObject(nullptr, "Null", ObjectKind::nullObject).position = {0.4, 0.6, -7.5};
       }},
      {"one point object", [](Document &d) { pointObject(d, "Box", kBoxPoints); }},
      {"a point object with no points", [](Document &d) { pointObject(d, "Empty", {}); }},
      {"a point object with one point",
       [](Document &d) {
         pointObject(d, "Dot", {{0.3, 0.3, 0.3}});
       }},
      {"points all at one place",
       [](Document &d) {
         pointObject(d, "Flat", {{2.0, 2.0, 2.0}, {2.0, 2.0, 2.0}});
       }},
      {"points with NaN",
       [nan](Document &d) {
         pointObject(d, "Poisoned", {{nan, 0.0, 1.0}, {1.0, nan, nan}, {0.5, 0.5, 0.5}});
         pointObject(d, "Healthy", kBoxPoints);
       }},
      {"locked points", [](Document &d) { pointObject(d, "Locked", kBoxPoints).pointsLocked = true; }},
      {"a random scene",
       [&context](Document &d) {
         std::unique_ptr<Document> random = randomScene(context.random, 60);
         for (HostObject *o = random->firstObject(); o != nullptr; o = Document::nextInTree(o)) {
           // Children of the copied objects are dropped, so the copy holds only the top level of
           // the random scene.
           if (o->parent() == nullptr) {
             // Only top-level copies: the shape matters less than the values here.
             HostObject &copy = d.addObject(nullptr, o->name, o->kind);
             copy.position = o->position;
             copy.rotation = o->rotation;
             copy.scale = o->scale;
             copy.points = o->points;
             copy.pointsLocked = o->pointsLocked;
           }
         }
       }},
  };
  Rig rig(context);
  if (LoadResult loaded = rig.start(); !loaded.ok())
    return CheckResult::failed(loaded.message);
  for (const auto &[name, make] : scenes) {
    for (int32_t target : {0, 1}) {
      auto document = std::make_unique<Document>();
      make(*document);
      rig.setDocument(std::move(document));
      const std::string when = std::string("on ") + name + (target == 0 ? ", rounding size" : ", rounding scale");
      if (std::string problem = openDialog(rig); !problem.empty())
        return CheckResult::failed(when + ": " + problem);
      // Scope is set before the target, and each set must be accepted.
      for (const auto &[id, value] : {std::pair{kScope, double(kScopeAll)}, std::pair{kTarget, double(target)}}) {
        if (std::string problem = refusal(rig.host().dialogs().set(id, value), "set " + std::to_string(id));
            !problem.empty())
          return CheckResult::failed(when + ": " + problem);
      }
      // Taken separately from roundAndJudge's own snapshot, for the locked-points comparison
      // below.
      const Snapshot before = snapshot(rig.document());
      if (std::string problem = roundAndJudge(rig, when); !problem.empty())
        return CheckResult::failed(problem);
      const Snapshot after = snapshot(rig.document());
      // Pairs the objects by index, so both snapshots must list them in the same order.
      for (size_t i = 0; i < after.size(); ++i) {
        // Only the points are the host's to keep; the values may round.
        ObjectValues points = before[i];
        points.points = after[i].points;
        if (after[i].object->pointsLocked && !firstDifference({points}, {before[i]}, "").empty()) {
          return CheckResult::failed(when + ": the points the host keeps locked changed");
        }
      }
    }
  }
  rig.end();
  if (std::string left = leftovers(rig.host()); !left.empty())
    return CheckResult::failed("after the end: " + left);
  return CheckResult::passed();
}

// Builds a chain of 100000 nested objects, each the child of the previous, with only the last one
// a point object. Everything runs on a thread with a 512 KiB stack. Round must reach the deepest
// object: its position (0.4, 1.6, -2.3) must become exactly (0, 2, -2).
CheckResult checkDeepChain(CheckContext &context) {
  constexpr size_t kDepth = 100000;
  // Far less than a recursion over the chain would need.
  constexpr size_t kStackBytes = 512 * 1024;
  // Set by the body through the reference capture; stays passed unless a step fails.
  CheckResult result = CheckResult::passed();
  auto body = [&] {
    Rig rig(context);
    auto document = std::make_unique<Document>();
    HostObject *parent = nullptr;
    for (size_t i = 0; i < kDepth; ++i) {
      HostObject &o = document->addObject(parent, "Link " + std::to_string(i),
                                          i + 1 == kDepth ? ObjectKind::pointObject : ObjectKind::nullObject);
      o.position = {0.4, 1.6, -2.3};
      parent = &o;
    }
    parent->points = kBoxPoints;
    // Only the root is selected and the scope is left as the dialog opens. The final check still
    // demands that the deepest object was rounded.
    document->firstObject()->selected = true;
    // Kept before the document is handed to the Rig. Moving the unique_ptr does not move the
    // Document or the objects it holds.
    HostObject *deepest = parent;
    rig.setDocument(std::move(document));
    if (LoadResult loaded = rig.start(); !loaded.ok()) {
      result = CheckResult::failed(loaded.message);
      return;
    }
    if (std::string problem = openDialog(rig); !problem.empty()) {
      result = CheckResult::failed(problem);
      return;
    }
    if (std::string problem = roundAndJudge(rig, "on the chain"); !problem.empty()) {
      result = CheckResult::failed(problem);
      return;
    }
    const HostVector &p = deepest->position;
    // Exact comparisons, because rounding to whole numbers must give exact values. hex prints the
    // bits that were found.
    if (p.x != 0.0 || p.y != 2.0 || p.z != -2.0) {
      result = CheckResult::failed("the deepest object's position is (" + hex(p.x) + ", " + hex(p.y) + ", " + hex(p.z) +
                                   "), not rounded to (0, 2, -2): the pass did not reach the end of the chain");
      return;
    }
    rig.end();
    if (std::string left = leftovers(rig.host()); !left.empty())
      result = CheckResult::failed("after the end: " + left);
  };
  // Without the small-stack thread the body never runs, so the check warns instead of failing.
  if (!runOnSmallStack(body, kStackBytes))
    return CheckResult::warning("no thread with a stack of " + std::to_string(kStackBytes) + " bytes could be made");
  return result;
}

// One million top-level objects, one in ten a point object, all with y = 1.6. With scope all,
// every y must become exactly 2.0. A single undo must then bring back the snapshot taken before
// Round, value for value.
CheckResult checkMillionObjects(CheckContext &context) {
  constexpr size_t kObjects = 1000000;
  Rig rig(context);
  auto document = std::make_unique<Document>();
  for (size_t i = 0; i < kObjects; ++i) {
    HostObject &o = document->addObject(nullptr, "O", i % 10 == 0 ? ObjectKind::pointObject : ObjectKind::nullObject);
    // x varies with i % 7 (for example i = 3 gives 3.4), while y is the same for all objects and
    // is what gets checked.
    o.position = {0.4 + double(i % 7), 1.6, -2.3};
    if (o.isPointObject())
      o.points = kBoxPoints;
  }
  rig.setDocument(std::move(document));
  if (LoadResult loaded = rig.start(); !loaded.ok())
    return CheckResult::failed(loaded.message);
  if (std::string problem = openDialog(rig); !problem.empty())
    return CheckResult::failed(problem);
  if (std::string problem = refusal(rig.host().dialogs().set(kScope, kScopeAll), "set scope"); !problem.empty())
    return CheckResult::failed(problem);
  const Snapshot before = snapshot(rig.document());
  if (std::string problem = roundAndJudge(rig, "on a million objects"); !problem.empty())
    return CheckResult::failed(problem);
  for (const ObjectValues &values : snapshot(rig.document())) {
    if (values.position.y != 2.0)
      return CheckResult::failed("object " + Document::pathOf(values.object) + " was not rounded");
  }
  if (!rig.document().undo())
    return CheckResult::failed("the pass left nothing to undo");
  if (std::string problem = firstDifference(snapshot(rig.document()), before, "after undo"); !problem.empty())
    return CheckResult::failed(problem);
  return CheckResult::passed();
}

// Applies random settings to a random scene and then forces scope to all, so the random choice
// cannot narrow it. Round must add exactly one undo step. Undo and redo, done twice, must restore
// the before and after snapshots exactly.
CheckResult checkUndoRedo(CheckContext &context) {
  Rig rig(context);
  rig.setDocument(randomScene(context.random, 200));
  if (LoadResult loaded = rig.start(); !loaded.ok())
    return CheckResult::failed(loaded.message);
  if (std::string problem = openDialog(rig); !problem.empty())
    return CheckResult::failed(problem);
  if (std::string problem = setRandomSettings(rig.host(), context.random); !problem.empty())
    return CheckResult::failed(problem);
  if (std::string problem = refusal(rig.host().dialogs().set(kScope, kScopeAll), "set scope"); !problem.empty())
    return CheckResult::failed(problem);
  const Snapshot before = snapshot(rig.document());
  const size_t steps = rig.document().undoStepCount();
  if (std::string problem = roundAndJudge(rig, "on a random scene"); !problem.empty())
    return CheckResult::failed(problem);
  const Snapshot after = snapshot(rig.document());
  // When Round changed nothing, undo cannot be told apart from doing nothing, so the check only
  // warns.
  if (firstDifference(after, before, "").empty())
    return CheckResult::warning("Round changed nothing; nothing to undo");
  if (rig.document().undoStepCount() != steps + 1) {
    return CheckResult::failed("Round added " + std::to_string(rig.document().undoStepCount() - steps) +
                               " undo steps, not one");
  }
  // The second pass checks that a redone Round can be undone again.
  for (int repeat = 0; repeat < 2; ++repeat) {
    if (!rig.document().undo())
      return CheckResult::failed("undo refused");
    if (std::string problem = firstDifference(snapshot(rig.document()), before, "after undo"); !problem.empty())
      return CheckResult::failed(problem);
    if (!rig.document().redo())
      return CheckResult::failed("redo refused");
    if (std::string problem = firstDifference(snapshot(rig.document()), after, "after redo"); !problem.empty())
      return CheckResult::failed(problem);
  }
  return CheckResult::passed();
}

namespace {

// The order must match kActionNames and kWeights, because the drawn index is cast directly to this
// enum.
enum class UserAction { open, set, round, undo, redo, save, reload, reset, cancel, close, restart };
constexpr const char *kActionNames[] = {"open",   "set",   "round",  "undo",  "redo",   "save",
                                        "reload", "reset", "cancel", "close", "restart"};
// How often each comes up, in the order above.
constexpr int kWeights[] = {3, 8, 4, 3, 2, 2, 2, 1, 1, 1, 1};

// The snapshots around one Round that added an undo step: undo must restore before, and redo must
// restore after.
struct UndoEntry {
  Snapshot before;
  Snapshot after;
};

// One random session, with its own judge of every step.
class Session {
 public:
  // The scene at the start of the session becomes the reference that judge compares against after
  // every step.
  Session(CheckContext &context, Rig &rig) : context_(context), rig_(rig), start_(snapshot(rig.document())) {}

  // What went wrong in this step; empty when all is well.
  std::string step(UserAction action) {
    Dialogs &dialogs = rig_.host().dialogs();
    // Read before the action runs, so each case knows whether a refusal for a missing window is
    // expected.
    const bool open = dialogs.openWindow() != nullptr;
    switch (action) {
      case UserAction::open:
        return openDialog(rig_);
      case UserAction::set:
        return set(open);
      case UserAction::round:
        return round(open);
      case UserAction::undo:
        return undoRedo(undo_, redo_, &UndoEntry::before, "undo");
      case UserAction::redo:
        return undoRedo(redo_, undo_, &UndoEntry::after, "redo");
      case UserAction::save:
        return press(kSave, open);
      case UserAction::reload:
        return press(kReload, open);
      case UserAction::reset:
        return press(kReset, open);
      case UserAction::cancel:
        return press(kCancel, open);
      case UserAction::close:
        return expect(dialogs.close(), open, "close");
      case UserAction::restart:
        // Ends and starts the module again on the same Rig and document, requiring nothing left in
        // between.
        rig_.end();
        if (std::string left = leftovers(rig_.host()); !left.empty())
          return "at restart: " + left;
        if (LoadResult loaded = rig_.start(); !loaded.ok())
          return loaded.message;
        return {};
    }
    return {};
  }

  std::string judge() { return firstNonFinite(snapshot(rig_.document()), start_); }

 private:
  // With the window closed a refusal for that reason is expected; otherwise
  // the action must be done.
  std::string expect(const ActionResult &result, bool open, const std::string &what) {
    // With the window closed, only a noWindow refusal passes; a success fails as well.
    if (!open)
      return result.error == ActionError::noWindow ? std::string() : what + " with no window open was not refused";
    return refusal(result, what);
  }

  std::string press(int32_t id, bool open) {
    return expect(rig_.host().dialogs().press(id), open, "press " + std::to_string(id));
  }

  // With the window closed it tries to set the scope and expects noWindow. With it open it sets a
  // random settable gadget, in range three times in four. Success and disabled pass, and badValue
  // passes only for values drawn out of range.
  std::string set(bool open) {
    if (!open)
      return expect(rig_.host().dialogs().set(kScope, 0.0), open, "set");
    std::vector<nlohmann::json> gadgets = settableGadgets(rig_.host());
    if (gadgets.empty())
      return "the open dialog has no gadget to set";
    const nlohmann::json &gadget = gadgets[context_.random() % gadgets.size()];
    const bool inRange = context_.random() % 4 != 0;
    const double value = inRange ? inRangeValue(gadget, context_.random) : outOfRangeValue(gadget, context_.random);
    const std::string what = "set " + std::to_string(gadget["id"].get<int32_t>()) + " " + hex(value);
    ActionResult result = rig_.host().dialogs().set(gadget["id"].get<int32_t>(), value);
    if (result.ok() || result.error == ActionError::disabled || (!inRange && result.error == ActionError::badValue))
      return {};
    return refusal(result, what);
  }

  // When Round adds no undo step, any change fails, and the message tells whether an undo group
  // was left open. Otherwise the model records the step and drops its redo history, as a new edit
  // does.
  std::string round(bool open) {
    if (!open)
      return press(kRound, open);
    Snapshot before = snapshot(rig_.document());
    const size_t steps = rig_.document().undoStepCount();
    if (std::string problem = press(kRound, open); !problem.empty())
      return problem;
    Snapshot after = snapshot(rig_.document());
    if (rig_.document().undoStepCount() == steps) {
      // Without an undo step nothing may have changed, or it could not be undone.
      return firstDifference(after, before,
                             rig_.document().undoGroupOpen() ? "Round changed values inside an undo group left open"
                                                             : "Round changed values without an undo step");
    }
    undo_.push_back({std::move(before), std::move(after)});
    redo_.clear();
    return {};
  }

  // The member pointer picks which snapshot the document must match. The document's own answer
  // must agree with the model: it must act exactly when from holds a step. On success the entry
  // moves from one stack to the other.
  std::string undoRedo(std::vector<UndoEntry> &from, std::vector<UndoEntry> &to, Snapshot UndoEntry::*expected,
                       const char *what) {
    const bool done = std::string(what) == "undo" ? rig_.document().undo() : rig_.document().redo();
    if (done != !from.empty())
      return std::string(what) + (done ? " did something with no step of Round to act on" : " was refused");
    if (!done)
      return {};
    if (std::string problem = firstDifference(snapshot(rig_.document()), from.back().*expected, what); !problem.empty())
      return problem;
    to.push_back(std::move(from.back()));
    from.pop_back();
    return {};
  }

  CheckContext &context_;
  Rig &rig_;
  Snapshot start_;
  std::vector<UndoEntry> undo_;
  std::vector<UndoEntry> redo_;
};

}  // namespace

// Runs 40 random steps per level on one started Rig, with a preferences file in the scratch
// directory. A failure is reported with its step, the action, the problem, and the tail of the
// actions so far.
CheckResult checkRandomSession(CheckContext &context) {
  HostOptions options;
  options.preferencesFile = context.scratch / "preferences.json";
  Rig rig(context, options);
  rig.setDocument(randomScene(context.random, 60));
  if (LoadResult loaded = rig.start(); !loaded.ok())
    return CheckResult::failed(loaded.message);
  Session session(context, rig);
  std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
  const int steps = 40 * context.level;
  std::string done;  // the actions so far, to retrace a failure
  for (int i = 1; i <= steps; ++i) {
    const auto action = static_cast<UserAction>(pick(context.random));
    done += std::string(done.empty() ? "" : " ") + kActionNames[int(action)];
    std::string problem = session.step(action);
    if (problem.empty())
      problem = session.judge();
    if (!problem.empty()) {
      // Keeps the last 200 characters: with 250 characters of actions, shown is 50 and the text
      // starts with "...".
      const size_t shown = done.size() > 200 ? done.size() - 200 : 0;
      return CheckResult::failed("step " + std::to_string(i) + " (" + kActionNames[int(action)] + "): " + problem +
                                 "; the actions: " + (shown > 0 ? "..." : "") + done.substr(shown));
    }
  }
  rig.end();
  if (std::string left = leftovers(rig.host()); !left.empty())
    return CheckResult::failed("after the end: " + left);
  return CheckResult::passed(std::to_string(steps) + " actions");
}

}  // namespace hostemu::validate
