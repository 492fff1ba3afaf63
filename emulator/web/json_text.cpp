/*
 * Thin wrappers that route numbers and strings to the shared JSON writers, strings first made
 * valid UTF-8.
 */
#include "web/json_text.h"

#include "files/json_numbers.h"
#include "files/json_strings.h"
#include "files/utf8.h"

namespace hostemu::web {

void appendNumber(std::string &out, double value) {
  appendNumberText(out, value);
}

void appendString(std::string &out, std::string_view text) {
  appendEscapedJsonString(out, validUtf8(text));
}

}  // namespace hostemu::web
