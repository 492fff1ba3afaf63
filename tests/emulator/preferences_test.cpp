// The preference store: typed containers per plug-in id, kept in a JSON file
// that is read at start, replaced atomically on each store, and never used or
// overwritten when it is damaged.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "abi/container_handle.h"
#include "abi/service_tables.h"
#include "bit_exact.h"
#include "core/host.h"
#include "files/file_replace.h"
#include "services/preferences.h"
#include "temp_dir.h"

namespace {

using hostemu::Host;
using hostemu::HostOptions;
using hostemu::PreferencesState;

// Every container in these tests is stored and looked up under this one plug-in id; the file form
// test expects the same number as the JSON key "1061771".
constexpr int32_t kPluginId = 1061771;

// Reads in binary mode, so the bytes can be compared exactly with what WriteFile wrote or the
// store saved, with no newline translation.
std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is flushed and closed at the end of this statement; the file is
// complete before a following Host or Preferences reads it.
void WriteFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

class PreferencesTest : public ::testing::Test {
 protected:
  // Each test's host reads and writes only the file in its own temporary directory, so no test
  // sees another's preferences.
  HostOptions Options() const {
    HostOptions options;
    options.preferencesFile = file;
    return options;
  }

  // Stores container through the general table, as a module does.
  static bool Store(const HostContainer &container, int32_t add = 0) {
    // add is passed on as it is; AMissingFileIsAnEmptyStoreAndAStoreReplacesOrMerges shows 1
    // merging into the stored container and 0 replacing its contents.
    return hostemu::serviceTable<HostGeneralTable>()->setWorldPluginData(kPluginId, &container, add);
  }

  TempDir dir;
  // dir is declared before file because members initialise in declaration order, and file is built
  // from dir.
  std::filesystem::path file = dir / "prefs.json";
  // Used to read typed values back from a loaded container, with a default for each read.
  const HostContainerTable &bc = *hostemu::serviceTable<HostContainerTable>();
};

TEST_F(PreferencesTest, FloatsReadBackBitForBitAfterARestart) {
  // These values are chosen because a decimal or JSON round trip could lose them: the sign of
  // -0.0, denormals, both infinities and NaN. SameBits compares bits, so -0.0 must not come back
  // as 0.0.
  const double values[] = {-0.0,
                           0.1,
                           1.0 / 3.0,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min() * 3,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  {
    // The first host lives only in this block, so it is destroyed before the second host reads the
    // file, as across a restart.
    Host host(Options());
    HostContainer saved;
    for (int i = 0; i < int(std::size(values)); ++i)
      saved.values[2000 + i] = values[i];
    saved.values[1100] = true;
    // The smallest int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in an int.
    saved.values[1102] = int32_t{-2147483647 - 1};
    ASSERT_TRUE(Store(saved));
  }
  Host host(Options());
  // problem() is streamed with the failure so the reason the load did not reach ready is shown.
  ASSERT_EQ(host.preferences().state(), PreferencesState::ready) << host.preferences().problem();
  const HostContainer *loaded = hostemu::serviceTable<HostGeneralTable>()->getWorldPluginData(kPluginId);
  ASSERT_NE(loaded, nullptr);
  for (int i = 0; i < int(std::size(values)); ++i) {
    // 42.0 is not among the values, so a key that failed to load fails the comparison instead of
    // matching by chance.
    EXPECT_TRUE(bit_exact::SameBits(bc.getFloat(loaded, 2000 + i, 42.0), values[i])) << "key " << 2000 + i;
  }
  EXPECT_TRUE(bc.getBool(loaded, 1100, false));
  EXPECT_EQ(bc.getInt32(loaded, 1102, 0), -2147483647 - 1);
}

TEST_F(PreferencesTest, TheFileHasTheDocumentedForm) {
  Host host(Options());
  HostContainer saved;
  saved.values[1100] = true;
  saved.values[1101] = 1.0;
  saved.values[1102] = int32_t{0};
  ASSERT_TRUE(Store(saved));
  // Both sides are parsed before comparing, so whitespace and member order do not matter; each
  // value is an object whose single member names its type.
  EXPECT_EQ(nlohmann::json::parse(ReadFile(file)),
            nlohmann::json::parse(R"({"version": 1, "plugins": {"1061771": {"1100": {"bool": true},
                                     "1101": {"float": 1.0}, "1102": {"int": 0}}}})"));
}

