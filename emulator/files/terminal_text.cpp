#include "files/terminal_text.h"

#include "files/utf8.h"

#include <cstdint>

namespace hostemu {
namespace {

// Writes the low digits nibbles of value as uppercase hex, most significant first, between prefix
// and suffix; higher bits are dropped. Four digits hold every hidden code point, since all are
// below 0x10000.
void appendHex(std::string &out, const char *prefix, uint32_t value, int digits, const char *suffix) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kDigits[(value >> shift) & 0xF];
  out += suffix;
}

// Takes a sequence already accepted as 2 to 4 bytes, so its size alone picks the lead-byte mask,
// and each continuation byte adds six bits. Example: C2 9B gives (0x02 << 6) | 0x1B = 0x9B.
uint32_t codePoint(std::string_view sequence) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
  switch (sequence.size()) {
    case 2:
      return (uint32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return (uint32_t(byte(0) & 0x0F) << 12) | (uint32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return (uint32_t(byte(0) & 0x07) << 18) | (uint32_t(byte(1) & 0x3F) << 12) | (uint32_t(byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
  }
}

// Only multi-byte sequences reach this test, so the first range catches the two-byte forms of C1;
// C0 and DEL are handled by the caller.
bool isHidden(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) ||                   // C1 controls, CSI among them
         c == 0x061C || c == 0x200E || c == 0x200F ||  // direction marks
         (c >= 0x2028 && c <= 0x202E) ||               // line and paragraph separators, embeddings, overrides
         (c >= 0x2066 && c <= 0x2069);                 // isolates
}

}  // namespace

std::string terminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8SequenceLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    // A lone continuation byte, an invalid lead, or a sequence cut off by the end is escaped one
    // byte at a time, and the scan resumes at the next byte.
    if (length == 0) {
      appendHex(out, "\\x", byte, 2, "");
      ++at;
      continue;
    }
    if (length == 1) {
      if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\t') {
        out += "\\t";
      } else if (byte == '\r') {
        out += "\\r";
      } else if (byte < 0x20 || byte == 0x7F) {
        appendHex(out, "\\x", byte, 2, "");
      } else {
        out += char(byte);
      }
      ++at;
      continue;
    }
    const std::string_view sequence = text.substr(at, length);
    const uint32_t c = codePoint(sequence);
    if (isHidden(c)) {
      appendHex(out, "\\u{", c, 4, "}");
    } else {
      out.append(sequence);
    }
    at += length;
  }
  return out;
}

void printLine(std::FILE *out, std::string_view line) {
  const std::string safe = terminalText(line);
  std::fwrite(safe.data(), 1, safe.size(), out);
  std::fputc('\n', out);
}

}  // namespace hostemu
