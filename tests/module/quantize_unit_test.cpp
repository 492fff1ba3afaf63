// The rounding primitive and the angle conversions, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "bit_exact.h"
#include "rounding.h"

namespace {

using bit_exact::SameBits;
using kwantel::Vector;

// Tests kwantel::QuantizeVector, which rounds each component to a multiple of a step given by its
// factor. Each component is multiplied by the factor, rounded in the chosen mode and multiplied by
// the reciprocal of the factor; the result is written back into the argument and returned, and an
// unknown mode leaves the vector as it was. Tables of worked examples, edge cases, and values near
// halfway points and the limits of fractions fix the expected bits. The angle tests check that
// VectorToDegrees and VectorToRadians convert in place by one multiplication each, and that a
// round trip is exact only for some values.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One case: input, factor (the step is its reciprocal), mode and the expected bits.
struct QuantizeCase {
  const char *name;
  Vector input;
  double factor;
  int32_t mode;
  Vector expected;
};

// Lets googletest print the case name instead of the bytes of the struct.
void PrintTo(const QuantizeCase &c, std::ostream *out) {
  *out << c.name;
}

class QuantizeVectorTest : public ::testing::TestWithParam<QuantizeCase> {};

TEST_P(QuantizeVectorTest, GivesTheExpectedBitsAndLeavesThemInTheArgument) {
  const QuantizeCase &c = GetParam();
  Vector v = c.input;
  // The argument is passed by reference; the second check proves the rounded bits were also left
  // in it.
  const Vector result = kwantel::QuantizeVector(v, c.factor, c.mode);
  EXPECT_TRUE(SameBits(result, c.expected));
  EXPECT_TRUE(SameBits(v, result));
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, QuantizeVectorTest,
    ::testing::Values(
        // Step 0.5: halfway cases go away from zero under NEAREST.
        QuantizeCase{"half_step_nearest", {1.26, -0.75, 2.5}, 2.0, kwantel::NEAREST, {1.5, -1.0, 2.5}},
        QuantizeCase{"half_step_lowest", {1.26, -0.75, 2.5}, 2.0, kwantel::LOWEST, {1.0, -1.0, 2.5}},
        QuantizeCase{"half_step_highest", {1.26, -0.75, 2.5}, 2.0, kwantel::HIGHEST, {1.5, -0.5, 2.5}},
        QuantizeCase{"half_step_unknown_mode", {1.26, -0.75, 2.5}, 2.0, 3, {1.26, -0.75, 2.5}},
        // Step 0.1: the multiple times the reciprocal, 3 * 0.1 one ulp above 0.3.
        QuantizeCase{"tenth_nearest", {0.35, -0.35, 1.05}, 10.0, kwantel::NEAREST, {0.4, -0.4, 1.1}},
        QuantizeCase{"tenth_lowest", {0.35, -0.35, 1.05}, 10.0, kwantel::LOWEST, {3 * 0.1, -0.4, 1.0}},
        QuantizeCase{"tenth_highest", {0.35, -0.35, 1.05}, 10.0, kwantel::HIGHEST, {0.4, -3 * 0.1, 1.1}},
        QuantizeCase{"five_degrees",
                     {28.64788975654116, -5.729577951308232, 171.88733853924697},
                     0.2,
                     kwantel::NEAREST,
                     {30.0, -5.0, 170.0}}),
    [](const auto &info) { return std::string(info.param.name); });

// LOWEST of -0.2 is -1, while HIGHEST and NEAREST of -0.2 give -0.0, so the sign of a zero result
// follows the input; values already on the grid keep every bit in all three modes.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, QuantizeVectorTest,
    ::testing::Values(
        // A zero factor gives zeros that keep the sign of the scaled product.
        QuantizeCase{"zero_factor", {1.0, 0.0, -2.0}, 0.0, kwantel::NEAREST, {0.0, 0.0, -0.0}},
        // An infinite factor (a step of zero) turns every component into NaN.
        QuantizeCase{"infinite_factor", {1.0, 0.0, -2.0}, kInf, kwantel::NEAREST, {kNaN, kNaN, kNaN}},
        QuantizeCase{"nan_stays_nearest", {kNaN, 1.0, 1.0}, 1.0, kwantel::NEAREST, {kNaN, 1.0, 1.0}},
        QuantizeCase{"nan_stays_lowest", {kNaN, 1.0, 1.0}, 1.0, kwantel::LOWEST, {kNaN, 1.0, 1.0}},
        QuantizeCase{"nan_stays_highest", {kNaN, 1.0, 1.0}, 1.0, kwantel::HIGHEST, {kNaN, 1.0, 1.0}},
        QuantizeCase{"halves_away_from_zero", {0.5, -0.5, 2.5}, 1.0, kwantel::NEAREST, {1.0, -1.0, 3.0}},
        QuantizeCase{"lowest_goes_down_for_negatives", {-1.5, 1.5, -0.2}, 1.0, kwantel::LOWEST, {-2.0, 1.0, -1.0}},
        QuantizeCase{"highest_goes_up_for_negatives", {-1.5, 1.5, -0.2}, 1.0, kwantel::HIGHEST, {-1.0, 2.0, -0.0}},
        QuantizeCase{
            "small_negatives_round_to_minus_zero", {-0.2, 0.2, -0.0}, 1.0, kwantel::NEAREST, {-0.0, 0.0, -0.0}},
        QuantizeCase{"on_grid_nearest", {1.5, -1.5, 0.0}, 2.0, kwantel::NEAREST, {1.5, -1.5, 0.0}},
        QuantizeCase{"on_grid_lowest", {1.5, -1.5, 0.0}, 2.0, kwantel::LOWEST, {1.5, -1.5, 0.0}},
        QuantizeCase{"on_grid_highest", {1.5, -1.5, 0.0}, 2.0, kwantel::HIGHEST, {1.5, -1.5, 0.0}}),
    [](const auto &info) { return std::string(info.param.name); });

