// Prints the bits that the module's arithmetic gives on a fixed set of
// cases: step factors, the quantization of a table of adversarial values and
// of random ones, rotations through degrees, whole objects rounded and point
// sets sized against a stand-in host. Two builds of the same sources must
// print the same text: the x86-64 build of the suite and the 64-bit Arm build
// made with the macOS module's compiler and flags, run under qemu-user.
//
// A NaN prints as "nan": its sign and payload are the processor's (x86 makes
// negative NaNs, Arm positive ones) and no file keeps them.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "rounding.h"
#include "settings.h"
#include "stand_in_host.h"

namespace {

using kwantel::Vector;

void PrintBits(double value) {
  if (value != value) {
    printf(" nan");
    return;
  }
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  printf(" %016llx", static_cast<unsigned long long>(bits));
}

void PrintVector(const Vector &v) {
  PrintBits(v.x);
  PrintBits(v.y);
  PrintBits(v.z);
}

double FromBits(uint64_t bits) {
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// One ulp towards larger magnitude (up) or smaller (down); zeros and
// non-finite values stay.
double Nudge(double value, bool up) {
  if (value == 0.0 || value != value || value - value != 0.0) {
    return value;
  }
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return FromBits(up ? bits + 1 : bits - 1);
}

// splitmix64: integers only, the same sequence everywhere. Each draw is a
// statement of its own: the order in which a call's arguments or an
// operator's operands are evaluated differs between compilers.
uint64_t g_state = 0x4b77616e74656c31u;
uint64_t Next() {
  uint64_t z = (g_state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

double Unit() {
  return static_cast<double>(Next() >> 11) * 0x1p-53;
}

constexpr double kTwo52 = 4503599627370496.0;
constexpr double kLargest = 1.7976931348623157e308;
constexpr double kSmallest = 4.9406564584124654e-324;
const double kInf = __builtin_inf();
const double kNaN = __builtin_nan("");

const double kSteps[] = {1.0, 0.1, 0.25, 0.5, 7.5, 0.001, 1000.0, 1e-4, 5.0};

// Values of every kind a scene may hold, halfway cases and their
// neighbours often.
double RandomValue() {
  const uint64_t kind = Next() % 9;
  const bool negative = (Next() & 1) != 0;
  double v = 0.0;
  switch (kind) {
    case 0:
      v = Unit() * 1000.0;
      break;
    case 1:
    case 2: {
      const double multiple = static_cast<double>(Next() % 101) + 0.5;
      const double step = kSteps[Next() % 9];
      const bool up = (Next() & 1) != 0;
      v = kind == 1 ? multiple * step : Nudge(multiple * step, up);
      break;
    }
    case 3:
      v = kTwo52 + static_cast<double>(Next() % 64) * 0.5 - 16.0;
      break;
    case 4:
      v = FromBits(Next());  // any double: subnormals, NaN, infinities
      break;
    case 5:
      v = Unit() * 0x1p-30;
      break;
    case 6:
      v = static_cast<double>(Next() % 2001);
      break;
    case 7:
      v = Unit() * 1e300;
      break;
    default: {
      const double odd[] = {0.0, kInf, kLargest, kSmallest, kNaN, 0.49999999999999994, 0.5, 2.5};
      v = odd[Next() % 8];
      break;
    }
  }
  return negative ? -v : v;
}

double RandomStep() {
  if (Next() % 4 == 0) {
    return kSteps[Next() % 9];
  }
  // Between 1e-4 and 1000, as the dialog's fields allow.
  const double a = Unit();
  const double b = Unit();
  const double c = Unit();
  return 1e-4 + a * b * c * 1000.0;
}

int32_t RandomMode() {
  const uint64_t r = Next() % 10;
  return r < 9 ? static_cast<int32_t>(r % 3) : 7;
}

kwantel::RoundSettings Settings(double position, double rotation, double scale, double size) {
  kwantel::RoundSettings settings;
  memset(&settings, 0, sizeof settings);
  kwantel::SetDefaults(settings);
  settings.positionStep = position;
  settings.rotationStep = rotation;
  settings.scaleStep = scale;
  settings.sizeStep = size;
  kwantel::DeriveFactors(settings);
  return settings;
}

void PrintFactors(const kwantel::RoundSettings &s) {
  printf("factors");
  PrintBits(s.positionFactor);
  PrintBits(s.rotationFactor);
  PrintBits(s.scaleFactor);
  PrintBits(s.sizeFactor);
  printf("\n");
}

void Factors() {
  const double degree = kwantel::RADIANS_PER_DEGREE;
  const double fixed[][4] = {{1.0, degree, 0.1, 1.0},
                             {0.5, 5 * degree, 0.25, 0.1},
                             {0.1, 15 * degree, 0.1, 2.5},
                             {1e-4, 1e-4 * degree, 1e-4, 1e-4},
                             {1000.0, 1000 * degree, 1000.0, 1000.0},
                             {0.0, kInf, kNaN, -1.0},
                             {kSmallest, kLargest, 7.5, 1.0 / 3.0}};
  for (const auto &steps : fixed) {
    PrintFactors(Settings(steps[0], steps[1], steps[2], steps[3]));
  }
  for (int i = 0; i < 300; ++i) {
    const double position = RandomStep();
    const double rotation = RandomStep() * degree;
    const double scale = RandomStep();
    const double size = RandomStep();
    PrintFactors(Settings(position, rotation, scale, size));
  }
}

// Both neighbours of the halfway points near 0.5, 1.5, 2.5 and 2^52, zeros,
// the smallest and largest doubles, values just below 2^52 and past 2^53.
void Table() {
  const double values[] = {0.0,
                           kSmallest,
                           0.3,
                           0.49999999999999994,
                           0.5,
                           0.5000000000000001,
                           1.4999999999999998,
                           1.5,
                           1.5000000000000002,
                           2.4999999999999996,
                           2.5,
                           2.5000000000000004,
                           0.049999999999999996,
                           0.05,
                           0.35,
                           1.05,
                           2251799813685248.5,
                           4503599627370494.5,
                           4503599627370495.0,
                           4503599627370495.5,
                           kTwo52,
                           4503599627370497.0,
                           9007199254740992.0,
                           9007199254740994.0,
                           1e300,
                           kLargest,
                           kInf,
                           kNaN};
  const double factors[] = {1.0,  10.0,   2.0, 4.0,  0.2, 1.0 / (15.0 * 0.017453292519943295 * 57.29577951308232),
                            1e-4, 1000.0, 0.0, kInf, kNaN};
  for (const double value : values) {
    for (const double factor : factors) {
      for (int32_t mode = 0; mode <= 3; ++mode) {
        Vector v = {value, -value, value * 0.5};
        const Vector result = kwantel::QuantizeVector(v, factor, mode);
        printf("table");
        PrintBits(value);
        PrintBits(factor);
        printf(" %d ->", mode);
        PrintVector(result);
        printf("\n");
      }
    }
  }
}

void RandomQuantize() {
  for (int i = 0; i < 6000; ++i) {
    const Vector input = {RandomValue(), RandomValue(), RandomValue()};
    const double factor = 1.0 / RandomStep();
    const int32_t mode = RandomMode();
    Vector v = input;
    kwantel::QuantizeVector(v, factor, mode);
    printf("quantize");
    PrintVector(input);
    PrintBits(factor);
    printf(" %d ->", mode);
    PrintVector(v);
    printf("\n");
  }
}

// The rotation's road: degrees, snapped, back to radians.
void Angles() {
  for (int i = 0; i < 2000; ++i) {
    const Vector radians = {(Unit() - 0.5) * 20.0, RandomValue() * 0.01, (Unit() - 0.5) * 7.0};
    const kwantel::RoundSettings s = Settings(1.0, RandomStep() * kwantel::RADIANS_PER_DEGREE, 0.1, 1.0);
    const int32_t mode = RandomMode();
    Vector v = radians;
    kwantel::VectorToDegrees(v);
    kwantel::QuantizeVector(v, s.rotationFactor, mode);
    kwantel::VectorToRadians(v);
    printf("angle");
    PrintVector(radians);
    printf(" ->");
    PrintVector(v);
    printf("\n");
  }
}

void PrintObject(const char *what, bool sized, const HostObject &o, const HostDocument &document) {
  printf("%s %d undo %d/%d messages %d", what, sized ? 1 : 0, o.undoRecords, document.undoRecords, o.messages);
  PrintVector(o.position);
  PrintVector(o.rotation);
  PrintVector(o.scale);
  for (int32_t i = 0; i < o.count; ++i) {
    PrintVector(o.points[i]);
  }
  printf("\n");
}

Vector RandomPoint(double spread, bool odd) {
  if (odd) {
    return Vector{RandomValue(), RandomValue(), RandomValue()};
  }
  return Vector{(Unit() - 0.5) * spread, (Unit() - 0.5) * spread, (Unit() - 0.5) * spread};
}

// Whole objects with random settings: position, rotation, then scale or
// size, each with its undo record, and the update message.
void Objects() {
  Vector points[16];
  for (int i = 0; i < 1500; ++i) {
    const double positionStep = RandomStep();
    const double rotationStep = RandomStep() * kwantel::RADIANS_PER_DEGREE;
    const double scaleStep = RandomStep();
    const double sizeStep = RandomStep();
    kwantel::RoundSettings s = Settings(positionStep, rotationStep, scaleStep, sizeStep);
    s.roundPosition = Next() % 5 != 0;
    s.roundRotation = Next() % 5 != 0;
    s.roundScale = Next() % 5 != 0;
    s.positionMode = RandomMode();
    s.rotationMode = RandomMode();
    s.sizeMode = RandomMode();
    const int32_t targets[] = {kwantel::SIZE, kwantel::SCALE, 7};
    s.target = targets[Next() % 3];

    HostObject o;
    memset(&o, 0, sizeof o);
    const bool odd = Next() % 6 == 0;
    o.position = Vector{RandomValue(), RandomValue(), RandomValue()};
    o.rotation = Vector{(Unit() - 0.5) * 10.0, odd ? RandomValue() : Unit(), (Unit() - 0.5) * 0.1};
    o.scale = Vector{Unit() * 3.0, odd ? RandomValue() : 1.0, Unit()};
    o.pointObject = Next() % 4 != 0;
    o.count = static_cast<int32_t>(Next() % 17);
    const double spread = kSteps[Next() % 9] * 10.0;
    for (int32_t p = 0; p < o.count; ++p) {
      const bool oddPoint = odd && Next() % 3 == 0;
      points[p] = RandomPoint(spread, oddPoint);
    }
    const bool handedOut = Next() % 10 != 0;
    o.points = o.pointObject && handedOut ? points : nullptr;
    if (o.points == nullptr) {
      o.count = 0;
    }
    const bool stale = Next() % 8 == 0;
    if (stale) {
      o.centreGiven = true;  // a stale centre
      o.centre = RandomPoint(spread * 100.0, odd);
    }
    HostDocument document = {0};
    kwantel::RoundObject(s, &document, &o);
    PrintObject("object", false, o, document);
  }
}

// The size pass alone on point sets that test its guard: infinities, stale
// centres, extents near the largest double, tiny extents.
void Sizes() {
  Vector points[8];
  for (int i = 0; i < 1500; ++i) {
    kwantel::RoundSettings s = Settings(1.0, kwantel::RADIANS_PER_DEGREE, 0.1, RandomStep());
    s.sizeMode = RandomMode();
    HostObject o;
    memset(&o, 0, sizeof o);
    o.pointObject = true;
    o.count = 1 + static_cast<int32_t>(Next() % 8);
    const double scales[] = {1.0, 1e-300, 1e300, 8e307, 1.7e308};
    const double scale = scales[Next() % 5];
    for (int32_t p = 0; p < o.count; ++p) {
      const bool oddPoint = Next() % 4 == 0;
      points[p] = oddPoint ? RandomPoint(0.0, true)
                           : Vector{(Unit() - 0.5) * scale, (Unit() - 0.5) * scale, (Unit() - 0.5) * scale};
    }
    o.points = points;
    const bool stale = Next() % 3 == 0;
    if (stale) {
      o.centreGiven = true;
      o.centre = Vector{RandomValue(), (Unit() - 0.5) * scale, 0.0};
    }
    HostDocument document = {0};
    const bool sized = kwantel::RoundSizeByPoints(s, &document, &o);
    PrintObject("size", sized, o, document);
  }
}

}  // namespace

// C linkage: the macOS module's flags build freestanding, where main is an
// ordinary function.
extern "C" int main() {
  stand_in::Bind();
  Factors();
  Table();
  RandomQuantize();
  Angles();
  Objects();
  Sizes();
  printf("end\n");  // a cut-short run is told apart from a whole one
  return 0;
}
