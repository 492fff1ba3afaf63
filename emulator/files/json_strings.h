// JSON string literals written by hand, for the texts the emulator formats
// itself (scene files, the page's messages) rather than through a document.
#pragma once

#include <string>
#include <string_view>

namespace hostemu {

// text as a JSON string, quotes included: '"', '\\' and control characters
// escaped, every other byte as it is.
void appendEscapedJsonString(std::string &out, std::string_view text);

}  // namespace hostemu
