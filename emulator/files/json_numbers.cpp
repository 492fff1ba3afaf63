#include "files/json_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace hostemu {
namespace {

constexpr std::string_view kNaN = "NaN";
constexpr std::string_view kInfinity = "Infinity";
constexpr std::string_view kNegativeInfinity = "-Infinity";

char *writeQuoted(char *out, std::string_view text) {
  *out++ = '"';
  out = std::copy(text.begin(), text.end(), out);
  *out++ = '"';
  return out;
}

// Whether a number's text (digits, a '.', an exponent) names a magnitude
// below one, told from its digits: where its first non-zero digit stands
// and its exponent.
bool isBelowOne(std::string_view text) {
  const size_t e = text.find_first_of("eE");
  const std::string_view digits = text.substr(0, e);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view power = text.substr(e + 1);
    if (!power.empty() && power.front() == '+')
      power.remove_prefix(1);
    const auto [stop, error] = std::from_chars(power.data(), power.data() + power.size(), exponent);
    if (error == std::errc::result_out_of_range)
      return power.front() == '-';
    if (error != std::errc() || stop != power.data() + power.size())
      return false;
  }
  const size_t first = digits.find_first_of("123456789");
  if (first == std::string_view::npos)
    return true;
  const size_t point = std::min(digits.find('.'), digits.size());
  // Digits before the point that count: first..point; after it, the zeros
  // between the point and the first digit lower the magnitude.
  const int64_t whole = first < point ? static_cast<int64_t>(point - first) : -static_cast<int64_t>(first - point - 1);
  return whole + exponent <= 0;
}

}  // namespace

char *writeNumberText(char *out, double value) {
  if (std::isnan(value))
    return writeQuoted(out, kNaN);
  if (std::isinf(value))
    return writeQuoted(out, value > 0 ? kInfinity : kNegativeInfinity);
  char *end = std::to_chars(out, out + kNumberTextRoom, value).ptr;
  // "1" would read back as an integer: exact, but "1.0" says what it is and
  // keeps the sign of -0.0.
  if (std::find_if(out, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

void appendNumberText(std::string &out, double value) {
  char text[kNumberTextRoom];
  out.append(text, writeNumberText(text, value));
}

std::optional<double> numberFromText(std::string_view text) {
  double value = 0.0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (stop != end)
    return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Out of range is a value that rounds to zero or beyond the largest
    // double. The first reads as zero, as any float reader gives it.
    if (!isBelowOne(text))
      return std::nullopt;
    return text.front() == '-' ? -0.0 : 0.0;
  }
  if (error != std::errc())
    return std::nullopt;
  return value;
}

std::optional<double> specialNumberFromText(std::string_view text) {
  if (text == kNaN)
    return std::numeric_limits<double>::quiet_NaN();
  if (text == kInfinity)
    return std::numeric_limits<double>::infinity();
  if (text == kNegativeInfinity)
    return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

nlohmann::json jsonFromNumber(double value) {
  if (std::isnan(value))
    return kNaN;
  if (std::isinf(value))
    return value > 0 ? kInfinity : kNegativeInfinity;
  return value;
}

std::optional<double> numberFromJson(const nlohmann::json &value) {
  if (value.is_number_float())
    return value.get<double>();
  if (value.is_number_integer()) {
    return value.is_number_unsigned() ? static_cast<double>(value.get<uint64_t>())
                                      : static_cast<double>(value.get<int64_t>());
  }
  if (value.is_string())
    return specialNumberFromText(value.get_ref<const std::string &>());
  return std::nullopt;
}

}  // namespace hostemu
