// Faulty input to hostemu: one line on stderr that names the file and the
// place, exit status 2, and no output file written or changed.
#include "hostemu_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using hostemu_test::Lines;
using hostemu_test::ProgramRun;
using hostemu_test::ReadFile;
using hostemu_test::RunHostemu;
using hostemu_test::ScratchFolder;
using hostemu_test::WriteFile;

// One malformed scene: name becomes part of the test name, text is written verbatim to scene.json,
// and place is a substring the single stderr line must contain. It is either a line and column for
// text that does not parse, or a path into the JSON for a value of the wrong kind.
struct SceneCase {
  const char *name;
  const char *text;
  const char *place;  // as the line on stderr must give it
};

// The places follow from the texts. In NotJson the second line is two spaces then {"name": "A",},
// so column 16 is the brace after the trailing comma. Truncated is 26 characters long, so column
// 27 lies just past its end. In PointOfTwoNumbers index 5 is [1,2], after five valid points.
// DuplicateField is placed at the repeated key.
const SceneCase kSceneCases[] = {
    {"NotJson", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "line 2, column 16"},
    {"Truncated", "{\"objects\": [{\"name\": \"A\"}", "line 1, column 27"},
    {"UnknownType", "{\"objects\": [{}, {}, {\"type\": \"sphere\"}]}", "objects[2].type"},
    {"PointOfTwoNumbers",
     "{\"objects\": [{}, {}, {\"children\": [{\"type\": \"polygon\", \"points\": [[0,0,0],[0,0,0],[0,0,0],[0,0,0],"
     "[0,0,0],[1,2]]}]}]}",
     "objects[2].children[0].points[5]"},
    {"PointWithText", "{\"objects\": [{\"type\": \"polygon\", \"points\": [[0, \"one\", 0]]}]}",
     "objects[0].points[0]"},
    {"PositionNotAVector", "{\"objects\": [{\"position\": 1}]}", "objects[0].position"},
    {"NameNotAString", "{\"objects\": [{\"name\": [\"A\"]}]}", "objects[0].name"},
    {"SelectedNotABool", "{\"objects\": [{\"selected\": \"yes\"}]}", "objects[0].selected"},
    {"ChildrenNotAnArray", "{\"objects\": [{\"children\": {\"name\": \"B\"}}]}", "objects[0].children"},
    {"ObjectsNotAnArray", "{\"objects\": {}}", "objects"},
    {"TopLevelNotAnObject", "[]", "top level"},
    {"DuplicateField", "{\"objects\": [{\"scale\": [1, 1, 1], \"scale\": [2, 2, 2]}]}", "objects[0].scale"},
    {"PointsOnANull", "{\"objects\": [{\"type\": \"null\", \"points\": [[0, 0, 0]]}]}", "objects[0]"},
};

// The two subcommands that read a scene: round takes it as a positional argument with -o for the
// result, and run takes --scene and --out, as the argument lists below show.
enum class Command { round, run };

// Each parameter pairs a command with a scene case, and Combine runs every case under both
// commands: 2 × 13 = 26 tests.
class BadScenes : public testing::TestWithParam<std::tuple<Command, SceneCase>> {};

TEST_P(BadScenes, AreNamedWithThePlaceAndWriteNothing) {
  const auto &[command, c] = GetParam();
  ScratchFolder scratch;
  std::filesystem::path scene = scratch / "scene.json";
  WriteFile(scene, c.text);
  std::filesystem::path existing = scratch / "existing.json";
  WriteFile(existing, "keep me");
  // Nothing is ever written at fresh beforehand, so its absence at the end shows that no output
  // was created.
  std::filesystem::path fresh = scratch / "fresh.json";

  // Both targets get the same bad scene. One stands for replacing a file that exists, the other
  // for creating one, and neither may happen.
  for (const std::filesystem::path &out : {existing, fresh}) {
    // The module is always passed, so only the scene can be the cause of status 2.
    std::vector<std::string> arguments =
        command == Command::round
            ? std::vector<std::string>{"round", scene.string(), "-o", out.string(), "--module", KWANTEL_WINDOWS_MODULE}
            : std::vector<std::string>{"run",   "--module",  KWANTEL_WINDOWS_MODULE, "--scene", scene.string(),
                                       "--out", out.string()};
    ProgramRun run = RunHostemu(scratch, arguments);
    EXPECT_EQ(run.status, 2);
    std::vector<std::string> err = Lines(run.err);
    // ASSERT ends the test before err[0] is read when stderr has no line or several; the streamed
    // text shows all of stderr.
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_NE(err[0].find(scene.string()), std::string::npos) << err[0];
    EXPECT_NE(err[0].find(c.place), std::string::npos) << err[0];
    EXPECT_EQ(run.out, "") << "the module is not even loaded";
  }
  // Checked after both runs, so neither run may have touched the existing file.
  EXPECT_EQ(ReadFile(existing), "keep me");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  // directory_iterator lists only the top level of the scratch folder; any name there that
  // contains .saving is a temporary a write left behind.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << "no temporary file is left";
  }
}

