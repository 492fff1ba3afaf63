// The emulator's kernel through its C interface: the accounts of blocks and
// strings, the logger, and the faults a module can make.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "abi/filename_handle.h"
#include "abi/service_tables.h"
#include "core/host.h"
#include "core/host_console.h"
#include "core/host_kernel.h"
#include "core/journal.h"

namespace {

using hostemu::Host;

// Each test gets a new Host; accounts binds to host.kernel() and is declared after host so that
// host exists when it binds, while k is the table of C entry points the tests call as a module
// would.
class KernelTest : public ::testing::Test {
 protected:
  Host host;
  const KernelInterface &k = *hostemu::kernelInterface();
  hostemu::Kernel &accounts = host.kernel();
};

// The destructor sees the block still intact, and the block is gone from the
// account once the call returns.
std::vector<std::string> g_events;
// Reads the int in the block, so the recorded text shows what the block holds at the moment the
// destructor runs.
void RecordingDestructor(void *block) {
  g_events.push_back("destructor sees " + std::to_string(*static_cast<int *>(block)));
}

TEST_F(KernelTest, AllocationIsZeroedAndAccounted) {
  auto *block = static_cast<unsigned char *>(k.allocClear(64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(block[i], 0) << "byte " << i;
  // A zero-byte request still gives a block of its own that counts among liveBlocks but adds
  // nothing to liveBytes: 2 blocks holding 64 bytes.
  void *empty = k.allocClear(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty, static_cast<void *>(block));
  EXPECT_EQ(accounts.liveBlocks(), 2u);
  EXPECT_EQ(accounts.liveBytes(), 64u);

  k.privateFreeWithDestructor(block, nullptr);
  k.privateFreeWithDestructor(empty, nullptr);
  // Releasing null is accepted and changes neither count.
  k.privateFreeWithDestructor(nullptr, nullptr);
  EXPECT_EQ(accounts.liveBlocks(), 0u);
  EXPECT_EQ(accounts.liveBytes(), 0u);
}

TEST_F(KernelTest, DestructorRunsOnTheBlockBeforeItIsReleased) {
  g_events.clear();
  auto *value = static_cast<int *>(k.allocClear(sizeof(int)));
  *value = 42;
  k.privateFreeWithDestructor(value, RecordingDestructor);
  // Recorded after the call returns, so the expected order shows the destructor ran first and the
  // block had left the account by then.
  g_events.push_back("returned with " + std::to_string(accounts.liveBlocks()) + " live");
  EXPECT_EQ(g_events, (std::vector<std::string>{"destructor sees 42", "returned with 0 live"}));
}

using KernelDeathTest = KernelTest;

TEST_F(KernelDeathTest, ReleasingWhatIsNotLiveStopsWithTheReason) {
  // The threadsafe style runs each death statement in a child that starts the test program again,
  // so the fixture's Host is built anew there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second release of the same block ends the child with the quoted reason; the parent's
  // accounts are untouched because the statement runs only in the child.
  EXPECT_DEATH(
      {
        void *block = k.allocClear(8);
        k.privateFreeWithDestructor(block, nullptr);
        k.privateFreeWithDestructor(block, nullptr);
      },
      "privateFreeWithDestructor: the block is not live");
  int onTheStack = 0;
  EXPECT_DEATH(k.privateFreeWithDestructor(&onTheStack, nullptr), "the block is not live");
  EXPECT_DEATH(
      {
        HostString *text = k.setCString("once", 4);
        k.free(text);
        k.free(text);
      },
      "kernel.free: the string is not live");
}

TEST_F(KernelTest, StringsLiveUntilTheirLastReference) {
  HostString *text = k.setCString("Cube and more", 4);  // need not be terminated: only 4 bytes count
  EXPECT_EQ(hostemu::textOf(text), "Cube");
  EXPECT_EQ(accounts.liveStrings(), 1u);
  // addReference makes two references, so the first free leaves the string live.
  k.addReference(text);
  k.free(text);
  EXPECT_EQ(accounts.liveStrings(), 1u) << "one reference is left";
  // The cached " 2" is not counted live, so once text and joined are freed the count reaches zero
  // while " 2" stays cached.
  HostString *joined = k.concat(text, k.getAndCacheConstString(" 2"));
  EXPECT_EQ(hostemu::textOf(joined), "Cube 2");
  k.free(text);
  k.free(joined);
  EXPECT_EQ(accounts.liveStrings(), 0u);
}

TEST_F(KernelTest, CachedStringsAreSharedAndNotCountedLive) {
  const HostString *first = k.getAndCacheConstString("net.maxon.c4d.cinema.framework");
  const HostString *again = k.getAndCacheConstString("net.maxon.c4d.cinema.framework");
  EXPECT_EQ(first, again);
  EXPECT_EQ(hostemu::textOf(first), "net.maxon.c4d.cinema.framework");
  // A framework may copy and drop a cached string like any other.
  k.addReference(first);
  // Two frees after one addReference drop one more reference than was added, yet the text stays
  // readable and the live count stays zero.
  k.free(first);
  k.free(first);
  EXPECT_EQ(hostemu::textOf(first), "net.maxon.c4d.cinema.framework");
  EXPECT_EQ(accounts.liveStrings(), 0u);

  // getEmpty returns the same shared string each time, also outside the live count.
  const HostString *empty = hostemu::serviceTable<HostStringTable>()->getEmpty();
  EXPECT_EQ(empty, hostemu::serviceTable<HostStringTable>()->getEmpty());
  EXPECT_EQ(hostemu::textOf(empty), "");
  EXPECT_EQ(accounts.liveStrings(), 0u);
}

TEST_F(KernelTest, MakeStringIsCountedLikeTheModulesStrings) {
  // A string made on the host side counts in the same account and is released by the module's
  // free.
  HostString *made = hostemu::makeString("from a service");
  EXPECT_EQ(accounts.liveStrings(), 1u);
  k.free(made);
  EXPECT_EQ(accounts.liveStrings(), 0u);
}

// capacity is the buffer size handed to getUtf8, terminator included, and copied is what the
// buffer must hold afterwards.
struct Utf8Case {
  const char *name;
  const char *text;
  uint64_t capacity;
  const char *copied;
};

void PrintTo(const Utf8Case &c, std::ostream *out) {
  *out << c.name;
}

class GetUtf8Test : public KernelTest, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(GetUtf8Test, CopiesWhatFitsWithATerminatorAndAnswersTheFullLength) {
  const Utf8Case &c = GetParam();
  HostString *text = k.setCString(c.text, std::strlen(c.text));
  char buffer[16];
  // Filling with 'x' keeps a buffer left without a terminator from passing as the expected string.
  std::memset(buffer, 'x', sizeof buffer);
  // The answer is the full length of the text whatever the capacity.
  EXPECT_EQ(k.getUtf8(text, buffer, c.capacity), std::strlen(c.text));
  EXPECT_STREQ(buffer, c.copied);
  k.free(text);
}

// With capacity n at most n - 1 bytes are copied before the terminator: "Cube" needs 5, 3 leaves
// "Cu", and 1 leaves only the terminator. In "W\xc3\xbcrfel" capacity 3 has room for 2 bytes,
// which would split the ü, so only "W" is copied; capacity 4 fits W and both of its bytes.
INSTANTIATE_TEST_SUITE_P(Capacities, GetUtf8Test,
                         ::testing::Values(Utf8Case{"fits", "Cube", 16, "Cube"}, Utf8Case{"exactly", "Cube", 5, "Cube"},
                                           Utf8Case{"cut", "Cube", 3, "Cu"},
                                           Utf8Case{"only the terminator", "Cube", 1, ""},
                                           // "Würfel": the ü is two bytes and is not cut in half
                                           Utf8Case{"never half a character", "W\xc3\xbcrfel", 3, "W"},
                                           Utf8Case{"whole character", "W\xc3\xbcrfel", 4, "W\xc3\xbc"}),
                         [](const auto &info) {
                           // gtest parameter names may hold only letters, digits and underscores,
                           // so each other character, such as a space, becomes '_'.
                           std::string name = info.param.name;
                           for (char &c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(KernelTest, DefaultLoggerWritesConsoleLines) {
  EXPECT_EQ(k.findLogger("net.maxon.core.logger.other"), nullptr);
  HostLogger *logger = k.findLogger("net.maxon.core.logger.default");
  ASSERT_NE(logger, nullptr);
  // 46 is the full length of the text, so the whole line is written.
  HostString *text = k.setCString("Orvanel Software: Kwantel successfully loaded.", 46);
  k.write(logger, TARGETAUDIENCE_ALL, text, "source/main.cpp", 27, WRITEMETA_DEFAULT);
  k.write(nullptr, TARGETAUDIENCE_ALL, text, "source/main.cpp", 28, WRITEMETA_DEFAULT);  // no logger, no output
  // assertion adds a console line of its own, with audience and meta 0, while the write with a
  // null logger adds none: two lines in all.
  k.assertion("Assertion failed: t_C4DOS_Ge", "entry.cpp", 12);
  k.free(text);

  const std::vector<hostemu::ConsoleLine> &lines = host.console().lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Orvanel Software: Kwantel successfully loaded.");
  EXPECT_EQ(lines[0].file, "source/main.cpp");
  EXPECT_EQ(lines[0].line, 27);
  EXPECT_EQ(lines[0].audience, TARGETAUDIENCE_ALL);
  EXPECT_EQ(lines[0].meta, WRITEMETA_DEFAULT);
  EXPECT_EQ(lines[1].text, "Assertion failed: t_C4DOS_Ge");
  EXPECT_EQ(lines[1].file, "entry.cpp");
  EXPECT_EQ(lines[1].line, 12);
  EXPECT_EQ(lines[1].audience, 0);
  EXPECT_EQ(lines[1].meta, 0);
}

TEST_F(KernelTest, BytesThatAreNotUtf8ReachTheConsoleAndJournalAsReplacements) {
  host.journal().setEnabled(true);
  // 0xE9 alone is not valid UTF-8; the string keeps that byte, while the console and journal get
  // the replacement bytes EF BF BD.
  HostString *text = k.setCString("caf\xE9", 4);
  k.write(k.findLogger("net.maxon.core.logger.default"), TARGETAUDIENCE_ALL, text, "main.cpp", 1, WRITEMETA_DEFAULT);
  char back[8];
  EXPECT_EQ(k.getUtf8(text, back, sizeof back), 4u);
  EXPECT_STREQ(back, "caf\xE9") << "the string keeps the bytes it was given";
  k.free(text);

  EXPECT_EQ(host.console().lines().at(0).text, "caf\xEF\xBF\xBD");
  std::ostringstream console;
  std::ostringstream journal;
  // Both logs must write as JSON lines without an exception.
  EXPECT_NO_THROW(host.console().writeJsonLines(console));
  EXPECT_NO_THROW(host.journal().writeJsonLines(journal));
  EXPECT_NE(journal.str().find("caf\xEF\xBF\xBD"), std::string::npos);
}

TEST(KernelLocations, CoreLibrariesDirectoryComesFromTheOptions) {
  hostemu::HostOptions options;
  options.coreLibrariesDirectory = "/opt/host/corelibs";
  Host host(options);
  const KernelInterface &k = *hostemu::kernelInterface();
  HostFilename location;
  EXPECT_TRUE(k.privateGetUrl(APPLICATION_URLTYPE_CORELIBS_DIR, "net.maxon.c4d.cinema.framework", nullptr, &location));
  EXPECT_EQ(location.path, "/opt/host/corelibs");
  HostFilename other;
  // Any other URL type is refused and leaves the path empty.
  EXPECT_FALSE(
      k.privateGetUrl(APPLICATION_URLTYPE_CORELIBS_DIR + 1, "net.maxon.c4d.cinema.framework", nullptr, &other));
  EXPECT_TRUE(other.path.empty());
}

TEST_F(KernelTest, JournalNamesEveryKernelCallWithItsArguments) {
  // The journal is enabled after the host is built, so only the calls below are in it.
  host.journal().setEnabled(true);
  void *block = k.allocClear(24);
  k.privateFreeWithDestructor(block, RecordingDestructor);
  HostString *text = k.setCString("Cube", 4);
  k.free(text);
  HostLogger *logger = k.findLogger("net.maxon.core.logger.default");
  const HostString *line = k.getAndCacheConstString("line");
  k.write(logger, 14, line, "f.cpp", 3, 1);

  std::vector<std::string> seen;
  for (const hostemu::JournalEntry &entry : host.journal().entries())
    seen.push_back(entry.service + entry.args.dump());
  // Each entry is the service name followed by its arguments as a JSON array. The block is named
  // by a number, not its address, and the flag after it is true when a destructor was passed.
  // Strings appear by their text, and write lists audience, text, file, line and meta without the
  // logger.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "kernel.allocClear[24]",
                      "kernel.privateFreeWithDestructor[\"block#1\",true]",
                      "kernel.setCString[\"Cube\"]",
                      "kernel.free[\"Cube\"]",
                      "kernel.findLogger[\"net.maxon.core.logger.default\"]",
                      "kernel.getAndCacheConstString[\"line\"]",
                      "kernel.write[14,\"line\",\"f.cpp\",3,1]",
                  }));
}

}  // namespace
