// The two walks of the size rounding against the plain formula, one
// coordinate at a time: moving points two coordinates at once must give the
// same bits, NaN payloads included, since it computes on the same processor.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "point_scaling.h"

namespace {

// Checks that kwantel::ScalePointsAboutCentre moves every coordinate to the exact bits of a
// one-coordinate reference formula. It also checks that SpreadAboutCentre reports the greatest and
// least offsets from a centre the way a plain forward walk with strict comparisons does. Finally,
// it checks that ScalingStaysFinite answers yes exactly when moving a copy of the points with the
// reference keeps every finite coordinate finite. Expected and OneByOne form the reference, Spread
// supplies reproducible off-grid points, and every comparison goes through std::bit_cast so signed
// zeros and NaN payloads must match too. The guard tests feed the measured greatest offsets back
// in as the half extents, as a size pass would.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSubnormal = 4.9406564584124654e-324;
// NaNs built from fixed bit patterns that differ from kNaN; comparing bits rather than values
// fails if any path replaces them with another NaN.
const double kPayloadNaN = std::bit_cast<double>(uint64_t{0x7ff8000000000123});
const double kNegativeNaN = std::bit_cast<double>(uint64_t{0xfff8000000000456});

// The reference move for one coordinate: the offset d from the centre c is stretched by d / h
// times the growth g, so a point at the half extent lands at c + h + g. With c = 0.25, h = 1.6 and
// g = -0.1, a point at 1.85 has d of about 1.6 and d / h of about 1, and lands near 1.75. An axis
// with h == 0 collapses onto the centre, and adding 0.0 turns a centre of -0.0 into +0.0. A NaN h
// fails the == test and takes the stretching branch.
double Expected(double p, double c, double h, double g) {
  const double d = p - c;
  return h == 0.0 ? c + 0.0 : c + (d + (d / h) * g);
}

// Takes the points by value and returns the moved copy, leaving the caller's vector for
// comparison; each axis uses its own centre, half extent and growth component.
std::vector<HostVector> OneByOne(std::vector<HostVector> points, const HostVector &c, const HostVector &h,
                                 const HostVector &g) {
  for (HostVector &p : points)
    p = HostVector{Expected(p.x, c.x, h.x, g.x), Expected(p.y, c.y, h.y, g.y), Expected(p.z, c.z, h.z, g.z)};
  return points;
}

// Off-grid coordinates from a fixed sequence.
std::vector<HostVector> Spread(size_t count) {
  std::vector<HostVector> points;
  // A fixed seed, so every run and every test that calls Spread sees the same sequence.
  uint64_t state = 12345;
  auto next = [&state] {
    // Unsigned arithmetic wraps modulo 2^64; the top 53 bits times 2^-53 give a double in [0, 1),
    // which is shifted and stretched into [-3.65, 3.65).
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * 7.3;
  };
  for (size_t i = 0; i < count; ++i) {
    // Drawing x and y into named locals before z pins the order in which the sequence is consumed.
    const double x = next();
    const double y = next();
    points.push_back(HostVector{x, y, next()});
  }
  return points;
}

// One named input: the centre, half extents and growth are shared by all its points, one component
// per axis.
struct Case {
  std::string name;
  HostVector centre, half, growth;
  std::vector<HostVector> points;
};

std::vector<Case> Cases() {
  const HostVector c{0.25, -1.5, 3.0};
  const HostVector h{1.6, 0.4, 1.3};
  const HostVector g{-0.1, 0.1, 0.2};
  // One set of seven points reused by the extent variants, so those cases differ only in centre,
  // extent or growth.
  const std::vector<HostVector> odd = Spread(7);
  // Counts 0, 1, 7, 8 and 10001 give empty input, a lone point, odd and even lengths and a long
  // run; the later cases zero, negate, NaN or make infinite one extent, or feed non-finite,
  // subnormal and huge coordinates.
  return {
      {"no points", c, h, g, {}},
      {"one point, done alone", c, h, g, Spread(1)},
      {"an even count", c, h, g, Spread(8)},
      {"an odd count: the last point alone", c, h, g, odd},
      {"many points", c, h, g, Spread(10001)},
      {"x without extent", c, {0.0, 0.4, 1.3}, g, odd},
      {"y without extent, -0.0", c, {1.6, -0.0, 1.3}, g, odd},
      {"z without extent, centre -0.0", {0.25, -1.5, -0.0}, {1.6, 0.4, 0.0}, g, odd},
      {"no extent at all", c, {0.0, 0.0, 0.0}, g, odd},
      {"a NaN half extent counts as an extent", c, {kNaN, 0.4, 1.3}, g, odd},
      {"infinite half extent and growth", c, {kInf, 0.4, 1.3}, {kInf, -kInf, 0.0}, odd},
      {"odd coordinates",
       c,
       h,
       g,
       {{kNaN, kPayloadNaN, kNegativeNaN},
        {kInf, -kInf, -0.0},
        {kSubnormal, -kSubnormal, 1e308},
        {-1e308, 0.0, kPayloadNaN},
        {kNegativeNaN, kInf, 1.0}}},
      {"odd coordinates on axes without extent",
       c,
       {0.0, 0.0, 0.0},
       g,
       {{kNaN, kPayloadNaN, kNegativeNaN}, {kInf, -kInf, -0.0}, {kSubnormal, -kSubnormal, 1e308}}},
  };
}

TEST(PointScaling, EveryCoordinateKeepsTheBitsOfThePlainFormula) {
  for (const Case &c : Cases()) {
    // The reference runs on a copy first because ScalePointsAboutCentre rewrites got in place.
    const std::vector<HostVector> want = OneByOne(c.points, c.centre, c.half, c.growth);
    std::vector<HostVector> got = c.points;
    // The count is narrowed to int32_t; for "no points" data() may be null with a count of 0.
    kwantel::ScalePointsAboutCentre(got.data(), static_cast<int32_t>(got.size()), c.centre, c.half, c.growth);
    ASSERT_EQ(got.size(), want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      const double g[3] = {got[i].x, got[i].y, got[i].z};
      const double w[3] = {want[i].x, want[i].y, want[i].z};
      for (int axis = 0; axis < 3; ++axis) {
        // Comparing bit patterns separates -0.0 from 0.0 and one NaN from another, which ==
        // cannot; ASSERT stops at the first mismatch and names the case, point and axis.
        ASSERT_EQ(std::bit_cast<uint64_t>(g[axis]), std::bit_cast<uint64_t>(w[axis]))
            << c.name << ": point " << i << ", axis " << axis;
      }
    }
  }
}

::testing::AssertionResult SameBits(const HostVector &got, const HostVector &want) {
  // Returns an AssertionResult rather than bool so a failure prints the first differing axis with
  // both values.
  const double g[3] = {got.x, got.y, got.z};
  const double w[3] = {want.x, want.y, want.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (std::bit_cast<uint64_t>(g[axis]) != std::bit_cast<uint64_t>(w[axis]))
      return ::testing::AssertionFailure() << "axis " << axis << ": got " << g[axis] << ", want " << w[axis];
  }
  return ::testing::AssertionSuccess();
}

// The largest finite double; the walk's greatest starts at -kMax and least at kMax, so with no
// points or only NaN those starts come back unchanged.
constexpr double kMax = 1.7976931348623157e308;

TEST(PointScaling, TheSpreadIsTheLeastAndGreatestDifferencesInArrayOrder) {
  const HostVector origin{0.0, 0.0, 0.0};
  struct {
    const char *name;
    std::vector<HostVector> points;
    HostVector centre, greatest, least;
  } const cases[] = {
      {"no points", {}, origin, {-kMax, -kMax, -kMax}, {kMax, kMax, kMax}},
      {"about the centre",
       {{-1.6, 0.4, 1.0}, {1.6, -0.4, -1.0}, {0.5, 0.1, 0.2}},
       {0.1, 0.0, -0.5},
       {1.5, 0.4, 1.5},
       {-1.6 - 0.1, -0.4, -0.5}},
      {"NaN never counts", {{kNaN, 1.0, kNaN}, {2.0, kNaN, kNaN}}, origin, {2.0, 1.0, -kMax}, {2.0, 1.0, kMax}},
      {"of two zeros the first stays",
       {{-0.0, 0.0, -0.0}, {0.0, -0.0, -0.0}},
       origin,
       {-0.0, 0.0, -0.0},
       {-0.0, 0.0, -0.0}},
      {"infinities; -inf never beats the start of the greatest",
       {{kInf, -kInf, 1.0}, {0.0, -kInf, kInf}},
       origin,
       {kInf, -kMax, kInf},
       {0.0, -kInf, 1.0}},
  };
  // In "about the centre" the x offsets from 0.1 are about -1.7, 1.5 and 0.4, so greatest is 1.5
  // and least is -1.6 - 0.1, written as that subtraction to get its exact bits. Strict > and <
  // never take a NaN and never replace an equal value, so of -0.0 and 0.0 the first seen stays,
  // and -inf is never greater than -kMax.
  for (const auto &c : cases) {
    const kwantel::Spread got =
        kwantel::SpreadAboutCentre(c.points.data(), static_cast<int32_t>(c.points.size()), c.centre);
    EXPECT_TRUE(SameBits(got.greatest, c.greatest)) << c.name;
    EXPECT_TRUE(SameBits(got.least, c.least)) << c.name;
  }

  // Past the distance the walk reads ahead, the same as one point at a time.
  const std::vector<HostVector> many = Spread(10001);
  const HostVector centre{0.3, -0.2, 0.1};
  HostVector greatest{-kMax, -kMax, -kMax};
  HostVector least{kMax, kMax, kMax};
  for (const HostVector &p : many) {
    const double d[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
    // Pointers to the three members let one axis loop update greatest and least in place.
    double *high[3] = {&greatest.x, &greatest.y, &greatest.z};
    double *low[3] = {&least.x, &least.y, &least.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (d[axis] > *high[axis])
        *high[axis] = d[axis];
      if (d[axis] < *low[axis])
        *low[axis] = d[axis];
    }
  }
  const kwantel::Spread got = kwantel::SpreadAboutCentre(many.data(), static_cast<int32_t>(many.size()), centre);
  EXPECT_TRUE(SameBits(got.greatest, greatest));
  EXPECT_TRUE(SameBits(got.least, least));
}

// Whether some finite coordinate turns infinite or NaN, found by moving a
// copy of the points with the plain formula.
bool SomeFiniteTurnsNonFinite(const std::vector<HostVector> &points, const HostVector &c, const HostVector &h,
                              const HostVector &g) {
  // Only coordinates that were finite before count: an input already infinite or NaN may stay so,
  // as the -infinity point with a finite centre does.
  const std::vector<HostVector> moved = OneByOne(points, c, h, g);
  for (size_t i = 0; i < points.size(); ++i) {
    const double before[3] = {points[i].x, points[i].y, points[i].z};
    const double after[3] = {moved[i].x, moved[i].y, moved[i].z};
    for (int axis = 0; axis < 3; ++axis) {
      if (std::isfinite(before[axis]) && !std::isfinite(after[axis]))
        return true;
    }
  }
  return false;
}

// The guard against the truth, on the moves a size pass makes of odd
// points: centres far from the points, infinities, extents near the largest
// double, tiny extents with large growth.
TEST(PointScaling, StaysFiniteExactlyWhenNoFiniteCoordinateTurnsNonFinite) {
  // One guard case: the points, the centre, the growth and whether moving the points keeps every
  // finite coordinate finite.
  struct Case {
    const char *name;
    std::vector<HostVector> points;
    HostVector centre;
    HostVector growth;  // the half extents are measured
    bool staysFinite;
  };
  const std::vector<HostVector> box = {{-1.6, -0.4, -1.0}, {1.6, 0.4, 1.0}};
  // In "a point at -infinity, centre finite" the measured x half extent is 0.5, from the point at
  // 1.0, which moves by d = 0.5 and d / h = 1 to 1.5; the -infinity point stays infinite and does
  // not count. In "d / h overflows" h is 1e-300, so -1e10 / h is -infinity. With the centre at
  // -infinity, every finite x has an infinite offset, and infinity / infinity is NaN.
  const Case cases[] = {
      {"a box about its centre", box, {0.0, 0.0, 0.0}, {-0.1, 0.1, 0.0}, true},
      {"no points", {}, {0.0, 0.0, 0.0}, {kInf, kNaN, 1.0}, true},
      {"a point at -infinity, centre -infinity",
       {{-kInf, 0.0, 0.0}, {1.0, 1.0, 1.0}},
       {-kInf, 0.5, 0.5},
       {0.0, 0.0, 0.0},
       false},
      {"a point at -infinity, centre finite",
       {{-kInf, 0.0, 0.0}, {1.0, 1.0, 1.0}},
       {0.5, 0.5, 0.5},
       {0.5, 0.0, 0.0},
       true},
      {"a point at +infinity: the growth is NaN",
       {{kInf, 0.0, 0.0}, {1.0, 1.0, 1.0}},
       {0.5, 0.5, 0.5},
       {kNaN, 0.0, 0.0},
       false},
      {"only infinities and NaN on an axis",
       {{kInf, 0.0, 0.0}, {kNaN, 1.0, 1.0}},
       {0.0, 0.5, 0.5},
       {kNaN, 0.0, 0.0},
       true},
      {"a stale centre far below the points: the size overflows", box, {-1e308, 0.0, 0.0}, {kInf, 0.0, 0.0}, false},
      {"a stale centre beyond the points, growth of the largest size",
       box,
       {1e308, 0.0, 0.0},
       {-1e308, 0.0, 0.0},
       false},
      {"a stale centre, harmless growth", box, {1e308, 0.0, 0.0}, {0.0, 0.0, 0.0}, true},
      {"d / h overflows",
       {{0.0, 0.0, 0.0}, {1e-300, 0.0, 0.0}, {-1e10, 0.0, 0.0}},
       {0.0, 0.0, 0.0},
       {1e-300, 0.0, 0.0},
       false},
      {"an infinite growth", box, {0.0, 0.0, 0.0}, {kInf, 0.0, 0.0}, false},
      {"largest extents, no growth", {{-kMax, -kMax, 0.0}, {kMax, kMax, 0.0}}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, true},
      {"largest extents grown", {{-kMax, 0.0, 0.0}, {kMax, 0.0, 0.0}}, {0.0, 0.0, 0.0}, {1e300, 0.0, 0.0}, false},
      {"near the largest double, shrunk",
       {{1.7e308, 0.0, 0.0}, {1.6e308, 0.0, 0.0}},
       {1.65e308, 0.0, 0.0},
       {-1e306, 0.0, 0.0},
       true},
      {"near the largest double, grown past it",
       {{1.7e308, 0.0, 0.0}, {1.6e308, 0.0, 0.0}},
       {1.65e308, 0.0, 0.0},
       {1e307, 0.0, 0.0},
       false},
      {"a centre at infinity", {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}, {0.0, kInf, 0.0}, {0.0, 0.0, 0.0}, false},
      {"NaN growth on an axis without extent",
       {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
       {1.0, 0.0, 0.0},
       {kNaN, kNaN, 0.0},
       true},
      {"many points far from the centre, shrunk", Spread(1001), {-1e308, 0.0, 0.0}, {-0.5, 0.0, 0.0}, true},
      {"many points far from the centre, grown", Spread(1001), {-1e308, 0.0, 0.0}, {1e308, 0.0, 0.0}, false},
  };
  // Both the reference and the guard get the measured greatest offsets as half extents; the guard
  // also gets the least offsets.
  for (const Case &c : cases) {
    const int32_t count = static_cast<int32_t>(c.points.size());
    const kwantel::Spread spread = kwantel::SpreadAboutCentre(c.points.data(), count, c.centre);
    const HostVector &half = spread.greatest;
    // Checks the table against the reference first, so a wrong expectation shows up apart from a
    // wrong guard.
    EXPECT_EQ(SomeFiniteTurnsNonFinite(c.points, c.centre, half, c.growth), !c.staysFinite) << c.name;
    EXPECT_EQ(kwantel::ScalingStaysFinite(c.points.data(), count, c.centre, half, c.growth, spread.least),
              c.staysFinite)
        << c.name;
  }
}

// Random points, centres and growths of every size, many near the limits:
// the guard says yes exactly when moving the points keeps every finite
// coordinate finite.
TEST(PointScaling, StaysFiniteAgreesWithMovingThePointsOnRandomCases) {
  uint64_t state = 99;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 11;
  };
  // Magnitudes from zero through subnormal, tiny, unit and huge up to the largest double and
  // infinity, so both overflow and underflow are reached.
  const double magnitudes[] = {0.0, 1e-310, 1e-300, 1e-10, 1.0, 1e10, 1e300, 8e307, 1.7e308, kMax, kInf};
  auto value = [&] {
    const uint64_t r = next();
    // About one draw in 37 is NaN.
    if (r % 37 == 0)
      return kNaN;
    const double magnitude = magnitudes[r % (sizeof magnitudes / sizeof magnitudes[0])];
    const double fraction = static_cast<double>(next() % 1000) / 1000.0;
    // A finite magnitude is scaled by a factor between 0.5 and 0.9995, so kMax stays finite;
    // infinity passes through as itself.
    const double v = magnitude == kInf ? kInf : magnitude * (0.5 + fraction / 2);
    return (next() & 1) ? -v : v;
  };
  int proven = 0;
  int refused = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<HostVector> points(1 + next() % 5);
    for (HostVector &p : points)
      p = HostVector{value(), value(), value()};
    // Half the trials measure about the origin, half about a random centre that may be far from
    // the points or not finite.
    const HostVector centre = (next() & 1) ? HostVector{value(), value(), value()} : HostVector{0.0, 0.0, 0.0};
    const HostVector growth{value(), value(), value()};
    const kwantel::Spread spread =
        kwantel::SpreadAboutCentre(points.data(), static_cast<int32_t>(points.size()), centre);
    // The truth comes from moving a copy with the reference, never from the guard.
    const bool want = !SomeFiniteTurnsNonFinite(points, centre, spread.greatest, growth);
    ASSERT_EQ(kwantel::ScalingStaysFinite(points.data(), static_cast<int32_t>(points.size()), centre, spread.greatest,
                                          growth, spread.least),
              want)
        << "trial " << trial;
    (want ? proven : refused)++;
  }
  // Both answers must occur more than 100 times, so the drawn values do exercise each side of the
  // guard.
  EXPECT_GT(proven, 100);
  EXPECT_GT(refused, 100);
}

TEST(PointScaling, ANegativeCountLeavesThePointsAlone) {
  // A count of -1 must be treated as no points; the x coordinates are compared bit for bit with
  // the copy taken before.
  std::vector<HostVector> points = Spread(3);
  const std::vector<HostVector> before = points;
  kwantel::ScalePointsAboutCentre(points.data(), -1, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {0.5, 0.5, 0.5});
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(points[i].x), std::bit_cast<uint64_t>(before[i].x));
}

}  // namespace
