/*
 * Implements the validate command. It checks the command line, picks a run seed, and goes through
 * the check table in order: it skips checks that were not chosen or that need a higher level, and
 * runs the rest one at a time through runIsolated. runIsolated gives each check a fresh scratch
 * folder and hands it to runInChild, either as a lambda for a forked child or as arguments that
 * lead a newly started program into runChildCheck. Both paths end in runCheckHere with the same
 * seed. The CheckResult crosses back as one tab-separated line, and results are printed as they
 * arrive, counted, summed up with a repeat command on failure, and optionally written as JSON.
 */
#include "validate/validator.h"

#include "files/file_replace.h"
#include "validate/child_process.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define KWANTEL_GETPID _getpid
#else
#include <unistd.h>
#define KWANTEL_GETPID getpid
#endif

namespace hostemu::validate {
namespace {

// The SplitMix64 finalizer: it mixes a 64-bit value so that inputs differing in a few bits give
// unrelated generator seeds.
uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Linear search by exact name. A nullptr result makes validateCommand reject the --check name.
const Check *findCheck(const std::string &name) {
  for (const Check &check : allChecks()) {
    if (name == check.name)
      return &check;
  }
  return nullptr;
}

// An empty --check list chooses every check. Otherwise only exact matches count, so a name given
// twice still runs its check once.
bool chosen(const ValidateOptions &options, const Check &check) {
  if (options.only.empty())
    return true;
  for (const std::string &name : options.only) {
    if (name == check.name)
      return true;
  }
  return false;
}

// The result travels from the child as one line: the verdict's name, a tab,
// the detail.
std::string encode(const CheckResult &result) {
  // Line breaks in the detail would break the one-line format, so each becomes a space. A tab in
  // the detail survives, because decode splits at the first tab.
  std::string detail = result.detail;
  for (char &c : detail) {
    if (c == '\n' || c == '\r')
      c = ' ';
  }
  return std::string(verdictName(result.verdict)) + "\t" + detail;
}

// Only the four verdicts a check itself returns are accepted; any other name, or text without a
// known name before the tab, reads as crashed.
CheckResult decode(const std::string &text) {
  const size_t tab = text.find('\t');
  const std::string name = text.substr(0, tab);
  const std::string detail = tab == std::string::npos ? std::string() : text.substr(tab + 1);
  for (Verdict verdict : {Verdict::passed, Verdict::failed, Verdict::warning, Verdict::skipped}) {
    if (name == verdictName(verdict))
      return {verdict, detail};
  }
  return {Verdict::crashed, "the check sent an unreadable result"};
}

CheckReport runIsolated(const Check &check, const ValidateOptions &options, uint64_t seed) {
  CheckReport report;
  report.check = &check;
  std::error_code ignored;
  // The folder name joins this process's id and the check's name, so different checks and
  // concurrent runs get separate folders. A leftover folder with the same name is removed first,
  // and filesystem errors are ignored throughout.
  const std::filesystem::path scratch = std::filesystem::temp_directory_path(ignored) /
                                        ("hostemu-validate-" + std::to_string(KWANTEL_GETPID()) + "-" + check.name);
  std::filesystem::remove_all(scratch, ignored);
  std::filesystem::create_directories(scratch, ignored);
  // The measured time covers starting, running and collecting the child, not only the check
  // itself.
  const auto started = std::chrono::steady_clock::now();
  ChildTask task;
  // The lambda captures by reference and serves the forked child. The arguments below serve a
  // newly started program and must lead to the same runCheckHere call with the same inputs.
  task.body = [&] { return encode(runCheckHere(check, options.module, options.level, seed, scratch)); };
  // The run seed is passed, not the check's seed; runCheckHere derives the check's seed from it
  // and the check name in either case.
  task.arguments = {"validate",
                    "--module",
                    options.module.string(),
                    "--level",
                    std::to_string(options.level),
                    "--seed",
                    std::to_string(seed),
                    "--check",
                    check.name,
                    "--child-scratch",
                    scratch.string()};
  // check.seconds is this check's own limit; 30 becomes 30000 ms.
  ChildOutcome outcome = runInChild(task, std::chrono::seconds(check.seconds));
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Removed once the child has ended, whatever the outcome, including after a kill.
  std::filesystem::remove_all(scratch, ignored);
  switch (outcome.end) {
    case ChildEnd::finished: {
      CheckResult result = decode(outcome.result);
      report.verdict = result.verdict;
      report.detail = std::move(result.detail);
      break;
    }
    case ChildEnd::crashed:
      report.verdict = Verdict::crashed;
      report.detail = outcome.why;
      break;
    case ChildEnd::timedOut:
      report.verdict = Verdict::timedOut;
      report.detail = outcome.why;
      break;
    // When runInChild could not start a child, the result counts as crashed and keeps runInChild's
    // reason.
    case ChildEnd::notStarted:
      report.verdict = Verdict::crashed;
      report.detail = "could not run the check: " + outcome.why;
      break;
  }
  return report;
}

// Only these three verdicts make the run fail; warning and skipped do not.
bool isFailure(Verdict verdict) {
  return verdict == Verdict::failed || verdict == Verdict::crashed || verdict == Verdict::timedOut;
}

// Keys keep insertion order. Each report's check pointer is dereferenced, so every report must
// point at a check, as validateCommand's reports do.
nlohmann::ordered_json jsonReport(const ValidateOptions &options, uint64_t seed,
                                  const std::vector<CheckReport> &reports) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const CheckReport &report : reports) {
    checks.push_back({{"name", report.check->name},
                      {"level", report.check->level},
                      {"result", verdictName(report.verdict)},
                      {"detail", report.detail},
                      {"seconds", report.seconds}});
  }
  bool failed = false;
  for (const CheckReport &report : reports)
    failed = failed || isFailure(report.verdict);
  return {{"module", options.module.string()},
          {"level", options.level},
          {"seed", seed},
          {"result", failed ? "FAILED" : "PASSED"},
          {"checks", std::move(checks)}};
}

