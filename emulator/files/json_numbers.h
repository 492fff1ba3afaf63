// 64-bit floats in the emulator's JSON files (preferences, scenes).
//
// Finite numbers are written as the shortest text that reads back to the
// same bits (std::to_chars), always as a float ("1.0", "-0.0", "1e+300"),
// and read exactly (std::from_chars). NaN and the infinities, which JSON has
// no numbers for, are the strings "NaN", "Infinity" and "-Infinity", in both
// directions.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace hostemu {

// Room enough for any text appendNumberText writes.
inline constexpr size_t kNumberTextRoom = 32;

// Writes value's text at out, quoted for NaN and the infinities; returns
// the end of what it wrote.
char *writeNumberText(char *out, double value);
void appendNumberText(std::string &out, double value);

// The double a JSON number's text names, read exactly; none when the text is
// not wholly a number or lies beyond the range of a double.
std::optional<double> numberFromText(std::string_view text);
// NaN or an infinity for its string; none for any other text.
std::optional<double> specialNumberFromText(std::string_view text);

nlohmann::json jsonFromNumber(double value);
// The number a JSON value stands for; none when it is neither a number nor
// one of the three strings.
std::optional<double> numberFromJson(const nlohmann::json &value);

}  // namespace hostemu
