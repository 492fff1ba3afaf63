/*
 * Parses a typed decimal with std::from_chars, and when that fails, puts into problem what is
 * wrong and what to type instead. Out-of-range numbers get their own kind and no problem text.
 */
#include "cli/typed_number.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace hostemu::cli {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

}  // namespace

TypedNumberRead readTypedNumber(std::string_view typed) {
  TypedNumberRead read;
  constexpr const char *kHow = "write a number like 0.25 or 15";
  if (typed.empty()) {
    read.problem = std::string("nothing is given; ") + kHow;
    return read;
  }
  // std::from_chars takes no leading plus, so "+15" is refused with "write 15".
  if (typed.front() == '+') {
    read.problem = "a leading + is not taken; write " + std::string(typed.substr(1));
    return read;
  }
  double value = 0.0;
  const char *end = typed.data() + typed.size();
  const auto [stop, error] = std::from_chars(typed.data(), end, value);
  if (stop == typed.data()) {
    // When nothing parses, inf, infinity and nan, in any case and with an optional minus, get the
    // finite-number message.
    const std::string word = lower(typed.front() == '-' ? typed.substr(1) : typed);
    if (word == "inf" || word == "infinity" || word == "nan") {
      read.problem = std::string("not a finite number; ") + kHow;
    } else {
      read.problem = std::string("not a number; ") + kHow;
    }
    return read;
  }
  if (stop != end) {
    const std::string_view rest(stop, size_t(end - stop));
    // A comma followed by a digit is read as a decimal comma: "0,25" stops at the comma, and the
    // suggestion is 0.25. Any other tail, as in "15px", suggests 15.
    if (rest.front() == ',' && rest.size() > 1 && std::isdigit(static_cast<unsigned char>(rest[1]))) {
      std::string pointed(typed);
      std::replace(pointed.begin(), pointed.end(), ',', '.');
      read.problem = "the decimal separator is a point; write " + pointed;
    } else {
      read.problem = "\"" + std::string(rest) + "\" after the number is not taken; write the number alone, like " +
                     std::string(typed.substr(0, size_t(stop - typed.data())));
    }
    return read;
  }
  // Trailing text is reported before range, and outOfRange leaves problem empty for the caller to
  // word.
  if (error == std::errc::result_out_of_range) {
    read.kind = TypedNumber::outOfRange;
    return read;
  }
  // Infinities and NaNs that from_chars reads as values are refused here.
  if (error != std::errc() || !std::isfinite(value)) {
    read.problem = std::string("not a finite number; ") + kHow;
    return read;
  }
  read.kind = TypedNumber::number;
  read.value = value;
  return read;
}

}  // namespace hostemu::cli
