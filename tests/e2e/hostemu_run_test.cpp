// hostemu run, end to end: undo and redo through the document, settings kept
// from one run to the next, a restart inside a run, the console of a module
// without its resources, the console and journal files, refused actions.
#include "files/scene_file.h"
#include "hostemu_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace {

using hostemu_test::Flavour;
using hostemu_test::Lines;
using hostemu_test::ProgramRun;
using hostemu_test::ReadFile;
using hostemu_test::RunHostemu;
using hostemu_test::ScratchFolder;
using hostemu_test::WriteFile;

const std::string kData = KWANTEL_TEST_DATA;
const std::string kDemo = std::string(KWANTEL_SOURCE_DIR) + "/examples/demo.json";

// The scene as the program writes it: equal texts mean equal bits.
std::string Canonical(const std::filesystem::path &file) {
  hostemu::SceneRead read = hostemu::readSceneFile(file);
  EXPECT_FALSE(read.error) << read.error->message;
  return hostemu::formatScene(read.scene);
}

// Parses each line of a JSON-lines file; a line that does not parse becomes a discarded value,
// fails the object check and is still appended, so the count of lines stays right.
std::vector<nlohmann::json> JsonLines(const std::filesystem::path &file) {
  std::vector<nlohmann::json> lines;
  for (const std::string &line : Lines(ReadFile(file))) {
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(value.is_object()) << "not a JSON object: " << line;
    lines.push_back(value);
  }
  return lines;
}

// Each test runs once per flavour in hostemu_test::kFlavours, and the flavour's module is passed
// to every hostemu run.
class Run : public testing::TestWithParam<Flavour> {
 protected:
  ProgramRun Hostemu(std::vector<std::string> arguments) {
    // Puts "--module <path>" right after the subcommand, so {"run", "--scene", s} becomes {"run",
    // "--module", m, "--scene", s}; the first element must be the subcommand.
    arguments.insert(arguments.begin() + 1, {"--module", GetParam().module});
    return RunHostemu(scratch, arguments);
  }
  // Files named here live in the scratch folder, which each test gets fresh.
  std::string Path(const std::string &name) const { return (scratch / name).string(); }

  ScratchFolder scratch;
};

TEST_P(Run, UndoAndRedoRestoreTheSceneBitForBit) {
  // The reference: the demo with one press of 1001 and nothing undone.
  ProgramRun rounded = Hostemu({"run", "--scene", kDemo, "--out", Path("rounded.json"), "--do", "invoke; press 1001"});
  ASSERT_EQ(rounded.status, 0) << rounded.err;
  // A set followed by a press and a single undo must give back the original demo, so the press
  // alone is one undo step and the earlier set does not leave the document changed.
  ProgramRun undone = Hostemu(
      {"run", "--scene", kDemo, "--out", Path("undone.json"), "--do", "invoke; set 1101 0.25; press 1001; undo"});
  ASSERT_EQ(undone.status, 0) << undone.err;
  ProgramRun redone =
      Hostemu({"run", "--scene", kDemo, "--out", Path("redone.json"), "--do", "invoke; press 1001; undo; redo"});
  ASSERT_EQ(redone.status, 0) << redone.err;

  // Checked first so that the two comparisons after it are not trivially true: if rounding left
  // the demo unchanged, undo and redo would prove nothing.
  EXPECT_NE(Canonical(Path("rounded.json")), Canonical(kDemo)) << "the demo has values off the grid";
  EXPECT_EQ(Canonical(Path("undone.json")), Canonical(kDemo));
  EXPECT_EQ(Canonical(Path("redone.json")), Canonical(Path("rounded.json")));
}

