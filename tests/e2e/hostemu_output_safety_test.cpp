// hostemu used carelessly: outputs that are no plain file (pipes, devices,
// standard output, links), outputs that fail, runs that are interrupted, a
// preference file that changes during a run, inputs too large to hold, and
// names that would forge lines on the terminal. No file may be harmed, and
// what went wrong is one clear line. Device nodes and pipes are made in the
// test's own folder, never the system's.
#include "files/scene_file.h"
#include "hostemu_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn in Spawned passes this environment on, so hostemu sees the same variables as the
// test process.
extern char **environ;
#endif

namespace {

namespace fs = std::filesystem;
using hostemu_test::Lines;
using hostemu_test::ProgramRun;
using hostemu_test::ReadFile;
using hostemu_test::RunHostemu;
using hostemu_test::ScratchFolder;
using hostemu_test::WriteFile;

// kModule is added to nearly every command line, so that only the condition under test can make a
// run fail.
const std::string kModule = KWANTEL_WINDOWS_MODULE;
const std::string kData = KWANTEL_TEST_DATA;
const std::string kDemo = std::string(KWANTEL_SOURCE_DIR) + "/examples/demo.json";

// count selected null objects, each off the grid, at the top level.
[[maybe_unused]] std::string FlatScene(size_t count) {
  std::string text = "{\"objects\": [\n";
  for (size_t i = 0; i < count; ++i) {
    text += "{\"name\": \"N" + std::to_string(i) + "\", \"selected\": true, \"position\": [0.3, 1.3, 2.3]}";
    text += i + 1 < count ? ",\n" : "\n";
  }
  return text + "]}\n";
}

// Files a write left beside its target.
std::vector<std::string> Leftovers(const fs::path &folder) {
  // Walks the whole tree below folder, so temporaries in subfolders count too. A name counts when
  // it contains .saving or .lock anywhere, and names come back in the order the iterator yields
  // them.
  std::vector<std::string> found;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".saving") != std::string::npos || name.find(".lock") != std::string::npos)
      found.push_back(name);
  }
  return found;
}

// Picks out the lines of a stream that hold part, for checks on one message when other lines may
// be printed around it.
[[maybe_unused]] std::vector<std::string> LinesWith(const std::string &text, const std::string &part) {
  std::vector<std::string> found;
  for (const std::string &line : Lines(text)) {
    if (line.find(part) != std::string::npos)
      found.push_back(line);
  }
  return found;
}

// The scene as the program writes it: equal texts mean equal bits.
std::string Canonical(const std::string &text) {
  // A text that does not parse fails the running test through EXPECT and yields an empty string. A
  // parsed one is formatted again, so two texts that differ only in layout compare equal.
  hostemu::SceneRead read = hostemu::parseScene(text, "scene");
  EXPECT_FALSE(read.error) << read.error->message;
  return read.error ? std::string() : hostemu::formatScene(read.scene);
}

// ---------------------------------------------------------------------------
// Refused before any work: paths that cannot be an output, two options for
// one file. Nothing is written, whatever stood there stays.

struct SharedCase {
  const char *name;
  std::vector<std::string> arguments;  // {out} is an existing file, {link} a link to it, {hard} a hard link
};

// Each case names one file twice, by different means: the same string, a spelling with ./, a
// symbolic link, and a hard link. Only the identity of the file, not the text of the paths, can
// match the last two, yet every case must end in "are the same file".
const SharedCase kSharedCases[] = {
    {"OutAndConsole", {"run", "--out", "{out}", "--console", "{out}"}},
    {"OutAndJournalByAnotherSpelling", {"run", "--out", "{out}", "--journal", "{folder}/./out.json"}},
    {"OutputAndPrefs", {"round", "{demo}", "-o", "{out}", "--prefs", "{out}"}},
#ifndef _WIN32
    {"ThroughALink", {"run", "--out", "{out}", "--console", "{link}"}},
    {"AHardLink", {"round", "{demo}", "-o", "{hard}", "--prefs", "{out}"}},
#endif
};

