// Scene numbers are written by a formatter of our own, which must give the
// text std::to_chars gives, character for character.
#include "files/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

uint64_t BitsOf(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// writeShortestReal as well: what to_chars writes, and ".0" where that has
// no '.' or 'e'.
void ExpectAsToChars(double value) {
  char want[64];
  char got[hostemu::kShortestTextRoom];
  const std::string expected(want, std::to_chars(want, want + sizeof want, value).ptr);
  const std::string written(got, hostemu::writeShortest(got, value));
  ASSERT_EQ(written, expected) << "bits 0x" << std::hex << BitsOf(value);
  const bool integer = expected.find_first_of(".e") == std::string::npos;
  const std::string real(got, hostemu::writeShortestReal(got, value));
  ASSERT_EQ(real, integer ? expected + ".0" : expected) << "bits 0x" << std::hex << BitsOf(value);
}

TEST(NumberText, WritesWhatToCharsWrites) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kMin = std::numeric_limits<double>::min();
  constexpr double kTrue = std::numeric_limits<double>::denorm_min();
  // Where fixed and scientific are as long, where one digit more or fewer
  // tips the choice, whole numbers written exactly, digits rounding up to a
  // power of ten, the ends of the range, powers of two; the point after
  // the 16th and the 17th digit, whole numbers of 16 and 17 digits, one
  // whose shortest digits are not its value and one past 2^64 written fixed.
  for (double value : {0.0,
                       -0.0,
                       1.0,
                       -1.0,
                       0.1,
                       0.3,
                       1.5,
                       100.0,
                       123456.0,
                       1e15,
                       1e16,
                       1e17,
                       1e21,
                       1e22,
                       1e23,
                       1.5e22,
                       0.001,
                       0.0001,
                       1e-5,
                       0.000123,
                       9007199254740993.0,
                       99999999999999984.0,
                       18446744073709551615.0,
                       0.30000000000000004,
                       9.999999999999999e22,
                       kTrue,
                       kMin,
                       kMax,
                       -kMax,
                       0x1p-1000,
                       0x1p1000,
                       1234567890123456.8,
                       -123456789012345.67,
                       1234567890123456.0,
                       12345678901234568.0,
                       72057594037927952.0,
                       0x1.8000000000001p70}) {
    ExpectAsToChars(value);
  }
  for (int e = -325; e <= 309; ++e) {
    const double power = std::pow(10.0, e);
    for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, kMax), -3.7 * power})
      ExpectAsToChars(value);
  }
  // Whole numbers and their neighbours, past where they stop being written
  // as digits alone.
  for (int whole = -20'000; whole <= 20'000; ++whole) {
    const double value = whole;
    for (double near : {value, std::nextafter(value, -kMax), std::nextafter(value, kMax), value + 0.5})
      ExpectAsToChars(near);
  }
  // Every kind of bit pattern, every exponent near 1, and values such as a
  // scene holds.
  std::mt19937_64 random(42);
  for (int i = 0; i < 1'000'000; ++i) {
    uint64_t bits = random();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value))
      ExpectAsToChars(value);
    bits = (bits & 0x800f'ffff'ffff'ffffu) | (static_cast<uint64_t>(1023 + static_cast<int>(bits % 141) - 70) << 52);
    std::memcpy(&value, &bits, sizeof value);
    ExpectAsToChars(value);
    ExpectAsToChars(std::uniform_real_distribution<double>(-1000.0, 1000.0)(random));
    ExpectAsToChars(std::round(std::uniform_real_distribution<double>(-1e6, 1e6)(random)) / 1000.0);
  }
}

}  // namespace
