// Text a module hands over may be any bytes; the console and the journal
// are written as JSON, which must be UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hostemu {

// text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD; valid text comes back unchanged.
std::string validUtf8(std::string_view text);

// Whether text is well-formed UTF-8 throughout.
bool isUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at text[at]; 0
// when the byte there starts none.
size_t utf8SequenceLength(std::string_view text, size_t at);

}  // namespace hostemu