TEST_F(PreferencesTest, AMissingFileIsAnEmptyStoreAndAStoreReplacesOrMerges) {
  Host host(Options());
  EXPECT_EQ(host.preferences().state(), PreferencesState::ready);
  EXPECT_EQ(hostemu::serviceTable<HostGeneralTable>()->getWorldPluginData(kPluginId), nullptr);
  // Starting a host with no file gives an empty, ready store and does not create the file.
  EXPECT_FALSE(std::filesystem::exists(file));

  HostContainer first;
  first.values[1] = 1.5;
  first.values[2] = true;
  ASSERT_TRUE(Store(first));
  // This pointer is kept to show that later stores change this same container in place.
  const HostContainer *saved = hostemu::serviceTable<HostGeneralTable>()->getWorldPluginData(kPluginId);

  HostContainer second;
  second.values[3] = int32_t{7};
  // With add 1 the new key 3 is merged into keys 1 and 2, giving 3 values.
  ASSERT_TRUE(Store(second, 1));
  EXPECT_EQ(saved->values.size(), 3u);
  // With add 0 the contents are replaced by second's single key; the pointer stays the same (next
  // line), and key 1 now gives the default -1.0.
  ASSERT_TRUE(Store(second, 0));
  EXPECT_EQ(hostemu::serviceTable<HostGeneralTable>()->getWorldPluginData(kPluginId), saved);
  EXPECT_EQ(saved->values.size(), 1u);
  EXPECT_EQ(bc.getFloat(saved, 1, -1.0), -1.0);
}

// name becomes the suffix of the test name, and text is written as the whole file before the host
// starts.
struct DamagedCase {
  const char *name;
  const char *text;
  const char *place;  // what the error must name besides the file
};

class DamagedFileTest : public PreferencesTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, IsReportedWithItsPlaceNeitherUsedNorOverwritten) {
  const DamagedCase &c = GetParam();
  // The file is written before the Host is built, so the load at start sees the damaged text.
  WriteFile(file, c.text);
  Host host(Options());
  EXPECT_EQ(host.preferences().state(), PreferencesState::damaged);
  const std::string &problem = host.preferences().problem();
  EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
  EXPECT_NE(problem.find(c.place), std::string::npos) << problem;
  // The problem must fit on one line, with no newline in it.
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  EXPECT_EQ(hostemu::serviceTable<HostGeneralTable>()->getWorldPluginData(kPluginId), nullptr);

  HostContainer saved;
  saved.values[1100] = true;
  // While the file is damaged, every store is refused so the user's file is not overwritten.
  EXPECT_FALSE(Store(saved));
  // The file must still hold exactly the damaged bytes.
  EXPECT_EQ(ReadFile(file), c.text);
  // The directory must hold only the preferences file, so no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a file was left beside";
}