TEST_P(Run, SettingsSavedInOneRunAreLoadedByTheNext) {
  // The script saves settings and then undoes, so the settings file and the restored document are
  // both checked from one run.
  ProgramRun save = Hostemu({"run", "--scene", kDemo, "--prefs", Path("prefs.json"), "--out", Path("undone.json"),
                             "--script", kData + "/save_and_undo.txt"});
  ASSERT_EQ(save.status, 0) << save.err;
  nlohmann::json prefs = nlohmann::json::parse(ReadFile(Path("prefs.json")));
  // Settings are stored per plugin id and then per gadget id, each value tagged with its type,
  // here {"float": 0.5}.
  EXPECT_EQ(prefs["plugins"]["1061771"]["1101"], nlohmann::json({{"float", 0.5}}));
  EXPECT_EQ(Canonical(Path("undone.json")), Canonical(kDemo));

  // A separate "round" run that only gets the saved settings file: its result shows the step of
  // 0.5 was loaded.
  ProgramRun round = Hostemu({"round", kData + "/worked.json", "-o", Path("out.json"), "--prefs", Path("prefs.json"),
                              "--scope", "all", "--no-rotation", "--no-scale"});
  ASSERT_EQ(round.status, 0) << round.err;
  hostemu::SceneRead out = hostemu::readSceneFile(Path("out.json"));
  ASSERT_FALSE(out.error);
  const HostVector &position = out.scene.objects[0].position;  // Box, at (1.26, -0.75, 2.5)
  // With a step of 0.5, 1.26 lies 0.24 from 1.5 and 0.26 from 1.0, so it becomes 1.5; -0.75 lies
  // halfway between -0.5 and -1.0 and is expected at -1.0, away from zero; 2.5 is already on the
  // grid.
  EXPECT_EQ(position.x, 1.5);
  EXPECT_EQ(position.y, -1.0);
  EXPECT_EQ(position.z, 2.5);
}