// Builds names such as round_NotJson or run_DuplicateField. The prefix keeps the two commands
// apart, since each case name occurs under both.
std::string BadSceneName(const testing::TestParamInfo<std::tuple<Command, SceneCase>> &info) {
  return std::string(std::get<0>(info.param) == Command::round ? "round_" : "run_") + std::get<1>(info.param).name;
}

// Combine puts the command first, which is why the test and BadSceneName take element 0 as the
// command and element 1 as the case.
INSTANTIATE_TEST_SUITE_P(Hostemu, BadScenes,
                         testing::Combine(testing::Values(Command::round, Command::run),
                                          testing::ValuesIn(kSceneCases)),
                         BadSceneName);

// One bad command line. named is a substring that the single stderr line must contain, mostly the
// offending option, value or path.
struct CommandLineCase {
  const char *name;
  std::vector<std::string> arguments;  // after "hostemu"; {demo} and {out} are filled in
  const char *named;
};

// Placeholders stand for paths made per test. {demo} is the example scene, {out} is out.json,
// {missing} is a file never written, and {nofolder} is a file in a folder never made. {folder} is
// the scratch folder, {file} is keep.txt, and {xdl64}, {xlib} and {so} are the three small module
// files. The #ifdef picks a module built for the other system.
const std::vector<CommandLineCase> kCommandLineCases = {
    {"UnknownCommand", {"polish"}, "polish"},
    {"RoundWithoutOutput", {"round", "{demo}"}, "--output"},
    {"UnknownMode", {"round", "{demo}", "-o", "{out}", "--size-mode", "sideways"}, "sideways"},
    {"UnknownScope", {"round", "{demo}", "-o", "{out}", "--scope", "some"}, "some"},
    {"StepNotANumber", {"round", "{demo}", "-o", "{out}", "--position-step", "half"}, "half"},
    {"StepZero", {"round", "{demo}", "-o", "{out}", "--size-step", "0"}, "--size-step 0"},
    {"MissingScene", {"round", "{missing}", "-o", "{out}"}, "missing.json"},
    {"MissingModule", {"round", "{demo}", "-o", "{out}", "--module", "{missing}"}, "missing.json"},
    {"OutputFolderMissing", {"round", "{demo}", "-o", "{nofolder}"}, "does not exist"},
    {"ScriptAndDo", {"run", "--script", "{demo}", "--do", "invoke"}, "--do"},
    {"MissingScript", {"run", "--script", "{missing}"}, "missing.json"},
    {"DamagedPrefs", {"round", "{demo}", "-o", "{out}", "--prefs", "{demo}"}, "demo.json"},
    // Paths that cannot be what they are given for.
    {"EmptyScene", {"round", "", "-o", "{out}"}, "SCENE: the path is empty"},
    {"EmptyOutput", {"round", "{demo}", "-o", ""}, "--output: the path is empty"},
    {"EmptyRunScene", {"run", "--scene", "", "--out", "{out}"}, "--scene: the path is empty"},
    {"EmptyScript", {"run", "--script", "", "--out", "{out}"}, "--script: the path is empty"},
    {"EmptyPrefs", {"round", "{demo}", "-o", "{out}", "--prefs", ""}, "--prefs: the path is empty"},
    {"EmptyModule", {"round", "{demo}", "-o", "{out}", "--module", ""}, "--module: the path is empty"},
    {"ScriptIsAFolder", {"run", "--script", "{folder}", "--out", "{out}"}, "is a folder"},
    {"OutIsAFolder", {"run", "--out", "{folder}"}, "is a folder; give the path of a file"},
    {"OutputFolderIsAFile", {"round", "{demo}", "-o", "{file}/out.json"}, "keep.txt is a file, not a folder"},
    {"ConsoleFolderMissing", {"run", "--console", "{nofolder}"}, "does not exist"},
    {"PrefsFolderMissing", {"round", "{demo}", "-o", "{out}", "--prefs", "{nofolder}"}, "does not exist"},
    {"PrefsIsAFolder", {"round", "{demo}", "-o", "{out}", "--prefs", "{folder}"}, "is a folder"},
    {"DashForTheJournal", {"run", "--journal", "-", "--out", "{out}"}, "--journal -: standard output is not for"},
    {"ModuleIsAFolder", {"round", "{demo}", "-o", "{out}", "--module", "{folder}"}, "is a folder; give the module"},
#ifdef _WIN32
    {"LinuxModule",
     {"round", "{demo}", "-o", "{out}", "--module", "{so}"},
     "kwantel.so is a Linux module: on Windows use dist/windows/kwantel/kwantel.xdl64"},
#else
    {"WindowsModule",
     {"round", "{demo}", "-o", "{out}", "--module", "{xdl64}"},
     "kwantel.xdl64 is the Windows module: on Linux use dist/linux/kwantel/kwantel.so"},
#endif
    {"MacModule",
     {"round", "{demo}", "-o", "{out}", "--module", "{xlib}"},
     "KwantelR2025.xlib is the macOS module: on "},
    // Steps that are not numbers the dialog takes, each saying why.
    {"StepWithPlus", {"round", "{demo}", "-o", "{out}", "--position-step", "+1"}, "a leading + is not taken; write 1"},
    {"StepBeyondDouble", {"round", "{demo}", "-o", "{out}", "--size-step", "1e400"}, "the dialog takes 0.0001 to 1000"},
    {"StepWithComma", {"round", "{demo}", "-o", "{out}", "--scale-step", "0,5"}, "the decimal separator is a point"},
    {"StepWithUnit", {"round", "{demo}", "-o", "{out}", "--size-step", "2cm"}, "\"cm\" after the number"},
};

