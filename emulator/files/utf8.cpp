/*
 * Checks UTF-8 by the strict rules. utf8SequenceLength decides, from the lead byte and the range
 * allowed for the second byte, whether a well-formed sequence starts at a position and how long it
 * is. isUtf8 and validUtf8 walk the text with it: the first stops at the first failure, and the
 * second replaces each failing byte with the encoding of U+FFFD and goes on.
 */
#include "files/utf8.h"

#include <cstddef>

namespace hostemu {

// at must be below text.size(), since the lead byte is read before any bounds check.
size_t utf8SequenceLength(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80)
    return 1;
  size_t length = 0;
  unsigned char low = 0x80;   // bounds of the second byte, which rule out
  unsigned char high = 0xBF;  // overlong forms, surrogates and code points past U+10FFFF
  // Leads C0, C1 and F5 to FF start no sequence and fall to the final else.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of text counts as none.
  if (at + length > text.size())
    return 0;
  if (byte(at + 1) < low || byte(at + 1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
  }
  return length;
}

bool isUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t length = utf8SequenceLength(text, at);
    if (length == 0)
      return false;
    at += length;
  }
  return true;
}

std::string validUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      result += "\xEF\xBF\xBD";
      // Only the failing byte is replaced, and the next one is judged again, so C3 28 gives U+FFFD
      // followed by '('.
      ++at;
    } else {
      result.append(text.substr(at, length));
      at += length;
    }
  }
  return result;
}

}  // namespace hostemu