// Values where C runtimes disagree or where a rounding written with 2^52
// tricks goes wrong: both neighbours of halfway points, the edges of the
// range where doubles stop having fractions, zeros, subnormals, the largest
// double. Expected results are written out, never computed with the runtime
// under test. Each row is also checked negated: nearest(-v) = -nearest(v),
// lowest(-v) = -highest(v), highest(-v) = -lowest(v), signs of zero included.
struct SnapRow {
  // The value and its expected result under each mode with a factor of 1.
  double value;
  double nearest, lowest, highest;
};

// From 2^52 up every double is a whole number, and past 2^53 not every whole number is a double.
constexpr double kTwo52 = 4503599627370496.0;
constexpr double kTwo53 = 9007199254740992.0;
// The smallest subnormal and the largest finite double.
constexpr double kSmallest = 4.9406564584124654e-324;
constexpr double kLargest = 1.7976931348623157e308;

// Rows sit just below, at and just above a boundary, such as 1.4999999999999998, 1.5 and
// 1.5000000000000002, and the rows from 2^51 to 2^53 cross the point where doubles lose their
// fractions.
constexpr SnapRow kSnapRows[] = {
    {0.0, 0.0, 0.0, 0.0},
    {kSmallest, 0.0, 0.0, 1.0},
    {2.2250738585072014e-308, 0.0, 0.0, 1.0},  // smallest normal
    {0.3, 0.0, 0.0, 1.0},
    {0.49999999999999994, 0.0, 0.0, 1.0},  // 0.7 - 0.2; mingw-w64's round gives 1
    {0.5, 1.0, 0.0, 1.0},
    {0.5000000000000001, 1.0, 0.0, 1.0},
    {0.9999999999999999, 1.0, 0.0, 1.0},
    {1.0, 1.0, 1.0, 1.0},
    {1.0000000000000002, 1.0, 1.0, 2.0},
    {1.4999999999999998, 1.0, 1.0, 2.0},
    {1.5, 2.0, 1.0, 2.0},
    {1.5000000000000002, 2.0, 1.0, 2.0},
    {2.4999999999999996, 2.0, 2.0, 3.0},
    {2.5, 3.0, 2.0, 3.0},
    {2.5000000000000004, 3.0, 2.0, 3.0},
    {1000000000000000.5, 1000000000000001.0, 1000000000000000.0, 1000000000000001.0},
    {2251799813685247.75, 2251799813685248.0, 2251799813685247.0, 2251799813685248.0},  // just below 2^51
    {2251799813685248.5, 2251799813685249.0, 2251799813685248.0, 2251799813685249.0},
    {4503599627370494.5, 4503599627370495.0, 4503599627370494.0, 4503599627370495.0},
    {4503599627370495.0, 4503599627370495.0, 4503599627370495.0, 4503599627370495.0},
    {4503599627370495.5, kTwo52, 4503599627370495.0, kTwo52},  // the last halfway point below 2^52
    {kTwo52, kTwo52, kTwo52, kTwo52},
    {4503599627370497.0, 4503599627370497.0, 4503599627370497.0, 4503599627370497.0},  // 2^52 + 1
    {kTwo53, kTwo53, kTwo53, kTwo53},
    {9007199254740994.0, 9007199254740994.0, 9007199254740994.0,
     9007199254740994.0},  // 2^53 + 2: 2^53 + 1 is no double
    {1e300, 1e300, 1e300, 1e300},
    {kLargest, kLargest, kLargest, kLargest},
    {kInf, kInf, kInf, kInf},
    {kNaN, kNaN, kNaN, kNaN},
};

TEST(QuantizeVector, SnapsAdversarialValuesAsDefinedInEveryBuild) {
  // Pins at compile time that 0.7 - 0.2 is the double just below 0.5, the value in the table's
  // row.
  static_assert(0.7 - 0.2 == 0.49999999999999994);
  for (const SnapRow &row : kSnapRows) {
    // The middle component carries -value through the same call; mode 3 must hand every value back
    // unchanged, NaN included.
    const std::pair<int32_t, Vector> modes[] = {
        {kwantel::NEAREST, {row.nearest, -row.nearest, row.nearest}},
        {kwantel::LOWEST, {row.lowest, -row.highest, row.lowest}},
        {kwantel::HIGHEST, {row.highest, -row.lowest, row.highest}},
        {3, {row.value, -row.value, row.value}},
    };
    for (const auto &[mode, expected] : modes) {
      // A fresh vector for each mode, since QuantizeVector overwrites its argument.
      Vector v = {row.value, -row.value, row.value};
      EXPECT_TRUE(SameBits(kwantel::QuantizeVector(v, 1.0, mode), expected))
          << "value " << bit_exact::Describe(row.value) << ", mode " << mode;
    }
  }
}