// Each place is what the problem must name. Most are JSON-pointer paths to the bad member. For
// example, "IntOutOfRange" uses 2147483648, one above the int32 maximum, and "KeyWithLeadingZero"
// is refused at "/plugins/1/01100" even though the digits name a number.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedFileTest,
    ::testing::Values(
        DamagedCase{"Empty", "", "line 1, column 1"},
        DamagedCase{"Truncated", "{\"version\": 1,\n \"plugins\": {\"1061771\": {\"1100\": {\"bo", "line 2"},
        DamagedCase{"NotAnObject", "[1, 2]", "top level"},
        DamagedCase{"NoVersion", "{\"plugins\": {}}", "\"version\" is missing"},
        DamagedCase{"NewerVersion", "{\"version\": 2, \"plugins\": {}}", "/version"},
        DamagedCase{"PluginIdNotANumber", "{\"version\": 1, \"plugins\": {\"kwantel\": {}}}", "/plugins/kwantel"},
        DamagedCase{"KeyWithLeadingZero", "{\"version\": 1, \"plugins\": {\"1\": {\"01100\": {\"bool\": true}}}}",
                    "/plugins/1/01100"},
        DamagedCase{"TwoTypes", "{\"version\": 1, \"plugins\": {\"1\": {\"5\": {\"bool\": true, \"int\": 1}}}}",
                    "/plugins/1/5"},
        DamagedCase{"BoolAsNumber", "{\"version\": 1, \"plugins\": {\"1\": {\"5\": {\"bool\": 1}}}}",
                    "/plugins/1/5/bool"},
        DamagedCase{"IntOutOfRange", "{\"version\": 1, \"plugins\": {\"1\": {\"5\": {\"int\": 2147483648}}}}",
                    "/plugins/1/5/int"},
        DamagedCase{"FloatAsWord", "{\"version\": 1, \"plugins\": {\"1\": {\"5\": {\"float\": \"nan\"}}}}",
                    "/plugins/1/5/float"},
        DamagedCase{"NumberBeyondDouble", "{\"version\": 1, \"plugins\": {\"1\": {\"5\": {\"float\": 4e4444}}}}",
                    "number overflow parsing '4e4444'"},
        DamagedCase{"UnknownMember", "{\"version\": 1, \"plugins\": {}, \"comment\": \"x\"}", "/comment"}),
    [](const ::testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, AFileThatCannotBeReadIsReportedAndLeftAlone) {
  // A directory at the file's path makes the file unreadable rather than damaged. The store is
  // refused, and the directory must still be there afterwards.
  std::filesystem::create_directory(file);
  Host host(Options());
  EXPECT_EQ(host.preferences().state(), PreferencesState::unreadable);
  EXPECT_NE(host.preferences().problem().find(file.string()), std::string::npos);
  HostContainer saved;
  EXPECT_FALSE(Store(saved));
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Each case makes the next file replacement fail at one step: write, flush or rename.
class InterruptedSaveTest : public PreferencesTest, public ::testing::WithParamInterface<hostemu::ReplaceStep> {};

TEST_P(InterruptedSaveTest, LeavesTheOldContentAndTheStoreAsTheyWere) {
  Host host(Options());
  HostContainer first;
  first.values[1101] = 0.5;
  ASSERT_TRUE(Store(first));
  const std::string before = ReadFile(file);

  // Only the following store is affected, and the first store above succeeded without a fault.
  hostemu::failNextReplaceAt(GetParam());
  HostContainer second;
  second.values[1101] = 2.0;
  EXPECT_FALSE(Store(second));
  // The error must name the file's parent directory.
  EXPECT_NE(host.preferences().error().find(file.parent_path().string()), std::string::npos)
      << host.preferences().error();

  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a file was left beside";
  // The container in memory still holds 0.5, so a failed save leaves the store as it was before
  // the call.
  EXPECT_EQ(bc.getFloat(hostemu::serviceTable<HostGeneralTable>()->getWorldPluginData(kPluginId), 1101, 0.0), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedSaveTest,
                         ::testing::Values(hostemu::ReplaceStep::write, hostemu::ReplaceStep::flush,
                                           hostemu::ReplaceStep::rename));

// Unlike InterruptedSaveTest, no fault is injected: the system itself refuses to rename onto a
// non-empty directory.
TEST_F(PreferencesTest, ARenameTheSystemRefusesLeavesTheTargetAlone) {
  Host host(Options());
  ASSERT_EQ(host.preferences().state(), PreferencesState::ready);
  // A non-empty directory appears where the file should go: the rename fails
  // for real.
  std::filesystem::create_directory(file);
  WriteFile(file / "keep.txt", "kept");

  HostContainer saved;
  saved.values[1100] = true;
  EXPECT_FALSE(Store(saved));
  EXPECT_EQ(ReadFile(file / "keep.txt"), "kept");
  // The failed store adds no container in memory either.
  EXPECT_EQ(hostemu::serviceTable<HostGeneralTable>()->getWorldPluginData(kPluginId), nullptr);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a file was left beside";
}

}  // namespace

namespace {

// Two stores made on one file, as two runs of the program hold it: each saves
// into the file as it is at that moment, so neither loses the other's
// container, and a file damaged meanwhile is left for the user.
class SharedFileTest : public PreferencesTest {
 protected:
  // Builds a container with one int32 value, enough to tell which store wrote it.
  static HostContainer Values(int32_t key, int32_t value) {
    HostContainer container;
    container.values[key] = value;
    return container;
  }
};

TEST_F(SharedFileTest, AStoreKeepsWhatAnotherSavedSinceItRead) {
  // Both stores are created before any file exists, so each starts empty.
  hostemu::Preferences first(file);
  hostemu::Preferences second(file);
  ASSERT_TRUE(first.store(1, Values(10, 1), false)) << first.error();
  // Second saves into the file as it is now, keeping first's container 1.
  ASSERT_TRUE(second.store(2, Values(20, 2), false)) << second.error();
  // First merges key 11 into its key 10, giving 2 values, and must keep container 2, which first
  // never read.
  ASSERT_TRUE(first.store(1, Values(11, 3), true)) << first.error();

  hostemu::Preferences reread(file);
  ASSERT_NE(reread.find(1), nullptr);
  ASSERT_NE(reread.find(2), nullptr);
  EXPECT_EQ(reread.find(1)->values.size(), 2u);
  EXPECT_EQ(std::get<int32_t>(reread.find(2)->values.at(20)), 2);
  // After saving, first also holds container 2, taken from the file during the store.
  EXPECT_NE(first.find(2), nullptr) << "the store took the other's container as well";
}

TEST_F(SharedFileTest, AFileDamagedSinceItWasReadIsLeftAlone) {
  hostemu::Preferences store(file);
  ASSERT_TRUE(store.store(1, Values(10, 1), false));
  // The file is damaged behind the store's back after the store has read it.
  WriteFile(file, "{\"version\": 1, \"plugins\": ");
  EXPECT_FALSE(store.store(1, Values(10, 2), false));
  EXPECT_NE(store.error().find(file.string()), std::string::npos) << store.error();
  EXPECT_NE(store.error().find("changed since"), std::string::npos) << store.error();
  EXPECT_EQ(ReadFile(file), "{\"version\": 1, \"plugins\": ");
  // The refused store leaves the value in memory at 1, not 2.
  EXPECT_EQ(std::get<int32_t>(store.find(1)->values.at(10)), 1) << "the store is as it was";
  // failedStores counts the one refused store.
  EXPECT_EQ(store.failedStores(), 1u);
}

TEST_F(SharedFileTest, StoresAtTheSameTimeLoseNothing) {
  constexpr int kStores = 60;
  auto saver = [this](int32_t id, bool &done) {
    hostemu::Preferences store(file);
    // done starts true and is combined with each store's result.
    done = true;
    for (int i = 0; i < kStores; ++i)
      done = store.store(id, Values(1, i), false) && done;
  };
  bool firstDone = false;
  bool secondDone = false;
  std::thread first(saver, 1, std::ref(firstDone));
  std::thread second(saver, 2, std::ref(secondDone));
  first.join();
  second.join();
  EXPECT_TRUE(firstDone);
  EXPECT_TRUE(secondDone);
  hostemu::Preferences reread(file);
  ASSERT_NE(reread.find(1), nullptr);
  ASSERT_NE(reread.find(2), nullptr);
  // The last value written by each thread is kStores - 1, which is 59, and neither thread's
  // container may be lost.
  EXPECT_EQ(std::get<int32_t>(reread.find(1)->values.at(1)), kStores - 1);
  EXPECT_EQ(std::get<int32_t>(reread.find(2)->values.at(1)), kStores - 1);
  // No temporary file may be left beside the preferences file, even with both threads saving.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside";
}

}  // namespace
