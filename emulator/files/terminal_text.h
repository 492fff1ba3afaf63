// Text from files and from the module on its way to a terminal. A name in a
// scene may hold any bytes; printed as they are, a newline in it could forge
// a "hostemu:" line, an escape sequence could rewrite the screen, and a NUL
// would cut the line short. Such characters are shown escaped instead.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace hostemu {

// text with control characters (C0, DEL, C1), characters that turn the
// direction of text or break lines (U+2028, U+2029, the bidirectional
// controls) and bytes that are not UTF-8 written as escapes: \n, \t, \r,
// \x1B, \u{202E}. Everything else, a backslash too, is kept.
std::string terminalText(std::string_view text);

// Writes line, made safe, and a newline.
void printLine(std::FILE *out, std::string_view line);

}  // namespace hostemu