TEST_P(Run, ARestartKeepsTheSavedSettingsAndTheDocument) {
  ProgramRun run =
      Hostemu({"run", "--scene", kData + "/scopes.json", "--prefs", Path("prefs.json"), "--out", Path("out.json"),
               "--do", "invoke; set 1101 0.5; press 5004; restart; invoke; dialog; press 1001; undo"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> out = Lines(run.out);
  // Two "successfully loaded" lines show the module really started twice.
  size_t loaded = 0;
  bool stepShown = false;
  for (const std::string &line : out) {
    if (line == "Orvanel Software: Kwantel successfully loaded.")
      ++loaded;
    // Lines that start with "{" are gadgets printed by "dialog"; each later 1101 overwrites
    // stepShown, so the value in the last dialog, the one shown after the restart, decides the
    // result.
    if (line.rfind("{", 0) == 0) {
      nlohmann::json gadget = nlohmann::json::parse(line);
      if (gadget["id"] == 1101)
        stepShown = gadget["value"] == 0.5;
    }
  }
  EXPECT_EQ(loaded, 2u) << run.out;
  EXPECT_TRUE(stepShown) << run.out;
  // The undo works on a press made after the restart, so the document and its history outlast the
  // restart.
  EXPECT_EQ(Canonical(Path("out.json")), Canonical(kData + "/scopes.json")) << "undo after a restart";
}

TEST_P(Run, AModuleWithoutItsResourcesSaysSoAndStillStarts) {
  // Copies the module by itself into an empty folder, so it starts without the files that normally
  // sit beside it.
  std::filesystem::path folder = scratch / "bare";
  std::filesystem::create_directories(folder);
  std::filesystem::path module = folder / std::filesystem::path(GetParam().module).filename();
  std::filesystem::copy_file(GetParam().module, module);

  // Runs without hostemu's Hostemu helper, because the module path must be the bare copy and not
  // the flavour's own.
  ProgramRun run = RunHostemu(scratch, {"run", "--module", module.string(), "--console", Path("console.jsonl")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<nlohmann::json> lines = JsonLines(Path("console.jsonl"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["text"], "Kwantel: failed to load resource file.");
  EXPECT_EQ(lines[1]["text"], "Orvanel Software: Kwantel successfully loaded.");
  // The source file named in each console line differs by flavour.
  const char *source = std::string(GetParam().name) == "kwantel" ? "source/main.cpp" : "main.cpp";
  for (const nlohmann::json &line : lines) {
    EXPECT_EQ(line["file"], source);
    EXPECT_EQ(line["audience"], 14);
    EXPECT_EQ(line["meta"], 1);
    // The line is checked only for being a positive integer, so source changes do not break the
    // test.
    EXPECT_TRUE(line["line"].is_number_integer() && line["line"] > 0);
  }
  // The same two messages also appear on stdout, in the same order as in the console file.
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"Kwantel: failed to load resource file.",
                                                      "Orvanel Software: Kwantel successfully loaded."}));
}

TEST_P(Run, TheJournalListsEveryServiceCallAsJsonLines) {
  ProgramRun run = Hostemu({"run", "--scene", kData + "/scopes.json", "--journal", Path("journal.jsonl"), "--console",
                            Path("console.jsonl"), "--do", "invoke; set 1003 2; press 1001"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<nlohmann::json> journal = JsonLines(Path("journal.jsonl"));
  ASSERT_FALSE(journal.empty());
  size_t positionsWritten = 0;
  for (const nlohmann::json &entry : journal) {
    ASSERT_TRUE(entry["service"].is_string()) << entry;
    ASSERT_TRUE(entry["args"].is_array()) << entry;
    // Every journal entry needs a service name and an argument array; only position writes are
    // counted.
    if (entry["service"] == "Bo.setRelPos")
      ++positionsWritten;
  }
  EXPECT_EQ(positionsWritten, 8u) << "one for each object of the scene";
  // This run prints exactly one console line.
  EXPECT_EQ(JsonLines(Path("console.jsonl")).size(), 1u);
}

TEST_P(Run, MessageBoxesAndOpenedDocumentsArePrinted) {
  // none.json does not exist, so 5003 has no settings to load and shows a message box; 5002 opens
  // a document. Three lines are expected: a first line, then those two.
  ProgramRun run = Hostemu({"run", "--prefs", Path("none.json"), "--do", "invoke; press 5003; press 5002"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> out = Lines(run.out);
  ASSERT_EQ(out.size(), 3u) << run.out;
  EXPECT_EQ(out[1], "message box (48): No saved settings available to load.");
  // The module names its folder as the host gave it its path: made absolute
  // (on Windows with the drive, Z: under Wine).
  std::filesystem::path help = std::filesystem::absolute(GetParam().module).parent_path() / "Kwantel.pdf";
  EXPECT_EQ(out[2], "open: " + help.string());
}

// A stored target of 7 is kept as it is. The rounding takes every value but
// 1 as size, and the dialog shows exactly that: "Size Mode", the size step
// enabled, the scale step not.
TEST_P(Run, AStoredTargetOfSevenIsShownAndRoundedAsSize) {
  // Every gadget is given a value so that nothing falls back to a default; 1101 and 1108 are 1.0.
  WriteFile(Path("prefs.json"), R"({"version": 1, "plugins": {"1061771": {
      "1100": {"bool": true}, "1103": {"bool": true}, "1106": {"bool": true},
      "1101": {"float": 1.0}, "1104": {"float": 0.017453292519943295}, "1107": {"float": 0.1},
      "1108": {"float": 1.0}, "1102": {"int": 0}, "1105": {"int": 0}, "1109": {"int": 0},
      "1110": {"int": 7}, "1003": {"int": 2}, "1004": {"bool": false}}}})");
  // The box spans 3.2 by 0.8 with a non-unit scale; points are rounded, the scale is not.
  WriteFile(Path("box.json"), R"({"objects": [{"name": "Box", "type": "polygon", "scale": [1.04, 1, 1],
      "points": [[-1.6, -0.4, -1.0], [1.6, 0.4, 1.0]]}]})");
  ProgramRun run = Hostemu({"run", "--scene", Path("box.json"), "--prefs", Path("prefs.json"), "--out",
                            Path("out.json"), "--do", "invoke; dialog; press 1001; press 5004; dialog"});
  ASSERT_EQ(run.status, 0) << run.err;

  std::map<int, nlohmann::json> shown;
  int dialogs = 0;
  // Only gadget lines, which start with "{", are looked at.
  for (const std::string &line : Lines(run.out)) {
    if (line.rfind("{", 0) != 0)
      continue;
    nlohmann::json gadget = nlohmann::json::parse(line);
    // Gadget 1113 appears once in each dialog, so counting it tells the first dialog apart from
    // the second; only gadgets seen while the count is 1 go into shown.
    dialogs += gadget["id"] == 1113;
    if (dialogs == 1)
      shown[gadget["id"].get<int>()] = gadget;
  }
  ASSERT_EQ(dialogs, 2) << run.out;
  EXPECT_EQ(shown[1113]["text"], "Size Mode");
  EXPECT_EQ(shown[1108]["enabled"], true);
  EXPECT_EQ(shown[1107]["enabled"], false);
  EXPECT_EQ(shown[1110]["value"], 7);

  hostemu::SceneRead out = hostemu::readSceneFile(Path("out.json"));
  ASSERT_FALSE(out.error);
  const hostemu::SceneObject &box = out.scene.objects[0];
  EXPECT_EQ(box.scale.x, 1.04) << "the scale is not rounded";
  ASSERT_EQ(box.points.size(), 2u);
  // Rounding the size to a step of 1.0 turns the width 3.2 into 3.0 and the height 0.8 into 1.0
  // while keeping the centre at 0: x goes from ±1.6 to ±1.5 and y from ±0.4 to ±0.5.
  EXPECT_EQ(box.points[0].x, -1.5);
  EXPECT_EQ(box.points[0].y, -0.5);
  EXPECT_EQ(box.points[1].x, 1.5);
  EXPECT_EQ(box.points[1].y, 0.5);

  // The press of 5004 wrote this file again, and 1110 must still hold the 7 that was loaded.
  nlohmann::json prefs = nlohmann::json::parse(ReadFile(Path("prefs.json")));
  EXPECT_EQ(prefs["plugins"]["1061771"]["1110"], nlohmann::json({{"int", 7}})) << "saved as it was loaded";
}