class SharedOutputs : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedOutputs, AreRefusedAtStartAndTouchNothing) {
  ScratchFolder scratch;
  const fs::path out = scratch / "out.json";
  WriteFile(out, "keep me");
#ifndef _WIN32
  // The link target is relative, so it resolves to out.json inside the scratch folder wherever
  // that folder lies.
  fs::create_symlink("out.json", scratch / "link.json");
  // A hard link shares the inode of out.json, so writing hard.json would change out.json.
  fs::create_hard_link(out, scratch / "hard.json");
#endif
  std::vector<std::string> arguments;
  for (std::string argument : GetParam().arguments) {
    if (argument == "{out}")
      argument = out.string();
    if (argument == "{link}")
      argument = (scratch / "link.json").string();
    if (argument == "{hard}")
      argument = (scratch / "hard.json").string();
    if (argument == "{demo}")
      argument = kDemo;
    // A prefix match: "{folder}/./out.json" becomes <scratch>/./out.json, with substr(8) keeping
    // what follows the eight characters of {folder}.
    if (argument.rfind("{folder}", 0) == 0)
      argument = scratch.path().string() + argument.substr(8);
    arguments.push_back(argument);
  }
  // The module goes last in every case and is never the reason for the refusal.
  arguments.insert(arguments.end(), {"--module", kModule});
  ProgramRun run = RunHostemu(scratch, arguments);
  EXPECT_EQ(run.status, 2);
  std::vector<std::string> err = Lines(run.err);
  ASSERT_EQ(err.size(), 1u) << run.err;
  EXPECT_NE(err[0].find("are the same file"), std::string::npos) << err[0];
  EXPECT_EQ(run.out, "") << "the module is not even loaded";
  EXPECT_EQ(ReadFile(out), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Hostemu, SharedOutputs, testing::ValuesIn(kSharedCases),
                         [](const testing::TestParamInfo<SharedCase> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// All or nothing.

TEST(AllOrNothing, ARefusedModuleLeavesEveryOutputAsItWas) {
  ScratchFolder scratch;
  // Each output starts with its own text, such as "old out.json", so a file swapped with another
  // or partly written would show.
  const std::vector<std::string> names = {"out.json", "console.jsonl", "journal.jsonl"};
  for (const std::string &name : names)
    WriteFile(scratch / name, "old " + name);
  // The same refusal as ModuleRefused in the other file, this time with three outputs named, each
  // of which already exists.
  ProgramRun run =
      RunHostemu(scratch, {"run", "--module", KWANTEL_MACOS_MODULE, "--host-version", "2025000", "--out",
                           (scratch / "out.json").string(), "--console", (scratch / "console.jsonl").string(),
                           "--journal", (scratch / "journal.jsonl").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  for (const std::string &name : names)
    EXPECT_EQ(ReadFile(scratch / name), "old " + name);
  // Compared with an empty vector, so that any leftover name is printed when the check fails.
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

TEST(AllOrNothing, ARefusedActionLeavesEveryOutputAsItWas) {
  ScratchFolder scratch;
  WriteFile(scratch / "out.json", "old");
  WriteFile(scratch / "journal.jsonl", "old");
  // The action list makes the run end with status 2. Both outputs must still hold their old text,
  // so nothing is written before every action has gone through.
  ProgramRun run =
      RunHostemu(scratch, {"run", "--module", kModule, "--scene", kDemo, "--out", (scratch / "out.json").string(),
                           "--journal", (scratch / "journal.jsonl").string(), "--do", "invoke; press 1001; redo"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(ReadFile(scratch / "out.json"), "old");
  EXPECT_EQ(ReadFile(scratch / "journal.jsonl"), "old");
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Standard output as the scene's target: the scene alone goes there, what the
// run shows goes to stderr.

class StandardOutput : public testing::TestWithParam<const char *> {};

TEST_P(StandardOutput, CarriesTheSceneAndNothingElse) {
  ScratchFolder scratch;
  // The first run writes to a plain file, giving the bytes the stream must match.
  ProgramRun file = RunHostemu(scratch, {"round", kDemo, "-o", (scratch / "file.json").string(), "--module", kModule});
  ASSERT_EQ(file.status, 0) << file.err;
  ProgramRun piped = RunHostemu(scratch, {"round", kDemo, "-o", GetParam(), "--module", kModule});
  ASSERT_EQ(piped.status, 0) << piped.err;
  // Exact equality: any table, message or module text on stdout besides the scene would break it.
  EXPECT_EQ(piped.out, ReadFile(scratch / "file.json"));
  EXPECT_NE(piped.err.find("Orvanel Software: Kwantel successfully loaded."), std::string::npos) << piped.err;
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Hostemu, StandardOutput, testing::Values("-"));
#else
// Beyond the dash, two paths that name the process's own standard output on POSIX systems.
INSTANTIATE_TEST_SUITE_P(Hostemu, StandardOutput, testing::Values("-", "/dev/stdout", "/dev/fd/1"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           // Names are chosen by position in Values, so a reordered or added value
                           // needs this mapping changed with it.
                           return std::string(info.index == 0 ? "Dash" : info.index == 1 ? "DevStdout" : "DevFd1");
                         });
#endif

// ---------------------------------------------------------------------------
// Too large to read: one line naming the file, status 2, nothing written.

struct TooLargeCase {
  const char *name;
  std::vector<std::string> arguments;  // {big} is the file too large to hold
};

const TooLargeCase kTooLargeCases[] = {
    {"RoundScene", {"round", "{big}", "-o", "{out}"}},
    {"RunScene", {"run", "--scene", "{big}", "--out", "{out}"}},
    {"Script", {"run", "--script", "{big}", "--out", "{out}"}},
};

class TooLarge : public testing::TestWithParam<TooLargeCase> {};

TEST_P(TooLarge, IsNotEnoughMemoryInOneLine) {
  ScratchFolder scratch;
  const fs::path big = scratch / "big.json";
  // The file is made empty and then grown. resize_file with an error_code reports failure instead
  // of throwing, which is what lets the test skip.
  WriteFile(big, "");
  std::error_code error;
  // Sparse: no disk is used. Larger than any machine's memory and swap.
  fs::resize_file(big, uintmax_t(15) << 40, error);
  if (error)
    GTEST_SKIP() << "this file system holds no sparse file of 15 TB: " << error.message();
  WriteFile(scratch / "out.json", "keep me");
  std::vector<std::string> arguments;
  for (std::string argument : GetParam().arguments) {
    if (argument == "{big}")
      argument = big.string();
    if (argument == "{out}")
      argument = (scratch / "out.json").string();
    arguments.push_back(argument);
  }
  arguments.insert(arguments.end(), {"--module", kModule});
  ProgramRun run = RunHostemu(scratch, arguments);
  // Removed as soon as the run returns, before any ASSERT below can end the test early.
  fs::remove(big);
  EXPECT_EQ(run.status, 2);
  std::vector<std::string> err = Lines(run.err);
  ASSERT_EQ(err.size(), 1u) << run.err;
  // The message must hold the exact path that was passed, directly after the words before it.
  EXPECT_NE(err[0].find("not enough memory to read " + big.string()), std::string::npos) << err[0];
  EXPECT_EQ(ReadFile(scratch / "out.json"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Hostemu, TooLarge, testing::ValuesIn(kTooLargeCases),
                         [](const testing::TestParamInfo<TooLargeCase> &info) { return info.param.name; });

#ifdef MISBEHAVING_STARVED
// The host's memory runs out for the module as it starts: status 1 and one
// line saying so, and the output that was there stays as it was.
TEST(TooLarge, AModuleThatRunsOutOfMemoryIsStatusOneAndWritesNothing) {
  ScratchFolder scratch;
  WriteFile(scratch / "out.json", "keep me");
#ifndef _WIN32
  // Under AddressSanitizer a failed allocation would end hostemu at once
  // rather than come back empty, as it does in every other build.
  const char *asan = std::getenv("ASAN_OPTIONS");
  // The pointer from getenv can be invalidated by setenv, so the old value is copied first.
  const std::string saved = asan ? asan : "";
  // Appended after a colon, so any options already set stay in force; when none were set, the
  // value starts with the colon.
  setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1").c_str(), 1);
#endif
  ProgramRun run =
      RunHostemu(scratch, {"round", kDemo, "-o", (scratch / "out.json").string(), "--module", MISBEHAVING_STARVED});
#ifndef _WIN32
  // Put back as it was, or removed when it was unset, so later tests in this process run under the
  // inherited options.
  if (asan) {
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
#endif
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> err = Lines(run.err);
  ASSERT_EQ(err.size(), 1u) << run.err;
  // Only the start of the message is fixed; what follows "a block of" is left open.
  EXPECT_NE(err[0].find("failed to start (action 2 answered 0); not enough memory (kernel.allocClear: a block of"),
            std::string::npos)
      << err[0];
  EXPECT_EQ(ReadFile(scratch / "out.json"), "keep me");
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}
#endif

// ---------------------------------------------------------------------------
// What reaches the terminal: names from a file cannot forge a line, move the
// cursor or cut a line short.

TEST(Terminal, NamesFromAFileAreShownEscaped) {
  ScratchFolder scratch;
  const fs::path scene = scratch / "scene.json";
  // Four names, each built from a JSON escape that the scene reader decodes. The first is a
  // newline followed by text that starts like a hostemu line, and the second is an escape sequence
  // that would colour the terminal. The third holds a NUL byte, and the fourth holds U+202E, which
  // changes the direction of the text shown after it.
  WriteFile(scene, R"({"objects": [
    {"name": "Evil\nhostemu: forged line", "selected": true},
    {"name": "Esc\u001b[31mRed", "selected": true},
    {"name": "Nul\u0000Tail", "selected": true},
    {"name": "Turn\u202eTxt", "selected": true}]})");
  // --warnings with a position step makes hostemu print a line for each selected object that is
  // not a point object, which puts all four names on stdout.
  ProgramRun run = RunHostemu(scratch, {"round", scene.string(), "-o", (scratch / "out.json").string(), "--module",
                                        kModule, "--warnings", "--position-step", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string *text : {&run.out, &run.err}) {
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
    EXPECT_EQ(text->find('\0'), std::string::npos) << *text;
    EXPECT_EQ(text->find("\xE2\x80\xAE"), std::string::npos) << *text;
    for (const std::string &line : Lines(*text))
      EXPECT_NE(line.rfind("hostemu: forged", 0), 0u) << *text;
  }
  EXPECT_NE(run.out.find("Object Evil\\nhostemu: forged line is not a point object"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Object Esc\\x1B[31mRed is not a point object"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Object Nul\\x00Tail is not a point object"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Object Turn\\u{202E}Txt is not a point object"), std::string::npos) << run.out;
  // The NUL name also shows up on stderr, with the same escaping.
  EXPECT_NE(run.err.find("Nul\\x00Tail"), std::string::npos) << run.err;
}

struct ActionTextCase {
  const char *name;
  std::vector<std::string> arguments;  // after "run --scene demo --out {out}"; {script} is the script file
  const char *script;                  // written to {script} when not null
};

// In the first case, the text after # is a comment only up to the next semicolon, so press 1001
// still runs. The other two write a script with a leading byte order mark, or with CR LF line
// ends, and each must read like a plain script.
const ActionTextCase kActionTextCases[] = {
    {"CommentInDoEndsAtSemicolon", {"--do", "invoke # open it; press 1001 # Round"}, nullptr},
    {"ScriptWithByteOrderMark", {"--script", "{script}"}, "\xEF\xBB\xBFinvoke\npress 1001\n"},
    {"ScriptWithWindowsLineEnds", {"--script", "{script}"}, "invoke\r\npress 1001\r\n"},
};

class ActionText : public testing::TestWithParam<ActionTextCase> {};

TEST_P(ActionText, IsReadAsWritten) {
  ScratchFolder scratch;
  const fs::path out = scratch / "out.json";
  // The fixed start of every run; the arguments of the case follow it.
  std::vector<std::string> arguments = {"run", "--module", kModule, "--scene", kDemo, "--out", out.string()};
  for (std::string argument : GetParam().arguments) {
    if (argument == "{script}")
      argument = (scratch / "script.txt").string();
    arguments.push_back(argument);
  }
  // A null script means the case writes no file.
  if (GetParam().script != nullptr)
    WriteFile(scratch / "script.txt", GetParam().script);
  ProgramRun run = RunHostemu(scratch, arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  // Both sides are brought to the program's own layout, so they can differ only through a change
  // to the scene.
  EXPECT_NE(Canonical(ReadFile(out)), Canonical(ReadFile(kDemo))) << "Round was pressed";
}

INSTANTIATE_TEST_SUITE_P(Hostemu, ActionText, testing::ValuesIn(kActionTextCases),
                         [](const testing::TestParamInfo<ActionTextCase> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The summary names every object left alone, and warns when a rounding
// flattened one for good.

struct SummaryCase {
  const char *name;
  const char *scene;  // in tests/data, or {nonfinite}
  std::vector<std::string> options;
  const char *line;  // a line of stderr, whole
};

// Each object is chosen for one summary line. The two points of Huge are 3.4e308 apart on x,
// beyond the largest double of about 1.8e308, so its size would overflow. The x of Far's position
// is given as the string Infinity. Rig/Crate and Flat have scales of 0.2 to 0.4 that a step of 1
// in mode lowest takes to 0.
const char *kNonFinite = R"({"objects": [
  {"name": "Huge", "type": "polygon", "selected": true, "points": [[-1.7e308, 0, 0], [1.7e308, 1.3, 2.2]]},
  {"name": "Far", "selected": true, "position": ["Infinity", 0.3, 0]},
  {"name": "Rig", "selected": true, "children": [{"name": "Crate", "scale": [0.3, 0.2, 1.4]}]},
  {"name": "Flat", "selected": true, "scale": [0.4, 1, 1]}]})";

// Each line is matched whole against one line of stderr, so every word, count and separator
// matters; ScaleToZero lists exactly two objects, with the child named by its path.
const SummaryCase kSummaryCases[] = {
    {"SizeWouldNotStayFinite", "{nonfinite}", {}, "hostemu: size not rounded, would not stay finite: Huge"},
    {"ValueNotFinite", "{nonfinite}", {}, "hostemu: left as they were, values not finite: Far (position)"},
    {"ScaleToZero",
     "{nonfinite}",
     {"--target", "scale", "--scale-step", "1", "--size-mode", "lowest"},
     "hostemu: warning: scale rounded to 0 on 2 objects: Rig/Crate, Flat; that flattens them for good: a smaller "
     "scale step or the mode highest keeps them"},
    {"SizeToZero",
     "worked.json",
     {"--size-mode", "lowest", "--scope", "all"},
     "hostemu: warning: size rounded to 0 on 1 object: Box; that flattens them for good: a smaller size step or the "
     "mode highest keeps them"},
};

class Summary : public testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, SaysWhatWasLeftAndWhatWasFlattened) {
  ScratchFolder scratch;
  // Scenes come from the test data folder unless the case asks for the non-finite scene, which is
  // written to the scratch folder.
  std::string scene = kData + "/" + GetParam().scene;
  if (GetParam().scene == std::string("{nonfinite}")) {
    scene = (scratch / "scene.json").string();
    WriteFile(scene, kNonFinite);
  }
  std::vector<std::string> arguments = {"round", scene, "-o", (scratch / "out.json").string(), "--module", kModule};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  ProgramRun run = RunHostemu(scratch, arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> err = Lines(run.err);
  // std::find compares whole strings, so the line must match exactly, with no prefix or suffix.
  EXPECT_NE(std::find(err.begin(), err.end(), GetParam().line), err.end()) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Hostemu, Summary, testing::ValuesIn(kSummaryCases),
                         [](const testing::TestParamInfo<SummaryCase> &info) { return info.param.name; });

// A chain far deeper than a row can show: each row names the object by its
// last levels, with [k] where siblings share a name.
TEST(Table, ADeepChainShowsTheLastLevelsOfEachPath) {
  ScratchFolder scratch;
  constexpr int kDepth = 3000;
  // The scene holds a top-level object named Twin, then a second Twin that opens a chain from L1
  // to L2999, each the only child of the one before: 3001 objects in all.
  std::string scene = "{\"objects\": [{\"name\": \"Twin\"}, ";
  for (int i = 0; i < kDepth; ++i) {
    scene += "{\"name\": \"" + (i == 0 ? std::string("Twin") : "L" + std::to_string(i)) + "\", \"children\": [";
  }
  // Each "]}" closes one children array and its object; the final one closes objects and the top
  // level.
  for (int i = 0; i < kDepth; ++i)
    scene += "]}";
  scene += "]}";
  WriteFile(scratch / "chain.json", scene);
  ProgramRun run = RunHostemu(scratch, {"round", (scratch / "chain.json").string(), "-o",
                                        (scratch / "out.json").string(), "--module", kModule, "--table"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> rows;
  for (const std::string &line : Lines(run.out)) {
    if (line.find(" position ") != std::string::npos)
      rows.push_back(line.substr(0, line.find(" position ")));
  }
  // 3000 + 1 rows: one per object, the first Twin included.
  ASSERT_EQ(rows.size(), size_t(kDepth + 1)) << run.out.substr(0, 2000);
  // Rows are padded, so trailing spaces are cut before comparing. [0] and [1] tell the two
  // top-level Twins apart, and the child of the second shows as Twin[1]/L1.
  EXPECT_EQ(rows[0].substr(0, rows[0].find_last_not_of(' ') + 1), "Twin[0]");
  EXPECT_EQ(rows[1].substr(0, rows[1].find_last_not_of(' ') + 1), "Twin[1]");
  EXPECT_EQ(rows[2].substr(0, rows[2].find_last_not_of(' ') + 1), "Twin[1]/L1");
  // The deepest row is compared untrimmed and keeps the last eight levels, L2992 to L2999, after
  // .../.
  EXPECT_EQ(rows.back(), ".../L2992/L2993/L2994/L2995/L2996/L2997/L2998/L2999");
}

#ifndef _WIN32

// ---------------------------------------------------------------------------
// POSIX: pipes, device nodes, links, permissions, signals.

bool IsRoot() {
  // Device nodes and the immutable flag need an effective user of root.
  return ::geteuid() == 0;
}

// Reads a pipe until its writer closes it, from a thread, never blocking on
// a writer that does not come: the pipe is opened without waiting, and the
// reading stops when done() says the writer has gone for good. With hold,
// it stops after the first piece until release(), so the writer waits.
class PipeReader {
 public:
  PipeReader(const fs::path &pipe, std::function<bool()> done, bool hold = false) : held_(hold) {
    thread_ = std::thread([this, pipe, done] {
      // O_NONBLOCK lets the open return at once with no writer. A blocking open would wait for
      // hostemu, and forever if hostemu failed before opening the pipe.
      const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd < 0)
        return;
      // Until a writer has sent data, a read of 0 only means no writer yet, not the end.
      bool seenWriter = false;
      // A writer that never comes has failed before it opened the pipe.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      char chunk[1 << 16];
      for (;;) {
        // While held, nothing more is read after the first data, so the pipe fills and the writer
        // blocks in its next write.
        if (seenWriter && held_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
          seenWriter = true;
          text_.append(chunk, size_t(got));
          // received_ is atomic, so the test thread can poll it while text_ grows.
          received_ = text_.size();
          continue;
        }
        // After data, a read of 0 means the writer closed. Before data, reading stops only when
        // done() reports the run over or after 60 seconds, so a writer that opened and closed
        // without writing is noticed only through done().
        if (got == 0 && (seenWriter || done() || std::chrono::steady_clock::now() > giveUp))
          break;
        // EAGAIN means a writer is open but has nothing ready, so the next try comes sooner: 2 ms
        // against 10.
        std::this_thread::sleep_for(std::chrono::milliseconds(got < 0 && errno == EAGAIN ? 2 : 10));
      }
      ::close(fd);
    });
  }
  // Release comes first, so that a held thread reads on and ends once the writer closes; the join
  // then waits for that.
  ~PipeReader() {
    release();
    finish();
  }
  // The thread writes text_ without a lock, so it is returned only after the join. A second call
  // finds the thread joined and returns the same text.
  const std::string &finish() {
    if (thread_.joinable())
      thread_.join();
    return text_;
  }
  size_t received() const { return received_; }
  void release() { held_ = false; }

 private:
  std::thread thread_;
  std::string text_;
  std::atomic<size_t> received_{0};
  std::atomic<bool> held_;
};

// hostemu started as its own process, with the signals it handles at their
// defaults whatever the test inherited.
class Spawned {
 public:
  Spawned(const ScratchFolder &scratch, const std::vector<std::string> &arguments) {
    std::vector<std::string> command{HOSTEMU_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The argv pointers point into the strings of command, which live until posix_spawn has
    // returned.
    std::vector<char *> argv;
    for (std::string &argument : command)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    out_ = scratch / "spawned-stdout";
    err_ = scratch / "spawned-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout and stderr go to files in the scratch folder, read back by out() and err().
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The four signals go back to their default action and none is blocked, whatever the test
    // process had set. A signal a test sends therefore reaches hostemu as it would from a shell.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
      sigaddset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // posix_spawn takes argv[0] as a path and does not search PATH. On failure pid_ is set to -1,
    // which tests check through pid().
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // A child still running when the object goes is killed and reaped, so none outlives the test or
  // stays a zombie.
  ~Spawned() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  pid_t pid() const { return pid_; }
  // A check that does not block. Once reaped, the status is kept, since the same pid cannot be
  // waited for twice.
  bool exited() {
    if (waited_)
      return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_)
      return false;
    record(raw);
    return true;
  }
  // The exit status, or 128 + the signal that stopped it.
  int wait() {
    if (!waited_) {
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
      record(raw);
    }
    return status_;
  }
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }

 private:
  void record(int raw) {
    waited_ = true;
    // For example, a child killed by SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = -1;
  fs::path out_, err_;
};

// Waits until found() or a minute has passed.
bool WaitFor(const std::function<bool()> &found) {
  // 6000 tries 10 ms apart make a minute.
  for (int i = 0; i < 6000; ++i) {
    if (found())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// ---------------------------------------------------------------------------
// Names up to the file system's limit.

TEST(OutputNames, ANameAtTheFileSystemsLimitIsWritten) {
  ScratchFolder scratch;
  // 250 n plus .json make 255 bytes, the name limit on common file systems, so no temporary whose
  // name adds to this one would fit. The write must still succeed and leave nothing behind.
  const fs::path out = scratch / (std::string(250, 'n') + ".json");  // 255 bytes
  ProgramRun run = RunHostemu(scratch, {"round", kDemo, "-o", out.string(), "--module", kModule});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(out));
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Streams are written in place.

enum class Node { pipe, nullDevice };

struct StreamCase {
  const char *name;
  Node node;
  std::vector<std::string> arguments;  // {node} is the pipe or device
  bool scene;                          // the node receives the scene (else JSON lines)
};

// NullDeviceAsJournal names the same device for journal and console and still expects success,
// whereas the same regular file named twice is refused in SharedOutputs.
const StreamCase kStreamCases[] = {
    {"PipeAsOutput", Node::pipe, {"round", "{demo}", "-o", "{node}"}, true},
    {"PipeAsOut", Node::pipe, {"run", "--scene", "{demo}", "--out", "{node}", "--do", "invoke; press 1001"}, true},
    {"PipeAsConsole", Node::pipe, {"run", "--console", "{node}"}, false},
    {"PipeAsJournal", Node::pipe, {"run", "--journal", "{node}", "--do", "invoke"}, false},
    {"NullDeviceAsOutput", Node::nullDevice, {"round", "{demo}", "-o", "{node}"}, true},
    {"NullDeviceAsJournal", Node::nullDevice, {"run", "--journal", "{node}", "--console", "{node}"}, false},
};

class StreamTargets : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamTargets, AreWrittenInPlaceAndStayWhatTheyWere) {
  const StreamCase &c = GetParam();
  ScratchFolder scratch;
  const fs::path node = scratch / "node";
  if (c.node == Node::pipe) {
    // The FIFO lives in the scratch folder and goes with it.
    ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
  } else {
    if (!IsRoot())
      GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  }
  struct stat before {};
  // lstat reads the node itself, not what a link points to. A write done by renaming a new file
  // over the node would show here as a new inode and a regular file.
  ASSERT_EQ(::lstat(node.c_str(), &before), 0);

  std::vector<std::string> arguments;
  for (std::string argument : c.arguments) {
    if (argument == "{node}")
      argument = node.string();
    if (argument == "{demo}")
      argument = kDemo;
    arguments.push_back(argument);
  }
  arguments.insert(arguments.end(), {"--module", kModule});
  // Tells the reader the run is over, so a pipe that hostemu never opened ends the reading at once
  // rather than after a minute.
  std::atomic<bool> finished{false};
  std::unique_ptr<PipeReader> reader;
  // Only a pipe gets a reader: opening a FIFO for writing blocks until something opens it for
  // reading.
  if (c.node == Node::pipe)
    reader = std::make_unique<PipeReader>(node, [&] { return finished.load(); });
  ProgramRun run = RunHostemu(scratch, arguments);
  finished = true;
  ASSERT_EQ(run.status, 0) << run.err;

  struct stat after {};
  ASSERT_EQ(::lstat(node.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "still the same kind of node";
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  if (reader) {
    // finish joins the reader thread, so the text is complete.
    const std::string received = reader->finish();
    if (c.scene) {
      EXPECT_FALSE(hostemu::parseScene(received, "pipe").error) << received;
    } else {
      // Console and journal are JSON lines: at least one line, each a JSON object. parse with
      // exceptions off returns a discarded value for bad input instead of throwing.
      ASSERT_FALSE(received.empty());
      for (const std::string &line : Lines(received))
        EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << line;
    }
  }
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Hostemu, StreamTargets, testing::ValuesIn(kStreamCases),
                         [](const testing::TestParamInfo<StreamCase> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Links are followed; the file behind is replaced and the link stays.

struct LinkCase {
  const char *name;
  bool dangling;  // the link leads to a file not made yet
  bool prefs;     // the link is the preference file, replaced by a Save
};

const LinkCase kLinkCases[] = {
    {"ToAFile", false, false},
    {"ToAFileNotMadeYet", true, false},
    {"AsPreferenceFile", false, true},
};

class LinkedTargets : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedTargets, ReplaceTheFileBehindAndStayLinks) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "real");
  const fs::path target = scratch / "real" / "target.json";
  if (!GetParam().dangling)
    WriteFile(target, GetParam().prefs ? R"({"version": 1, "plugins": {"42": {"1": {"int": 7}}}})" : "old");
  const fs::path link = scratch / "link.json";
  // The link text is relative to the folder of the link.
  fs::create_symlink("real/target.json", link);
  // The preference run ends in the press that LinkCase calls a Save; the scene run writes through
  // the link with -o.
  ProgramRun run = GetParam().prefs ? RunHostemu(scratch, {"run", "--module", kModule, "--prefs", link.string(), "--do",
                                                           "invoke; set 1101 0.5; press 5004"})
                                    : RunHostemu(scratch, {"round", kDemo, "-o", link.string(), "--module", kModule});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(link));
  // Still a link with the same text, so hostemu wrote the file behind it rather than replacing the
  // link.
  EXPECT_EQ(fs::read_symlink(link), fs::path("real/target.json"));
  const std::string written = ReadFile(target);
  if (GetParam().prefs) {
    nlohmann::json prefs = nlohmann::json::parse(written);
    // The run's own entry and the seeded one under "42" are both present after the save.
    EXPECT_EQ(prefs["plugins"]["1061771"]["1101"], nlohmann::json({{"float", 0.5}})) << written;
    EXPECT_EQ(prefs["plugins"]["42"]["1"], nlohmann::json({{"int", 7}})) << written;
  } else {
    EXPECT_FALSE(hostemu::parseScene(written, "target").error) << written;
  }
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Hostemu, LinkedTargets, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// New files take the user's umask; a replaced file keeps its permissions.

TEST(Permissions, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirs) {
  ScratchFolder scratch;
  struct Expected {
    const char *umask;
    mode_t mode;
  };
  // Each mode is 0666 with the umask's bits cleared: 077 leaves 0600, 027 leaves 0640, and 002
  // leaves 0664.
  for (const Expected &e : {Expected{"077", 0600}, Expected{"027", 0640}, Expected{"002", 0664}}) {
    const fs::path out = scratch / (std::string("out-") + e.umask + ".json");
    // Run through the shell, so the umask applies only to that child; its output is discarded and
    // only the exit status counts.
    const std::string line = std::string("umask ") + e.umask + " && " + hostemu_test::Quote(HOSTEMU_PROGRAM) +
                             " round " + hostemu_test::Quote(kDemo) + " -o " + hostemu_test::Quote(out.string()) +
                             " --module " + hostemu_test::Quote(kModule) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    struct stat made {};
    ASSERT_EQ(::stat(out.c_str(), &made), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file type.
    EXPECT_EQ(made.st_mode & 07777, e.mode) << "umask " << e.umask;
  }
  const fs::path kept = scratch / "kept.json";
  WriteFile(kept, "old");
  ::chmod(kept.c_str(), 0604);
  ProgramRun run = RunHostemu(scratch, {"round", kDemo, "-o", kept.string(), "--module", kModule});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat replaced {};
  ASSERT_EQ(::stat(kept.c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, mode_t(0604));
}

// ---------------------------------------------------------------------------
// An output that fails: no file changes, and the line names the target.

TEST(AllOrNothing, AFullDeviceForTheJournalChangesNoOtherFile) {
  if (!IsRoot())
    GTEST_SKIP() << "making a device node needs root";
  ScratchFolder scratch;
  const fs::path full = scratch / "full";
  // A character device of the kind named full, whose writes fail for lack of space, as the message
  // checked below says.
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  WriteFile(scratch / "out.json", "old out");
  WriteFile(scratch / "console.jsonl", "old console");
  // The journal is the only output that fails; out.json and console.jsonl exist and are writable.
  ProgramRun run = RunHostemu(
      scratch, {"run", "--module", kModule, "--scene", kDemo, "--out", (scratch / "out.json").string(), "--console",
                (scratch / "console.jsonl").string(), "--journal", full.string(), "--do", "invoke; press 1001"});
  EXPECT_EQ(run.status, 2);
  // Other lines may surround it, but exactly one must say cannot write.
  const std::vector<std::string> failed = LinesWith(run.err, "cannot write");
  ASSERT_EQ(failed.size(), 1u) << run.err;
  // The line names the device path followed by the system's error text.
  EXPECT_NE(failed[0].find(full.string() + ": No space left on device"), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("no file was changed"), std::string::npos) << failed[0];
  EXPECT_EQ(ReadFile(scratch / "out.json"), "old out");
  EXPECT_EQ(ReadFile(scratch / "console.jsonl"), "old console");
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

// A folder no file can be made in, even by root: immutable where the file
// system has the flag, else without write permission.
class LockedFolder {
 public:
  // Root ignores permission bits, so for root only the immutable flag set by chattr locks the
  // folder; for others, removing write permission does. locked() is false when neither took, and
  // the test then skips.
  explicit LockedFolder(const fs::path &folder) : folder_(folder) {
    const std::string quoted = hostemu_test::Quote(folder.string());
    if (IsRoot()) {
      immutable_ = std::system(("chattr +i " + quoted + " 2>/dev/null").c_str()) == 0;
      locked_ = immutable_;
    } else {
      locked_ = ::chmod(folder.c_str(), 0555) == 0;
    }
  }
  // Undone when the object goes, so the scratch folder can be emptied and removed.
  ~LockedFolder() {
    if (immutable_)
      std::system(("chattr -i " + hostemu_test::Quote(folder_.string())).c_str());
    else
      ::chmod(folder_.c_str(), 0755);
  }
  bool locked() const { return locked_; }

 private:
  fs::path folder_;
  bool immutable_ = false;
  bool locked_ = false;
};

TEST(SaveSettings, AFailedSaveIsToldOnceAtTheEndWithStatusTwo) {
  ScratchFolder scratch;
  const fs::path folder = scratch / "settings";
  fs::create_directory(folder);
  const fs::path prefs = folder / "prefs.json";
  const std::string before = R"({"version": 1, "plugins": {}})";
  WriteFile(prefs, before);
  const fs::path out = scratch / "out.json";
  ProgramRun run;
  {
    // The folder is locked only for the run; leaving the block unlocks it before the checks.
    LockedFolder locked(folder);
    if (!locked.locked())
      GTEST_SKIP() << "no folder here can be made unwritable";
    // The press that LinkCase calls a Save comes twice in the list, yet only one line about the
    // failure is expected.
    run = RunHostemu(scratch, {"run", "--module", kModule, "--scene", kDemo, "--prefs", prefs.string(), "--out",
                               out.string(), "--do", "invoke; set 1101 0.5; press 5004; press 1001; press 5004"});
  }
  EXPECT_EQ(run.status, 2);
  const std::vector<std::string> unsaved = LinesWith(run.err, "settings not saved");
  ASSERT_EQ(unsaved.size(), 1u) << run.err;
  EXPECT_NE(unsaved[0].find(prefs.string()), std::string::npos) << unsaved[0];
  // The message gives the preference file's own path, not the name of a temporary.
  EXPECT_EQ(unsaved[0].find(".saving"), std::string::npos) << unsaved[0];
  EXPECT_EQ(Lines(run.err).back(), unsaved[0]) << "told after everything else";
  EXPECT_EQ(ReadFile(prefs), before);
  // A failed save of the settings does not stop the scene from being written.
  EXPECT_FALSE(hostemu::readSceneFile(out).error) << "the scene is written all the same";
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Interrupted while writing: the old files stay, no temporary is left. The
// console goes to a pipe nobody reads, so the run waits there with the scene
// and the journal ready beside their files.

class Interruptions : public testing::TestWithParam<int> {};

TEST_P(Interruptions, LeaveTheOldFilesAndNoTemporary) {
  ScratchFolder scratch;
  const fs::path pipe = scratch / "console.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  WriteFile(scratch / "out.json", "old out");
  WriteFile(scratch / "journal.jsonl", "old journal");
  WriteFile(scratch / "scene.json", FlatScene(2000));
  Spawned hostemu(scratch, {"run", "--module", kModule, "--scene", (scratch / "scene.json").string(), "--out",
                            (scratch / "out.json").string(), "--journal", (scratch / "journal.jsonl").string(),
                            "--console", pipe.string(), "--do", "invoke; press 1001"});
  ASSERT_GT(hostemu.pid(), 0);
  // Done when a temporary whose name starts with .out.json.saving- appears, or when hostemu has
  // exited. An early exit ends the wait and fails the next ASSERT, with stderr shown.
  const bool waiting = WaitFor([&] {
    for (const std::string &name : Leftovers(scratch.path())) {
      if (name.rfind(".out.json.saving-", 0) == 0)
        return true;
    }
    return hostemu.exited();
  });
  ASSERT_TRUE(waiting && !hostemu.exited()) << hostemu.err();
  // The signal is sent while hostemu waits at the console pipe with the scene's temporary in
  // place.
  ASSERT_EQ(::kill(hostemu.pid(), GetParam()), 0);
  // For example, SIGINT, signal 2, gives 130.
  EXPECT_EQ(hostemu.wait(), 128 + GetParam()) << "stopped by the signal";
  EXPECT_EQ(ReadFile(scratch / "out.json"), "old out");
  EXPECT_EQ(ReadFile(scratch / "journal.jsonl"), "old journal");
  // The temporary seen above must be gone once the process has stopped.
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Hostemu, Interruptions, testing::Values(SIGINT, SIGTERM, SIGHUP), [](const testing::TestParamInfo<int> &info) {
      return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
    });

TEST(BrokenPipe, AReaderThatStopsEarlyStopsTheTableNotTheRun) {
  ScratchFolder scratch;
  WriteFile(scratch / "scene.json", FlatScene(5000));
  const fs::path out = scratch / "out.json";
  const fs::path status = scratch / "status";
  // The table is some megabytes; head takes two lines and goes.
  const std::string line =
      "bash -c " +
      hostemu_test::Quote(hostemu_test::Quote(HOSTEMU_PROGRAM) + " round " +
                          hostemu_test::Quote((scratch / "scene.json").string()) + " -o " +
                          hostemu_test::Quote(out.string()) + " --module " + hostemu_test::Quote(kModule) +
                          " --table 2>/dev/null | head -2 >" + hostemu_test::Quote((scratch / "head").string()) +
                          "; echo ${PIPESTATUS[0]} >" + hostemu_test::Quote(status.string()));
  // system returns the status of bash, which is that of the final echo; hostemu's own status is
  // read from the file PIPESTATUS[0] was written to.
  ASSERT_EQ(std::system(line.c_str()), 0);
  // 0 means hostemu ended normally after its reader left.
  EXPECT_EQ(ReadFile(status), "0\n");
  EXPECT_EQ(Lines(ReadFile(scratch / "head")).size(), 2u);
  hostemu::SceneRead read = hostemu::readSceneFile(out);
  ASSERT_FALSE(read.error);
  // The scene is written in full, all 5000 objects, although the table was cut short.
  EXPECT_EQ(read.scene.objects.size(), 5000u);
}

// ---------------------------------------------------------------------------
// The preference file changes while a run holds it. The run's journal goes
// to a pipe that is read only after the change, so the run waits there in
// the middle of its Round, its preference file read and not yet saved.

struct ChangedPrefsCase {
  const char *name;
  const char *meanwhile;  // what the file is changed to
  // The exit status the run must end with.
  int status;
};

// Another run's added container "43" must be merged, with status 0. A file left as broken JSON
// must be kept exactly as it is, with status 2.
const ChangedPrefsCase kChangedPrefsCases[] = {
    {"AnotherRunSavedItsContainer",
     R"({"version": 1, "plugins": {"42": {"1": {"int": 7}}, "43": {"2": {"bool": true}}}})", 0},
    {"DamagedMeanwhile", R"({"version": 1, "plugins": {"42": )", 2},
};

class ChangedPreferences : public testing::TestWithParam<ChangedPrefsCase> {};

TEST_P(ChangedPreferences, AreMergedOrLeftAloneNeverOverwrittenStale) {
  ScratchFolder scratch;
  const fs::path prefs = scratch / "prefs.json";
  WriteFile(prefs, R"({"version": 1, "plugins": {"42": {"1": {"int": 7}}}})");
  WriteFile(scratch / "scene.json", FlatScene(5000));
  const fs::path pipe = scratch / "journal.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // No --out here; the journal goes to the pipe, and its reader decides when the run may go on.
  Spawned hostemu(scratch,
                  {"run", "--module", kModule, "--scene", (scratch / "scene.json").string(), "--prefs", prefs.string(),
                   "--journal", pipe.string(), "--do", "invoke; set 1101 0.5; press 1001; press 5004"});
  ASSERT_GT(hostemu.pid(), 0);
  // done() is always false, so the reader stops only when the writer closes; hold makes it stop
  // reading after the first data.
  PipeReader reader(
      pipe, [] { return false; }, true);
  // The first bytes of the journal: the preference file has been read.
  ASSERT_TRUE(WaitFor([&] { return reader.received() > 0 || hostemu.exited(); }));
  ASSERT_FALSE(hostemu.exited()) << hostemu.err();
  // Changed while hostemu is blocked at the journal pipe, after it read the preference file and
  // before it saves.
  WriteFile(prefs, GetParam().meanwhile);
  // Once released, the reader drains the pipe so hostemu can go on, and finish waits until the
  // journal is closed.
  reader.release();
  reader.finish();
  EXPECT_EQ(hostemu.wait(), GetParam().status) << hostemu.err();
  if (GetParam().status == 0) {
    nlohmann::json saved = nlohmann::json::parse(ReadFile(prefs));
    EXPECT_EQ(saved["plugins"]["42"]["1"], nlohmann::json({{"int", 7}}));
    EXPECT_EQ(saved["plugins"]["43"]["2"], nlohmann::json({{"bool", true}})) << "the other run's container is kept";
    // The run's own setting is added beside both containers.
    EXPECT_EQ(saved["plugins"]["1061771"]["1101"], nlohmann::json({{"float", 0.5}}));
  } else {
    EXPECT_EQ(ReadFile(prefs), GetParam().meanwhile) << "a damaged file is left for the user";
    const std::vector<std::string> unsaved = LinesWith(hostemu.err(), "settings not saved");
    ASSERT_EQ(unsaved.size(), 1u) << hostemu.err();
    EXPECT_NE(unsaved[0].find(prefs.string()), std::string::npos) << unsaved[0];
    // The message must say that the file changed after it was read.
    EXPECT_NE(unsaved[0].find("changed since"), std::string::npos) << unsaved[0];
  }
  EXPECT_EQ(Leftovers(scratch.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Hostemu, ChangedPreferences, testing::ValuesIn(kChangedPrefsCases),
                         [](const testing::TestParamInfo<ChangedPrefsCase> &info) { return info.param.name; });

#endif  // !_WIN32

}  // namespace
