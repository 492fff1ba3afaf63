#include "files/json_errors.h"

#include <algorithm>

namespace hostemu {
namespace {

// Line and column (from 1) of the character at offset.
std::string placeOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const size_t lineStart = before.rfind('\n');
  const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

JsonFault describeJsonFault(const nlohmann::json::exception &error, std::string_view text, size_t position) {
  // The library's messages read "[json.exception.parse_error.101] parse
  // error at line 2, column 16: syntax error ..." or, for a number it cannot
  // hold, "[json.exception.out_of_range.406] number overflow parsing '1e400'".
  const std::string_view message = error.what();
  const size_t line = message.find("line ");
  const size_t colon = line == std::string_view::npos ? std::string_view::npos : message.find(": ", line);
  if (colon != std::string_view::npos)
    return {std::string(message.substr(line, colon - line)), std::string(message.substr(colon + 2))};
  const size_t bracket = message.find("] ");
  std::string reason(bracket == std::string_view::npos ? message : message.substr(bracket + 2));
  if (error.id == 406)
    reason += "; a number must lie within -1.7976931348623157e308 to 1.7976931348623157e308";
  return {placeOf(text, position > 0 ? position - 1 : 0), std::move(reason)};
}

}  // namespace hostemu
