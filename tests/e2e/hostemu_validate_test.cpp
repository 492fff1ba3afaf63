// hostemu validate, end to end: each module built to misbehave fails the
// check that looks for its fault; a seed repeats a run; bad command lines
// are refused. (The real modules are validated at the default level by the
// ctest entries hostemu_validate_kwantel and hostemu_validate_KwantelR2025.)
#include "hostemu_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using hostemu_test::ProgramRun;
using hostemu_test::ReadFile;
using hostemu_test::RunHostemu;
using hostemu_test::ScratchFolder;

// Scans the report's "checks" array for the entry whose "name" matches, and returns a copy of it.
// When no entry matches, it records a non-fatal failure and returns null json. The caller's
// ["result"] and ["detail"] comparisons then see null and fail, so the test goes on to report the
// other checks.
nlohmann::json CheckNamed(const nlohmann::json &report, const std::string &name) {
  for (const nlohmann::json &check : report["checks"]) {
    if (check["name"] == name)
      return check;
  }
  ADD_FAILURE() << "no check " << name << " in the report";
  return {};
}

// One run of the program paired with its parsed JSON report, so a test can assert on the exit
// status and the report together.
struct Validation {
  ProgramRun run;
  nlohmann::json report;
};

// Arguments are taken by value, so prepending "validate --json <scratch>/report.json" leaves the
// caller's vector unchanged. That matters because the seed test passes the same vector twice. Each
// call writes the same report path, so the report is parsed before the next run overwrites it.
Validation Validate(const ScratchFolder &scratch, std::vector<std::string> arguments) {
  const std::string json = (scratch / "report.json").string();
  arguments.insert(arguments.begin(), {"validate", "--json", json});
  Validation v;
  v.run = RunHostemu(scratch, arguments);
  // Parsing with exceptions off yields a discarded value when the file is absent or unreadable.
  // The is_object assertion in the callers catches that case.
  v.report = nlohmann::json::parse(ReadFile(json), nullptr, false);
  return v;
}

#ifdef MISBEHAVING_LEAK
// One deliberately faulty module, the check expected to catch its fault, the verdict that check
// should give, and a substring its detail must contain.
struct Misbehaviour {
  const char *name;
  const char *module;
  const char *check;
  const char *verdict;
  const char *detail;  // part of the check's detail
};

// The crash row differs by platform: on Windows the exception code is asserted, while elsewhere
// only the word "signal" is required in the detail.
const Misbehaviour kMisbehaviours[] = {
    {"Leak", MISBEHAVING_LEAK, "load-cycles", "FAILED", "1 memory blocks still alive"},
    {"NaN", MISBEHAVING_NAN, "scenes", "FAILED", "position.x became nan"},
    {"WrongCode", MISBEHAVING_WRONG_CODE, "unknown-actions", "FAILED", "action 4 (protocol) answered 1, expected 5"},
#ifdef _WIN32
    {"CrashOnRound", MISBEHAVING_CRASH_ON_ROUND, "scenes", "CRASHED", "exception 0xC000001D (illegal instruction)"},
#else
    {"CrashOnRound", MISBEHAVING_CRASH_ON_ROUND, "scenes", "CRASHED", "signal"},
#endif
};

class Misbehaving : public testing::TestWithParam<Misbehaviour> {};

TEST_P(Misbehaving, FailsTheCheckForItsFault) {
  ScratchFolder scratch;
  const Misbehaviour &m = GetParam();
  // exports shows the module loads as any other, so the fault is caught
  // where it lies.
  Validation v = Validate(scratch, {"--module", m.module, "--check", "exports", "--check", m.check});
  // Status 1 means the run finished but a check did not pass. The other tests expect 0 for a
  // passing run and 2 for a refused command line.
  EXPECT_EQ(v.run.status, 1) << v.run.out << v.run.err;
  ASSERT_TRUE(v.report.is_object()) << v.run.out << v.run.err;
  EXPECT_EQ(v.report["result"], "FAILED");
  EXPECT_EQ(CheckNamed(v.report, "exports")["result"], "PASSED");
  const nlohmann::json check = CheckNamed(v.report, m.check);
  EXPECT_EQ(check["result"], m.verdict) << check.dump();
  // A substring match, so the detail may carry more text around the expected phrase.
  EXPECT_NE(check["detail"].get<std::string>().find(m.detail), std::string::npos) << check.dump();
}

