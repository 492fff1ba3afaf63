// One argument of a Windows command line, written so that the C runtime's
// parser gives back exactly the text: Windows hands a child one line, not a
// list, and programs split it by these rules.
#pragma once

#include <string>

namespace hostemu {

// Appends argument to line (after a space unless line is empty), in quotes
// when it is empty or holds a space, tab or quote: backslashes are doubled
// only where a quote follows them. Text is std::string or std::wstring.
template <class Text>
void appendWindowsArgument(Text &line, const Text &argument) {
  using Char = typename Text::value_type;
  if (!line.empty())
    line += Char(' ');
  constexpr Char kSpecial[] = {Char(' '), Char('\t'), Char('\n'), Char('\v'), Char('"'), Char(0)};
  if (!argument.empty() && argument.find_first_of(kSpecial) == Text::npos) {
    line += argument;
    return;
  }
  line += Char('"');
  size_t backslashes = 0;
  for (const Char c : argument) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    line.append(c == Char('"') ? 2 * backslashes + 1 : backslashes, Char('\\'));
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, Char('\\'));
  line += Char('"');
}

}  // namespace hostemu