class BadCommandLines : public testing::TestWithParam<CommandLineCase> {};

TEST_P(BadCommandLines, StopWithOneLineAndStatusTwo) {
  ScratchFolder scratch;
  std::filesystem::path out = scratch / "out.json";
  WriteFile(scratch / "keep.txt", "kept");
  // Modules built for other systems, as their first bytes tell.
  WriteFile(scratch / "kwantel.xdl64", std::string("MZ\x90\0", 4) + std::string(60, '\0'));
  WriteFile(scratch / "KwantelR2025.xlib", std::string("\xCF\xFA\xED\xFE", 4) + std::string(60, '\0'));
  WriteFile(scratch / "kwantel.so", std::string("\x7F"
                                                "ELF",
                                                4) +
                                        std::string(60, '\0'));
  // Each argument is copied, so it can be rewritten before it is kept; an argument with no
  // placeholder passes through unchanged.
  std::vector<std::string> arguments;
  for (std::string argument : GetParam().arguments) {
    if (argument == "{folder}")
      argument = scratch.path().string();
    // A prefix match: "{file}/out.json" becomes <scratch>/keep.txt/out.json. substr(6) keeps what
    // follows the six characters of {file}, so the output's folder is a regular file.
    if (argument.rfind("{file}", 0) == 0)
      argument = (scratch / "keep.txt").string() + argument.substr(6);
    // {xdl64} and {so} map to the files written above with that extension, and {xlib} maps to the
    // .xlib file.
    for (const char *module : {"xdl64", "xlib", "so"}) {
      if (argument == "{" + std::string(module) + "}")
        argument = (scratch / (std::string(module) == "xlib" ? "KwantelR2025.xlib" : "kwantel." + std::string(module)))
                       .string();
    }
    if (argument == "{demo}")
      argument = std::string(KWANTEL_SOURCE_DIR) + "/examples/demo.json";
    if (argument == "{out}")
      argument = out.string();
    if (argument == "{missing}")
      argument = (scratch / "missing.json").string();
    // The folder "no" is never created, so the parent of this path does not exist.
    if (argument == "{nofolder}")
      argument = (scratch / "no" / "out.json").string();
    arguments.push_back(argument);
  }
  // The default module is appended to round only when the case gives none, so cases such as
  // MissingModule or ModuleIsAFolder keep their own. Run cases get nothing added.
  const bool moduleGiven = std::find(arguments.begin(), arguments.end(), "--module") != arguments.end();
  // Every case in the table has at least one argument, so arguments[0] exists.
  if (arguments[0] == "round" && !moduleGiven) {
    arguments.insert(arguments.end(), {"--module", KWANTEL_WINDOWS_MODULE});
  }
  ProgramRun run = RunHostemu(scratch, arguments);
  EXPECT_EQ(run.status, 2);
  std::vector<std::string> err = Lines(run.err);
  ASSERT_EQ(err.size(), 1u) << run.err;
  EXPECT_NE(err[0].find(GetParam().named), std::string::npos) << err[0];
  // Many cases name out, but it must never appear. keep.txt, used as a folder by
  // OutputFolderIsAFile, must keep its text.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ReadFile(scratch / "keep.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Hostemu, BadCommandLines, testing::ValuesIn(kCommandLineCases),
                         [](const testing::TestParamInfo<CommandLineCase> &info) { return info.param.name; });

// With no arguments, hostemu prints its usage to standard output and exits 0, unlike the status 2
// of each bad command line above. The checks only look for Usage: and the two command names.
TEST(Usage, WithoutArgumentsTheProgramPrintsItsUsage) {
  ScratchFolder scratch;
  ProgramRun run = RunHostemu(scratch, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage:"), std::string::npos);
  EXPECT_NE(run.out.find("run"), std::string::npos);
  EXPECT_NE(run.out.find("round"), std::string::npos);
}

// Given the host version 2025000, the module is refused. The run ends with status 1 rather than
// the 2 of bad input, shows the version on stderr and writes no output file.
TEST(ModuleRefused, AnOlderHostIsRefusedWithStatusOne) {
  ScratchFolder scratch;
  ProgramRun run = RunHostemu(scratch, {"run", "--module", KWANTEL_MACOS_MODULE, "--host-version", "2025000", "--out",
                                        (scratch / "out.json").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("2025000"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(scratch / "out.json"));
}

}  // namespace