// Each instance is named by the row's name field, which gives test names such as
// Validate/Misbehaving.Leak.
INSTANTIATE_TEST_SUITE_P(Validate, Misbehaving, testing::ValuesIn(kMisbehaviours),
                         [](const testing::TestParamInfo<Misbehaviour> &info) { return std::string(info.param.name); });
#endif

// Runs the same command line twice with the same seed and requires identical details from both
// seeded checks. The seed must also appear in the report and in stdout as "seed 20250101".
TEST(Validate, TheSeedRepeatsARun) {
  ScratchFolder scratch;
  const std::vector<std::string> arguments = {"--module", KWANTEL_WINDOWS_MODULE, "--seed",  "20250101",
                                              "--check",  "gadget-values",        "--check", "random-session"};
  Validation first = Validate(scratch, arguments);
  ASSERT_EQ(first.run.status, 0) << first.run.out << first.run.err;
  Validation second = Validate(scratch, arguments);
  ASSERT_EQ(second.run.status, 0) << second.run.out << second.run.err;
  EXPECT_EQ(first.report["seed"], 20250101u);
  for (const char *name : {"gadget-values", "random-session"})
    EXPECT_EQ(CheckNamed(first.report, name)["detail"], CheckNamed(second.report, name)["detail"]) << name;
  EXPECT_NE(first.run.out.find("seed 20250101"), std::string::npos) << first.run.out;
}

// With --level 1, load-cycles is reported as SKIPPED while exports still runs. A skipped check
// leaves the overall result PASSED and the exit status 0.
TEST(Validate, ChecksAboveTheLevelAreSkipped) {
  ScratchFolder scratch;
  Validation v = Validate(
      scratch, {"--module", KWANTEL_WINDOWS_MODULE, "--level", "1", "--check", "exports", "--check", "load-cycles"});
  ASSERT_EQ(v.run.status, 0) << v.run.out << v.run.err;
  EXPECT_EQ(CheckNamed(v.report, "exports")["result"], "PASSED");
  EXPECT_EQ(CheckNamed(v.report, "load-cycles")["result"], "SKIPPED");
  EXPECT_EQ(v.report["result"], "PASSED");
}

// Calls RunHostemu directly rather than Validate, because Validate would add its own --json. Four
// refusals are covered: a module file that does not exist, an unknown check name, level 11, and a
// report path inside a folder that does not exist. Each must exit with 2 and write exactly one
// line to stderr.
TEST(Validate, BadCommandLinesAreRefusedWithOneLine) {
  ScratchFolder scratch;
  const std::vector<std::vector<std::string>> cases = {
      {"validate", "--module", (scratch / "missing.so").string()},
      {"validate", "--module", KWANTEL_WINDOWS_MODULE, "--check", "no-such-check"},
      {"validate", "--module", KWANTEL_WINDOWS_MODULE, "--level", "11"},
      {"validate", "--module", KWANTEL_WINDOWS_MODULE, "--json", (scratch / "no/folder/r.json").string()},
  };
  for (const std::vector<std::string> &arguments : cases) {
    ProgramRun run = RunHostemu(scratch, arguments);
    // The last argument labels a failure, which is enough to tell the four cases apart.
    EXPECT_EQ(run.status, 2) << arguments.back() << ": " << run.err;
    EXPECT_EQ(hostemu_test::Lines(run.err).size(), 1u) << run.err;
  }
}

}  // namespace
