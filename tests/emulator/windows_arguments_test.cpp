// Command lines for Windows children: each argument must come back from the
// C runtime's parser exactly as it was, whatever quotes and backslashes it
// holds. Pure text, so it is checked on every build.
#include "files/windows_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ArgumentCase {
  std::string argument;
  std::string written;
};

const ArgumentCase kCases[] = {
    {"plain", "plain"},
    {"", "\"\""},
    {"two words", "\"two words\""},
    {"C:\\folder\\file.json", "C:\\folder\\file.json"},  // no quote follows: kept as they are
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"a\\\"b", "\"a\\\\\\\"b\""},                  // a backslash before a quote is doubled, the quote escaped
    {"C:\\my folder\\", "\"C:\\my folder\\\\\""},  // trailing backslashes doubled before the closing quote
    {"tab\there", "\"tab\there\""},
};

TEST(WindowsArguments, ComeBackFromTheParserAsTheyWere) {
  for (const ArgumentCase &c : kCases) {
    std::string line;
    hostemu::appendWindowsArgument(line, c.argument);
    EXPECT_EQ(line, c.written) << c.argument;
  }
}

TEST(WindowsArguments, AreSeparatedBySpacesInBothWidths) {
  std::wstring line;
  hostemu::appendWindowsArgument(line, std::wstring(L"hostemu.exe"));
  hostemu::appendWindowsArgument(line, std::wstring(L"a b"));
  hostemu::appendWindowsArgument(line, std::wstring(L""));
  EXPECT_EQ(line, L"hostemu.exe \"a b\" \"\"");
}

}  // namespace
