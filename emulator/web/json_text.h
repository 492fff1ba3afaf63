// JSON written a piece at a time, for the large messages of a scene of a
// hundred thousand objects, where building a JSON value first would cost
// more than the text itself.
#pragma once

#include <string>
#include <string_view>

namespace hostemu::web {

// The shortest text that reads back to the same double in the page
// (JavaScript's Number reads it exactly, -0 included); NaN and the
// infinities, which JSON has no numbers for, as "NaN", "Infinity" and
// "-Infinity".
void appendNumber(std::string &out, double value);

// A JSON string; bytes that are not UTF-8 become U+FFFD.
void appendString(std::string &out, std::string_view text);

}  // namespace hostemu::web
