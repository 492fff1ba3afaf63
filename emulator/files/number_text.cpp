// Writing: the digits are found as in Schubfach (R. Giulietti, "The Schubfach way to
// render doubles"): the value and the ends of the interval of texts that
// read back to it are scaled by a 126-bit power of ten, from which the
// shortest decimal inside the interval, and of those the closest, is read.
// Small whole numbers, zero among them, are their own digits. Subnormals,
// other powers of two (whose interval is lopsided), values beyond the
// double range and whole numbers past 2^64 are left to std::to_chars: they
// are rare in a scene.
//
// Reading: the digits times the same power of ten, to 190 bits, hold the
// value within less than 2^64 of the last bits; unless those cut through a
// rounding boundary, the top 53 bits, rounded, are the double.
#include "files/number_text.h"

#include "files/number_text_powers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace hostemu {
namespace {

__extension__ using Uint128 = unsigned __int128;

constexpr uint64_t kMask63 = (uint64_t{1} << 63) - 1;

// floor(e log10 2) and floor(e log2 10), exact over the exponents of doubles.
int floorLog10Pow2(int e) {
  return static_cast<int>((int64_t{e} * 661'971'961'083) >> 41);
}
int floorLog2Pow10(int e) {
  return static_cast<int>((int64_t{e} * 913'124'641'741) >> 38);
}

// g times cp as two exact products, of its high and of its low 63 bits.
struct Product {
  Uint128 high;
  Uint128 low;
};

// g times cp divided by 2^127, rounded down, with its lowest bit set when
// anything was rounded away.
uint64_t roundToOdd(const Product &p) {
  const auto x1 = static_cast<uint64_t>(p.low >> 64);
  const auto y0 = static_cast<uint64_t>(p.high);
  const auto y1 = static_cast<uint64_t>(p.high >> 64);
  const uint64_t z = (y0 >> 1) + x1;
  const uint64_t vbp = y1 + (z >> 63);
  return vbp | (((z & kMask63) + kMask63) >> 63);
}

struct Decimal {
  uint64_t digits;
  int exponent;  // the value is digits * 10^exponent
};

// value < 2^63 times 2^shift, 0 < shift < 64, in two halves that the
// compiler sees need no test for a shift of 64 or more.
Uint128 shiftedLeft(uint64_t value, int shift) {
  return static_cast<Uint128>(value >> (64 - shift)) << 64 | (value << shift);
}

// c * 2^q, c with its leading bit, not a power of two.
Decimal shortestDecimal(uint64_t c, int q) {
  const uint64_t even = ~c & 1;  // an even c's interval holds its ends
  const int k = floorLog10Pow2(q);
  const int h = q + floorLog2Pow10(-k) + 2;
  const uint64_t *g = kScaledPowersOfTen[-k - kPowerOfTenLow];
  // The ends of the interval, (4c -+ 2) << h, differ from the value's
  // 4c << h by 2 << h: their products by g shifted, exactly, so that one
  // pair of multiplications serves all three.
  const uint64_t cp = c << (h + 2);
  const Product middle{static_cast<Uint128>(g[0]) * cp, static_cast<Uint128>(g[1]) * cp};
  const Product step{shiftedLeft(g[0], h + 1), shiftedLeft(g[1], h + 1)};
  const uint64_t vb = roundToOdd(middle);
  const uint64_t vbl = roundToOdd({middle.high - step.high, middle.low - step.low}) + (1 - even);
  const uint64_t vbr = roundToOdd({middle.high + step.high, middle.low + step.low}) - (1 - even);
  const uint64_t s = vb >> 2;
  const uint64_t t = s + 1;
  // The candidates are chosen among without branches: which one wins is
  // as good as random for the values of a scene.
  const uint64_t sp10 = s / 10 * 10;
  const uint64_t tp10 = sp10 + 10;
  const bool lowerTenIn = vbl <= sp10 << 2;
  const bool upperTenIn = tp10 << 2 <= vbr;
  // Schubfach asks s >= 100 too, as it always is here: c is 2^52 or more.
  const bool shorter = lowerTenIn != upperTenIn;
  const bool lowerIn = vbl <= s << 2;
  const bool upperIn = t << 2 <= vbr;
  const auto away = static_cast<int64_t>(vb - ((s + t) << 1));
  const bool closerBelow = (away < 0) | ((away == 0) & ((s & 1) == 0));
  const bool takeLower = (lowerIn & !upperIn) | ((lowerIn == upperIn) & closerBelow);
  const uint64_t ten = tp10 - 10 * static_cast<uint64_t>(lowerTenIn);
  const uint64_t one = t - static_cast<uint64_t>(takeLower);
  const uint64_t mask = 0 - static_cast<uint64_t>(shorter);
  return {(ten & mask) | (one & ~mask), k};
}

// value below 10^8 as eight digits 0 to 9, the first in the lowest byte:
// halves, quarters and digits split off on lanes of one word, each
// quotient by a multiplication and a shift exact over the lane's range,
// moved to the lower lane as it leaves its remainder in the upper.
uint64_t eightDigits(uint32_t value) {
  const uint64_t high = value / 10000;
  const uint64_t halves = (uint64_t{value} << 32) + high * (1 - (uint64_t{10000} << 32));
  const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000'007f'0000'007f;
  const uint64_t quarters = (halves << 16) + hundreds * (1 - (uint64_t{100} << 16));
  const uint64_t tens = ((quarters * 103) >> 10) & 0x000f'000f'000f'000f;
  return (quarters << 8) + tens * (1 - (uint64_t{10} << 8));
}

constexpr uint64_t kZeroChars = 0x3030'3030'3030'3030;

void storeWord(char *out, uint64_t word) {
  std::memcpy(out, &word, sizeof word);
}
void storeDigits(char *out, Uint128 digits) {
  std::memcpy(out, &digits, sizeof digits);
}

// Text without '.' or 'e' reads as an integer: ".0" after it, when
// markWhole, makes it read as a double.
char *writeByToChars(char *out, double value, bool markWhole) {
  char *const end = std::to_chars(out, out + kShortestTextRoom, value).ptr;
  if (markWhole && std::find_if(out, end, [](char ch) { return ch == '.' || ch == 'e'; }) == end) {
    std::memcpy(end, ".0", 2);
    return end + 2;
  }
  return end;
}

// The text of absolute, c * 2^q, written at out; with ".0" after a whole
// number when markWhole.
char *writeNormal(char *out, double absolute, uint64_t c, int q, bool markWhole) {
  const Decimal decimal = shortestDecimal(c, q);
  // The digits are 16 or 17 (c is 2^52 or more): made 17, the first stands
  // apart and sixteen follow as two words of eight, with no branch on
  // which, as good as random in a scene.
  const bool sixteen = decimal.digits < 10'000'000'000'000'000;
  const uint64_t digits = decimal.digits + (decimal.digits * 9 & (0 - uint64_t{sixteen}));
  const int leading = decimal.exponent + 16 - int{sixteen};  // the power of ten of the first digit
  const uint64_t upper = digits / 100'000'000;
  const auto first = static_cast<uint32_t>(upper / 100'000'000);
  const uint64_t middle = eightDigits(static_cast<uint32_t>(upper - uint64_t{first} * 100'000'000));
  const uint64_t last = eightDigits(static_cast<uint32_t>(digits - upper * 100'000'000));
  // Trailing zeros are zero bytes at the top of the words.
  const int zeros = std::countl_zero(last) / 8 + (last == 0 ? std::countl_zero(middle) / 8 : 0);
  const int count = 17 - zeros;
  const char firstChar = static_cast<char>('0' + first);
  const Uint128 sixteenChars = static_cast<Uint128>(last | kZeroChars) << 64 | (middle | kZeroChars);
  const bool whole = count <= leading + 1;

  // As std::to_chars: the scientific form's exponent has two digits at
  // least, and the fixed form wins a tie. Below 1, as often as not in a
  // scene, the fixed form is "0.000" and the digits: masks rather than
  // branches choose.
  const int below = leading >> 31;  // all ones below 1
  const int magnitude = (leading ^ below) - below;
  const int scientificLength = count + (count > 1 ? 1 : 0) + (magnitude >= 100 ? 5 : 4);
  // Whole or not is as good as random past 10^16, where most are
  // scientific, and in scenes of whole and broken numbers.
  const int fractionLength = count + 1 + (-leading & below);
  const int fixedLength = fractionLength + ((leading + 1 - fractionLength) & -int{whole});
  if (fixedLength <= scientificLength) {
    if (whole && q >= 0 && count < leading + 1) {
      // A whole number that would end in zeros is written as its exact
      // value, as std::to_chars does: past 2^53 the shortest digits, with
      // zeros, need not be it. Beyond 64 bits, by to_chars too.
      if (q > 11)
        return writeByToChars(out, absolute, markWhole);
      char *const end = std::to_chars(out, out + 20, c << q).ptr;
      if (markWhole)
        std::memcpy(end, ".0", 2);
      return end + (markWhole ? 2 : 0);
    }
    // "ddd.ddd", "0.00ddd" and "ddd" by one sequence of stores: a "0.000000"
    // that the digits cover in part or in all, the first digit and the
    // sixteen after it, then the point and the digits after it again from
    // where the point stands; below 1, in place of those, the first digit
    // and the sixteen once more where they stand. A whole number's digits
    // with zeros are its value where they reach its units, and below 2^53
    // where they end before them.
    storeWord(out, 0x3030'3030'3030'2e30);  // "0.000000"
    const int firstAt = (1 - leading) & below;
    out[firstAt] = firstChar;
    storeDigits(out + firstAt + 1, sixteenChars);
    const int pointAt = firstAt | ((leading + 1) & ~below);
    out[pointAt] = static_cast<char>('.' ^ ((firstChar ^ '.') & below));
    // Past 15 the number is whole and what follows the point is no part
    // of its text.
    const int skipped = leading & 15 & ~below;
    storeDigits(out + pointAt + 1, sixteenChars >> (8 * skipped));
    std::memcpy(out + fixedLength, ".0", 2);
    return out + fixedLength + 2 * (whole & markWhole);
  }
  out[0] = firstChar;
  out[1] = '.';
  storeDigits(out + 2, sixteenChars);
  out += count + (count > 1 ? 1 : 0);
  // "e+dd" or "e+ddd", the hundreds shifted out when there are none.
  const uint32_t hundreds = (static_cast<uint32_t>(magnitude) * 41) >> 12;
  const uint32_t rest = static_cast<uint32_t>(magnitude) - 100 * hundreds;
  const uint32_t tens = (rest * 103) >> 10;
  const uint64_t exponentDigits =
      ((uint64_t{rest - 10 * tens} << 16 | tens << 8 | hundreds) | 0x30'3030) >> (magnitude >= 100 ? 0 : 8);
  storeWord(out, 'e' | static_cast<uint64_t>(leading < 0 ? '-' : '+') << 8 | exponentDigits << 16);
  return out + (magnitude >= 100 ? 5 : 4);
}

char *writeText(char *out, double value, bool markWhole) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  *out = '-';
  char *const digitsAt = out + (bits >> 63);
  const uint64_t absoluteBits = bits & ~(uint64_t{1} << 63);
  double absolute = 0.0;
  std::memcpy(&absolute, &absoluteBits, sizeof absolute);
  // Whole numbers below 10^4, zeros among them, of which a scene snapped to
  // whole units is full: their digits are their text, as no scientific
  // form of up to four digits is shorter.
  if (absolute < 10'000.0) {
    const auto whole = static_cast<uint32_t>(absolute);
    if (static_cast<double>(whole) == absolute) {
      char *const end = std::to_chars(digitsAt, digitsAt + 4, whole).ptr;
      std::memcpy(end, ".0", 2);
      return end + (markWhole ? 2 : 0);
    }
  }
  if (biased != 0 && biased != 0x7ff && fraction != 0)
    return writeNormal(digitsAt, absolute, fraction | (uint64_t{1} << 52), biased - 1075, markWhole);
  return writeByToChars(out, value, markWhole);
}

}  // namespace

char *writeShortest(char *out, double value) {
  return writeText(out, value, false);
}

char *writeShortestReal(char *out, double value) {
  return writeText(out, value, true);
}

bool readDecimal(uint64_t digits, int exponent, double &value) {
  if (digits == 0 || exponent < kPowerOfTenLow || exponent > kPowerOfTenHigh)
    return false;
  // 10^exponent = (g - d) * 2^r, 0 < d <= 1, g = g1 * 2^63 + g0.
  const uint64_t *g = kScaledPowersOfTen[exponent - kPowerOfTenLow];
  const int r = floorLog2Pow10(exponent) - 125;
  const int shift = std::countl_zero(digits);
  const uint64_t w = digits << shift;
  // p = w * g in three 64-bit limbs; the value times 2^(shift - r) lies
  // between p - 2^64 and p.
  const Uint128 high = static_cast<Uint128>(w) * g[0];  // times 2^63
  const Uint128 low = static_cast<Uint128>(w) * g[1];
  const auto high0 = static_cast<uint64_t>(high);
  const auto high1 = static_cast<uint64_t>(high >> 64);
  const Uint128 limb0 = static_cast<Uint128>(high0 << 63) + static_cast<uint64_t>(low);
  const Uint128 limb1 = static_cast<Uint128>((high0 >> 1) | (high1 << 63)) + static_cast<uint64_t>(low >> 64) +
                        static_cast<uint64_t>(limb0 >> 64);
  const auto p1 = static_cast<uint64_t>(limb1);
  const uint64_t p2 = (high1 >> 1) + static_cast<uint64_t>(limb1 >> 64);
  // The top 53 bits of p lie in p2, which holds 61 or 62.
  const int topBits = 64 - std::countl_zero(p2);
  const int cut = topBits - 53;
  uint64_t mantissa = p2 >> cut;
  const uint64_t rest = p2 & ((uint64_t{1} << cut) - 1);
  const uint64_t half = uint64_t{1} << (cut - 1);
  if (p1 == 0 && (rest == 0 || rest == half))
    return false;  // the 2^64 of doubt reaches a boundary
  mantissa += rest >= half ? 1 : 0;
  int binary = 128 + topBits - 1 + r - shift;
  if (mantissa == uint64_t{1} << 53) {
    mantissa >>= 1;
    ++binary;
  }
  if (binary < -1022 || binary > 1023)
    return false;
  const uint64_t bits = (static_cast<uint64_t>(binary + 1023) << 52) | (mantissa & ((uint64_t{1} << 52) - 1));
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace hostemu