TEST(QuantizeVector, AHalfwayCaseOneUlpShortOfAStepStaysBelow) {
  // 0.049999999999999996 * 10.0 is 0.49999999999999994: not a halfway case.
  struct {
    Vector input;
    double factor;
    Vector expected;
  } const cases[] = {
      {{0.049999999999999996, -0.049999999999999996, 0.05}, 10.0, {0.0, -0.0, 0.1}},
      {{0.7 - 0.2, 0.2 - 0.7, 0.25}, 1.0, {0.0, -0.0, 0.0}},
      {{0.24999999999999997, -0.24999999999999997, 0.25}, 2.0, {0.0, -0.0, 0.5}},
  };
  // With factor 2, 0.24999999999999997 becomes 0.49999999999999994 and rounds to 0, while 0.25
  // becomes exactly 0.5, rounds to 1 and gives 0.5; the negated inputs give -0.0.
  for (const auto &c : cases) {
    Vector v = c.input;
    EXPECT_TRUE(SameBits(kwantel::QuantizeVector(v, c.factor, kwantel::NEAREST), c.expected)) << "factor " << c.factor;
  }
}

TEST(QuantizeVector, UsesTheReciprocalOfTheFactorNotADivision) {
  // 3 / 10.0 is the double nearest 0.3; 3 * (1 / 10.0) is one ulp above it.
  Vector v = {0.35, 0.0, 0.0};
  // 0.35 times 10 is 3.5, LOWEST gives 3, and 3 times the reciprocal of 10 is the double above
  // 0.3.
  kwantel::QuantizeVector(v, 10.0, kwantel::LOWEST);
  EXPECT_FALSE(SameBits(v.x, 0.3));
  EXPECT_TRUE(SameBits(v.x, std::nextafter(0.3, 1.0)));
}

// A radian value and whether converting it to degrees and back gives the same double.
struct ConversionCase {
  double radians;
  bool exactRoundTrip;
};

class AngleConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(AngleConversionTest, RoundTripIsExactOnlyWhereExpected) {
  const ConversionCase &c = GetParam();
  Vector v = {c.radians, -c.radians, c.radians};
  // Degrees are written in place and returned; the next check shows the conversion is exactly one
  // multiplication by DEGREES_PER_RADIAN.
  const Vector degrees = kwantel::VectorToDegrees(v);
  EXPECT_TRUE(SameBits(v, degrees));
  EXPECT_TRUE(SameBits(degrees.x, c.radians * kwantel::DEGREES_PER_RADIAN));
  const Vector back = kwantel::VectorToRadians(v);
  EXPECT_TRUE(SameBits(v, back));
  // 0.5 and 1.0 come back exact, 0.1 does not; the y component must come back as the exact
  // negation of x.
  EXPECT_EQ(back.x == c.radians, c.exactRoundTrip);
  EXPECT_TRUE(SameBits(back.y, -back.x));
}

INSTANTIATE_TEST_SUITE_P(Values, AngleConversionTest,
                         ::testing::Values(ConversionCase{0.5, true}, ConversionCase{1.0, true},
                                           ConversionCase{0.1, false}));

TEST(AngleConversion, PointOneRadiansComesBackOneUlpAbove) {
  // The zero components keep their signs through both conversions.
  Vector v = {0.1, 0.0, -0.0};
  kwantel::VectorToDegrees(v);
  kwantel::VectorToRadians(v);
  EXPECT_TRUE(SameBits(v, Vector{std::nextafter(0.1, 1.0), 0.0, -0.0}));
}

TEST(AngleConversion, FiveDegreeRotationSnapsThroughDegrees) {
  // 0.5, -0.1 and 3.0 radians are about 28.65, -5.73 and 171.89 degrees; with a step of 5 they
  // snap to 30, -5 and 170. The way back is one multiplication by RADIANS_PER_DEGREE, so the
  // expected values are written as those products.
  Vector v = {0.5, -0.1, 3.0};
  kwantel::VectorToDegrees(v);
  kwantel::QuantizeVector(v, 0.2, kwantel::NEAREST);
  EXPECT_TRUE(SameBits(v, Vector{30.0, -5.0, 170.0}));
  kwantel::VectorToRadians(v);
  EXPECT_TRUE(SameBits(v, Vector{30.0 * kwantel::RADIANS_PER_DEGREE, -5.0 * kwantel::RADIANS_PER_DEGREE,
                                 170.0 * kwantel::RADIANS_PER_DEGREE}));
}

}  // namespace
