// Text on its way to a terminal: whatever could forge a line, move the
// cursor, turn the text around or cut a line short is shown escaped, and
// everything else is shown as it is.
#include "files/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char *name;
  std::string text;
  std::string shown;
};

const Case kCases[] = {
    {"Plain", "Rig/Crate 1", "Rig/Crate 1"},
    {"Accented", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
    {"Backslash", "C:\\scenes\\a.json", "C:\\scenes\\a.json"},
    {"Newline", "A\nhostemu: forged", "A\\nhostemu: forged"},
    {"CarriageReturnAndTab", "A\rB\tC", "A\\rB\\tC"},
    {"Escape", "\x1b[2J", "\\x1B[2J"},
    {"Nul", std::string("A\0B", 3), "A\\x00B"},
    {"Delete", "A\x7f", "A\\x7F"},
    {"C1ControlSequenceIntroducer",
     "A\xC2\x9B"
     "2J",
     "A\\u{009B}2J"},
    {"RightToLeftOverride",
     "A\xE2\x80\xAE"
     "B",
     "A\\u{202E}B"},
    {"LineSeparator",
     "A\xE2\x80\xA8"
     "B",
     "A\\u{2028}B"},
    {"NotUtf8", "A\xFF\xC3", "A\\xFF\\xC3"},
};

class TerminalText : public testing::TestWithParam<Case> {};

TEST_P(TerminalText, EscapesWhatCouldForgeOrHide) {
  EXPECT_EQ(hostemu::terminalText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, TerminalText, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