// A child started anew (where there is no fork) runs the one check its
// parent named, in the parent's scratch folder, and hands back the result.
int runChildCheck(const ValidateOptions &options) {
  // Crash handling is installed before the check runs, so a crash ends this child with a code the
  // parent can name.
  prepareChild();
  // Requires exactly one --check and an explicit --seed, both of which runIsolated's arguments
  // supply.
  const Check *check = options.only.size() == 1 ? findCheck(options.only.front()) : nullptr;
  if (check == nullptr || !options.seed) {
    std::fprintf(stderr,
                 "hostemu: --child-scratch runs one check started by hostemu validate, with --check and --seed\n");
    return 2;
  }
  const CheckResult result = runCheckHere(*check, options.module, options.level, *options.seed, options.childScratch);
  // If returnToParent cannot deliver the result (the POSIX version always returns false), the
  // child ends with status 2. The parent reports that as a crash quoting this stderr line.
  if (!returnToParent(encode(result))) {
    std::fprintf(stderr, "hostemu: --child-scratch: not started by hostemu validate; the result has nowhere to go\n");
    return 2;
  }
  return 0;
}

}  // namespace

uint64_t checkSeed(uint64_t runSeed, const char *name) {
  // FNV-1a of the name, so that adding a check leaves the others' draws alone.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const char *c = name; *c != '\0'; ++c)
    hash = (hash ^ uint8_t(*c)) * 0x100000001B3ull;
  // XOR-ing the run seed with the name's hash before mixing makes every check's seed depend on
  // both.
  return splitMix(runSeed ^ hash);
}

// The generator is seeded with the check's own seed, so the check draws the same numbers for a
// given run seed whether it runs here or in a child.
CheckResult runCheckHere(const Check &check, const std::filesystem::path &module, int level, uint64_t runSeed,
                         const std::filesystem::path &scratch) {
  CheckContext context;
  context.module = module;
  context.level = level;
  context.seed = checkSeed(runSeed, check.name);
  context.random.seed(context.seed);
  context.scratch = scratch;
  return check.run(context);
}