// Test names carry the flavour's name through FlavourName.
INSTANTIATE_TEST_SUITE_P(Flavours, Run, testing::ValuesIn(hostemu_test::kFlavours), hostemu_test::FlavourName);

struct RefusedCase {
  const char *name;
  const char *actions;
  // This is a substring of the one stderr line, so it can be part of a message and not only the
  // quoted action.
  const char *named;  // what the one line on stderr must name
};

// Every case runs against duplicates.json, where a bare "Box" matches more than one object; that
// case expects the message to name the path Rig/Box.
const RefusedCase kRefusedCases[] = {
    {"SetWithoutWindow", "set 1101 0.5", "\"set 1101 0.5\""},
    {"UnknownGadget", "invoke; set 4242 1", "\"set 4242 1\""},
    {"DisabledGadget", "invoke; set 1107 0.5", "\"set 1107 0.5\""},
    {"NotAButton", "invoke; press 1100", "\"press 1100\""},
    {"UnknownObject", "select Nobody", "\"select Nobody\""},
    {"DuplicateBareName", "select Box", "Rig/Box"},
    {"NothingToUndo", "undo", "\"undo\""},
    {"NothingToRedo", "invoke; press 1001; redo", "\"redo\""},
    {"CloseWithoutWindow", "close", "\"close\""},
    {"UnknownAction", "invoke; frobnicate", "\"frobnicate\""},
    {"SetWithoutValue", "invoke; set 1101", "\"set 1101\""},
    {"ValueNotANumber", "invoke; set 1101 half", "\"set 1101 half\""},
    {"ValueBeyondDouble", "invoke; set 1101 1e400", "beyond the range of a number (-1.7976931348623157e308 to"},
    {"ValueWithPlus", "invoke; set 1101 +1", "a leading + is not taken; write 1"},
    {"UnclosedQuote", "select \"Rig", "quote"},
};

class RefusedActions : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedActions, StopTheRunWithStatusTwoAndNameTheAction) {
  ScratchFolder scratch;
  std::filesystem::path out = scratch / "out.json";
  // Uses the Windows module for every case, not a flavour list.
  ProgramRun run = RunHostemu(scratch, {"run", "--module", KWANTEL_WINDOWS_MODULE, "--scene",
                                        kData + "/duplicates.json", "--out", out.string(), "--do", GetParam().actions});
  // A refused action ends the run with status 2, writes exactly one stderr line, and no output
  // scene is written.
  EXPECT_EQ(run.status, 2);
  std::vector<std::string> err = Lines(run.err);
  ASSERT_EQ(err.size(), 1u) << run.err;
  EXPECT_NE(err[0].find(GetParam().named), std::string::npos) << err[0];
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(RefusedActions, ASelectionByPathTellsDuplicatesApart) {
  ScratchFolder scratch;
  std::filesystem::path out = scratch / "out.json";
  ProgramRun run =
      RunHostemu(scratch, {"run", "--module", KWANTEL_WINDOWS_MODULE, "--scene", kData + "/duplicates.json", "--out",
                           out.string(), "--do", "select Rig/Box; invoke; set 1003 1; press 1001"});
  ASSERT_EQ(run.status, 0) << run.err;
  hostemu::SceneRead read = hostemu::readSceneFile(out);
  ASSERT_FALSE(read.error);
  // Object 1 is Rig/Box and object 2 is the top-level Box; only the first was selected, so only
  // its position is rounded to 0.0.
  EXPECT_EQ(read.scene.objects[1].position.x, 0.0) << "Rig/Box is rounded";
  EXPECT_EQ(read.scene.objects[2].position.x, 0.4) << "the top-level Box is not";
  EXPECT_TRUE(read.scene.objects[1].selected);
}

// The case names become test names, so each must be a valid test name made only of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Run, RefusedActions, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

}  // namespace