// Name padded to 20 columns, level right-aligned in 2, then the description.
void printCheckList() {
  for (const Check &check : allChecks())
    std::printf("%-20s level %2d  %s\n", check.name, check.level, check.what);
}

// Rejects a missing module file, an unknown --check name or an unusable --json location with
// status 2 before any check runs, so a bad command line never gives a partial run.
int validateCommand(const ValidateOptions &options) {
  if (!options.childScratch.empty())
    return runChildCheck(options);
  std::error_code error;
  // An error from the filesystem query also reads as "no such module file".
  if (!std::filesystem::is_regular_file(options.module, error)) {
    std::fprintf(stderr,
                 "hostemu: --module %s: no such module file; give the path of a built module (make build puts one in "
                 "dist/linux/kwantel/)\n",
                 options.module.string().c_str());
    return 2;
  }
  for (const std::string &name : options.only) {
    if (findCheck(name) == nullptr) {
      std::fprintf(stderr, "hostemu: --check %s: no such check; 'hostemu validate --list' names them\n", name.c_str());
      return 2;
    }
  }
  if (!options.json.empty()) {
    // Rejects a path that is a directory, or one whose parent folder does not exist. A bare file
    // name has an empty parent and is written in the current folder.
    const std::filesystem::path folder = options.json.parent_path();
    if (std::filesystem::is_directory(options.json, error) ||
        (!folder.empty() && !std::filesystem::is_directory(folder, error))) {
      std::fprintf(stderr, "hostemu: --json %s: cannot be written there; give a file in an existing folder\n",
                   options.json.string().c_str());
      return 2;
    }
  }
  // Without --seed, a fresh value comes from random_device, whose results are unsigned int. It is
  // printed so the run can be repeated.
  const uint64_t seed = options.seed ? *options.seed : std::random_device{}();
  std::printf("hostemu validate: %s at level %d, seed %llu\n", options.module.string().c_str(), options.level,
              static_cast<unsigned long long>(seed));
  std::fflush(stdout);

  std::vector<CheckReport> reports;
  // One counter per verdict, indexed by the verdict's numeric value.
  int counts[6] = {};
  for (const Check &check : allChecks()) {
    CheckReport report;
    if (!chosen(options, check)) {
      report = {&check, Verdict::skipped, "not chosen with --check", 0.0};
    } else if (check.level > options.level) {
      report = {&check, Verdict::skipped, "runs from level " + std::to_string(check.level), 0.0};
    } else {
      // Checks run one after another, and each line is flushed as soon as its check ends.
      report = runIsolated(check, options, seed);
    }
    ++counts[int(report.verdict)];
    std::printf("%-8s %-20s %s\n", verdictName(report.verdict), check.name, report.detail.c_str());
    std::fflush(stdout);
    reports.push_back(std::move(report));
  }
  const bool failed = counts[int(Verdict::failed)] + counts[int(Verdict::crashed)] + counts[int(Verdict::timedOut)] > 0;
  std::printf("%zu checks: %d passed, %d failed, %d crashed, %d timed out, %d warnings, %d skipped\n", reports.size(),
              counts[int(Verdict::passed)], counts[int(Verdict::failed)], counts[int(Verdict::crashed)],
              counts[int(Verdict::timedOut)], counts[int(Verdict::warning)], counts[int(Verdict::skipped)]);
  if (failed) {
    // The repeat command gives module, level and seed but not the --check selection.
    std::printf("repeat this run with: hostemu validate --module %s --level %d --seed %llu\n",
                options.module.string().c_str(), options.level, static_cast<unsigned long long>(seed));
  }
  if (!options.json.empty()) {
    // replaceFile returns an error text, or empty on success. A failed write makes the exit status
    // 2 even when every check passed.
    if (std::string problem = replaceFile(options.json, jsonReport(options, seed, reports).dump(2) + "\n");
        !problem.empty()) {
      std::fprintf(stderr, "hostemu: %s\n", problem.c_str());
      return 2;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace hostemu::validate
