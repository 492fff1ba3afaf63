// One scene, the same bytes from every build: hostemu round on the same
// scenes, with every mode, several steps, both targets and all three scopes,
// run by this build with both Linux flavours of the module and by the Windows
// build (hostemu.exe with the real kwantel.xdl64) under Wine. The output
// files must be identical byte for byte: the Windows deliverable rounds as the
// Linux build does, down to the last bit of every value written.
#include <gtest/gtest.h>

#ifdef _WIN32

// On Windows the whole comparison reduces to this skip, because it is driven from the Linux side,
// which starts both Linux module builds itself and the Windows build through Wine.
TEST(CrossBuildBytes, AreComparedOnTheBuildMachine) {
  GTEST_SKIP() << "the Windows build is run under the Linux build machine's Wine";
}

#else

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host_types.h"
#include "hostemu_process.h"

namespace {

namespace fs = std::filesystem;
using hostemu_test::ProgramRun;
using hostemu_test::ReadFile;
using hostemu_test::RunProgram;
using hostemu_test::ScratchFolder;
using hostemu_test::WriteFile;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The same value as RADIANS_PER_DEGREE in the settings header, so scene rotations like 2.5 degrees
// land on the bits the module's own conversion works with.
constexpr double kRadiansPerDegree = 0.017453292519943295;

// ---- Scenes, written as JSON text with every number exact.

std::string Number(double value) {
  // NaN is the only value unequal to itself; it and both infinities go out as quoted strings,
  // since a plain JSON number cannot spell them.
  if (value != value)
    return "\"NaN\"";
  if (value == kInf)
    return "\"Infinity\"";
  if (value == -kInf)
    return "\"-Infinity\"";
  // %.17g prints enough significant digits for any double to read back to the same bits: 0.1
  // becomes 0.10000000000000001. Forty bytes hold the longest such form with sign and exponent.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Triple(const HostVector &v) {
  return "[" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + "]";
}

// One scene object as the test builds it. By default it is an unselected null object at the origin
// with unit scale and no points, and its children are nested by value.
struct Object {
  std::string name;
  bool polygon = false;
  bool selected = false;
  bool locked = false;
  HostVector position{0.0, 0.0, 0.0};
  HostVector rotation{0.0, 0.0, 0.0};
  HostVector scale{1.0, 1.0, 1.0};
  std::vector<HostVector> points;
  // Only when this is set is bbox_center written; otherwise the scene carries no centre for the
  // object.
  bool centreGiven = false;
  HostVector centre{0.0, 0.0, 0.0};
  std::vector<Object> children;
};

std::string Json(const Object &o) {
  // The name is pasted in without escaping, so every name used here holds no quote or backslash.
  std::string text = "{\"name\": \"" + o.name + "\", \"type\": \"" + (o.polygon ? "polygon" : "null") + "\"";
  if (o.selected)
    text += ", \"selected\": true";
  if (o.locked)
    text += ", \"points_locked\": true";
  text += ", \"position\": " + Triple(o.position) + ", \"rotation\": " + Triple(o.rotation) +
          ", \"scale\": " + Triple(o.scale);
  if (o.centreGiven)
    text += ", \"bbox_center\": " + Triple(o.centre);
  // Points are written for every polygon object, even with none: "Empty" gets "points": [].
  if (o.polygon) {
    text += ", \"points\": [";
    for (size_t i = 0; i < o.points.size(); ++i)
      text += (i == 0 ? "" : ", ") + Triple(o.points[i]);
    text += "]";
  }
  if (!o.children.empty()) {
    text += ", \"children\": [";
    for (size_t i = 0; i < o.children.size(); ++i)
      text += (i == 0 ? "\n" : ",\n") + Json(o.children[i]);
    text += "]";
  }
  return text + "}";
}

// Each top-level object goes on its own line, and the scene ends with a newline.
std::string Scene(const std::vector<Object> &objects) {
  std::string text = "{\"objects\": [";
  for (size_t i = 0; i < objects.size(); ++i)
    text += (i == 0 ? "\n" : ",\n") + Json(objects[i]);
  return text + "]}\n";
}

// The eight corners of a box centred on the origin with half-extents x, y, z. Corners(0.25, 0.75,
// 1.25) has extents 0.5, 1.5 and 2.5.
std::vector<HostVector> Corners(double x, double y, double z) {
  std::vector<HostVector> corners;
  for (double sx : {-1.0, 1.0})
    for (double sy : {-1.0, 1.0})
      for (double sz : {-1.0, 1.0})
        corners.push_back(HostVector{sx * x, sy * y, sz * z});
  return corners;
}

Object Make(std::string name, bool polygon, bool selected) {
  Object o;
  o.name = std::move(name);
  o.polygon = polygon;
  o.selected = selected;
  return o;
}

// Both neighbours of the halfway points near 0.5, 1.5, 2.5 and 2^52, zeros,
// the smallest and largest doubles, and the objects whose size would not stay
// finite: values where builds part when any of them rounds differently.
std::string AdversarialScene() {
  // The double just under 0.5, the one a C runtime's round can take to 1; sub is the smallest
  // subnormal and max the largest finite double.
  const double below = 0.49999999999999994;  // 0.7 - 0.2
  const double sub = 4.9406564584124654e-324;
  const double max = 1.7976931348623157e308;
  std::vector<Object> top;

  Object halves = Make("Halves", false, true);
  halves.position = {below, -below, 0.5};
  halves.rotation = {0.5 * kRadiansPerDegree, 2.5 * kRadiansPerDegree, -1.5 * kRadiansPerDegree};
  // At scale step 0.1 the factor is 10, so the first two scale values sit just under and at the
  // halfway point 0.5.
  halves.scale = {0.049999999999999996, 0.05, -0.15};
  Object neighbours = Make("Neighbours", false, false);
  neighbours.position = {1.4999999999999998, 1.5, 1.5000000000000002};
  neighbours.rotation = {0.1, -0.1, 3.0};
  neighbours.scale = {-2.4999999999999996, 2.5, 2.5000000000000004};
  Object big = Make("Two52", false, false);
  // Snap leaves 2^52 and above as they are. 4503599627370495.5 is the last kind of value still
  // carrying a fraction, and 9007199254740994 lies where doubles step by two.
  big.position = {4503599627370495.5, 4503599627370496.0, 4503599627370497.0};
  big.scale = {2251799813685248.5, -4503599627370495.5, 9007199254740994.0};
  neighbours.children.push_back(big);
  halves.children.push_back(neighbours);
  top.push_back(halves);

  Object zeros = Make("Zeros", false, true);
  zeros.position = {0.0, -0.0, sub};
  zeros.rotation = {-0.0, 0.0, -sub};
  zeros.scale = {-0.0, 0.0, -sub};
  top.push_back(zeros);
  Object extremes = Make("Extremes", false, false);
  extremes.position = {max, -max, 1e308};
  // The module's rotation rounding turns radians into degrees first: -2.76e307 times about 57.3 is
  // near -1.58e309, beyond the largest double, so it overflows to infinity and the rotation must
  // be left as it was.
  extremes.rotation = {1e300, -2.76e307, 0.0};
  extremes.scale = {max, -1e308, 1e-308};
  top.push_back(extremes);
  Object odd = Make("NotFinite", false, true);
  odd.position = {kNaN, kInf, -kInf};
  odd.rotation = {kInf, kNaN, 0.25};
  odd.scale = {-kInf, kNaN, 1.25};
  top.push_back(odd);

  Object box = Make("Box", true, true);
  box.position = {1.26, -0.75, 2.5};
  // Extents 3.2, 0.8 and 2.0, none of them on a whole step.
  box.points = Corners(1.6, 0.4, 1.0);
  Object halfBox = Make("HalfBox", true, false);
  halfBox.points = Corners(0.25, 0.75, 1.25);  // extents 0.5, 1.5, 2.5: halfway at step 1
  halfBox.position = {0.35, -0.35, 1.05};
  box.children.push_back(halfBox);
  Object below05 = Make("BelowHalf", true, true);
  // Doubled, these half-extents give a width of exactly below, another just under 0.5, and one
  // just above 0.5: at size step 1 they fall on either side of halfway.
  below05.points = Corners(below / 2, 0.24999999999999997, 0.25000000000000006);
  box.children.push_back(below05);
  top.push_back(box);

  Object far = Make("Far", true, true);  // the host's centre is -infinity on x
  far.points = {{-kInf, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, -1.0, 0.5}};
  far.position = {0.3, 0.0, 0.0};
  top.push_back(far);
  Object stale = Make("Stale", true, false);  // d / h overflows about this centre
  stale.points = {{0.0, 0.0, 0.0}, {1e-300, 1.0, 1.0}, {-1e10, 0.5, 0.5}};
  stale.centreGiven = true;
  stale.centre = {0.0, 0.5, 0.5};
  stale.position = {below, 0.0, 0.0};
  // Doubling the half-extent 1.7e308 gives 3.4e308, past the largest double, so the size overflows
  // to infinity.
  Object huge = Make("Huge", true, false);
  huge.points = {{-1.7e308, -0.3, 0.0}, {1.7e308, 0.3, 0.0}};
  stale.children.push_back(huge);
  top.push_back(stale);
  // Every x coordinate is NaN while the given centre is zero; y and z are ordinary.
  Object nanAxis = Make("NaNAxis", true, true);
  nanAxis.points = {{kNaN, 0.4, 1.0}, {kNaN, -0.4, -1.0}};
  nanAxis.centreGiven = true;
  nanAxis.centre = {0.0, 0.0, 0.0};
  top.push_back(nanAxis);
  Object subnormal = Make("Subnormal", true, true);
  subnormal.points = {{sub, -sub, 0.0}, {-sub, sub, 2 * sub}};
  top.push_back(subnormal);
  // A polygon object with no points at all.
  Object empty = Make("Empty", true, true);
  top.push_back(empty);
  Object locked = Make("Locked", true, true);
  locked.locked = true;
  // The same corners as Box, but marked points_locked.
  locked.points = Corners(1.6, 0.4, 1.0);
  top.push_back(locked);
  return Scene(top);
}

// Values of every kind a scene may hold; halfway cases and their neighbours
// often, for the steps the runs use.
class Values {
 public:
  // std::mt19937_64 is fully specified by the C++ standard, so a seed yields the same scene on
  // every build and run.
  explicit Values(uint64_t seed) : random_(seed) {}

  double Value() {
    const double steps[] = {1.0, 0.1, 0.25, 0.5, 7.5, 2.5, 0.01};
    const double sign = Draw(2) == 0 ? 1.0 : -1.0;
    switch (Draw(7)) {
      case 0:
        return sign * Unit() * 100.0;
      case 1:
      case 2: {
        // An exact halfway point (k + 0.5) times one of the steps, with k from 0 to 40; for k = 2
        // and step 0.25 that is 0.625. Side 0 keeps it, side 1 takes the neighbour towards zero
        // and side 2 the neighbour towards infinity.
        const double halfway = (static_cast<double>(Draw(41)) + 0.5) * steps[Draw(7)];
        const uint64_t side = Draw(3);
        return sign * (side == 0 ? halfway : std::nextafter(halfway, side == 1 ? 0.0 : kInf));
      }
      case 3:
        // Values within about 16 of 2^52 on either side, where Snap stops changing anything.
        return sign * (4503599627370496.0 + static_cast<double>(Draw(64)) * 0.5 - 16.0);
      case 4:
        return sign * Unit() * 1e-6;
      case 5:
        return sign * static_cast<double>(Draw(200)) * 0.05;
      default:
        return sign * Unit() * 1e6;
    }
  }

  // Drawn one after another into locals, so the order of draws and with it the scene is fixed.
  HostVector Vector() {
    const double x = Value();
    const double y = Value();
    return HostVector{x, y, Value()};
  }

  HostVector Angles() {
    if (Draw(3) == 0) {  // halfway between whole degrees
      // x is halfway between two whole degrees, from -359.5 to 359.5; y is a multiple of 2.5
      // degrees, and z mirrors x.
      const double x = (static_cast<double>(Draw(720)) - 360.0 + 0.5) * kRadiansPerDegree;
      const double y = (static_cast<double>(Draw(60)) * 2.5) * kRadiansPerDegree;
      return HostVector{x, y, -x};
    }
    // Otherwise each angle is uniform in (-7, 7) radians.
    const double x = (Unit() - 0.5) * 14.0;
    const double y = (Unit() - 0.5) * 14.0;
    return HostVector{x, y, (Unit() - 0.5) * 14.0};
  }

  // A whole number below n taken by modulo; n must not be zero.
  uint64_t Draw(uint64_t n) { return random_() % n; }
  // The top 53 bits scaled by 2^-53: a double in [0, 1) whose every value is exact.
  double Unit() { return static_cast<double>(random_() >> 11) * 0x1p-53; }

 private:
  std::mt19937_64 random_;
};

Object RandomObject(Values &values, const std::string &name, int depth) {
  // Two objects in three are polygons, and two in five are selected.
  Object o = Make(name, values.Draw(3) != 0, values.Draw(5) < 2);
  o.position = values.Vector();
  o.rotation = values.Angles();
  // The scale is either a triple of arbitrary values or x in [0, 3), y 1 and z in [0, 1).
  o.scale = values.Draw(2) == 0 ? values.Vector() : HostVector{values.Unit() * 3.0, 1.0, values.Unit()};
  if (o.polygon) {
    const double spread = values.Draw(2) == 0 ? values.Unit() * 10.0 : values.Value();
    // From 0 to 11 points, spread about the origin; a quarter of them lie flat on z = 0.
    const size_t count = values.Draw(12);
    for (size_t i = 0; i < count; ++i) {
      const double x = (values.Unit() - 0.5) * spread;
      const double y = (values.Unit() - 0.5) * spread;
      o.points.push_back(HostVector{x, y, values.Draw(4) == 0 ? 0.0 : (values.Unit() - 0.5) * spread});
    }
    // One polygon in ten gets a random centre, which in general is not the middle of its points.
    if (values.Draw(10) == 0) {
      o.centreGiven = true;
      o.centre = values.Vector();
    }
  }
  // Children stop at depth 3, so trees have at most four levels, each object holding 0 to 3
  // children with names like R3.0.2.
  const uint64_t children = depth < 3 ? values.Draw(4) : 0;
  for (uint64_t i = 0; i < children; ++i)
    o.children.push_back(RandomObject(values, name + "." + std::to_string(i), depth + 1));
  return o;
}

std::string RandomScene(uint64_t seed) {
  Values values(seed);
  std::vector<Object> top;
  for (int i = 0; i < 12; ++i) {
    top.push_back(RandomObject(values, "R" + std::to_string(i), 0));
  }
  return Scene(top);
}

// The first line where two outputs part, both versions.
std::string FirstDifference(const std::string &got, const std::string &want) {
  const std::vector<std::string> a = hostemu_test::Lines(got);
  const std::vector<std::string> b = hostemu_test::Lines(want);
  // Runs to the longer of the two outputs, so a line that only one side has shows as "(no line)".
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string left = i < a.size() ? a[i] : "(no line)";
    const std::string right = i < b.size() ? b[i] : "(no line)";
    if (left != right)
      return "line " + std::to_string(i + 1) + ":\n  " + left + "\ninstead of\n  " + right;
  }
  // Reached only when every line matches yet the texts differ.
  return "the same lines, other line ends";
}

// ---- The builds.

struct Build {
  std::string name;
  // The argument list before the subcommand: the bare hostemu path for Linux, or env with Wine's
  // settings and the exe for Windows.
  std::vector<std::string> program;  // the command that starts hostemu
  std::string module;
  // Decides whether paths are translated to Z: and whether a failed run is retried.
  bool windows = false;
};

fs::path WindowsBuild(const char *variable, const char *built) {
  const char *chosen = std::getenv(variable);
  // A non-empty environment variable overrides the default path under the source directory.
  return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(KWANTEL_SOURCE_DIR) / built;
}

// A Unix path as the Windows program reads it, through Wine's drive Z:.
std::string UnderWine(const fs::path &path) {
  // /tmp/a.json becomes Z:/tmp/a.json.
  return "Z:" + fs::absolute(path).string();
}

// A candidate containing a slash must exist as a file; a bare name must be found by the shell's
// command -v. The first one found wins, and it returns empty when none is.
std::string Found(std::initializer_list<const char *> candidates) {
  for (const char *candidate : candidates) {
    const std::string name(candidate);
    if (name.find('/') != std::string::npos) {
      if (fs::exists(name))
        return name;
    } else if (std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0) {
      return name;
    }
  }
  return {};
}

class CrossBuildBytes : public testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    const fs::path exe = WindowsBuild("KWANTEL_WINDOWS_HOSTEMU", "build/windows/emulator/cli/hostemu.exe");
    const fs::path module = WindowsBuild("KWANTEL_WINDOWS_DELIVERABLE", "build/windows/modules/kwantel/kwantel.xdl64");
    const std::string wine = Found({"/usr/lib/wine/wine64", "wine64", "wine"});
    const std::string server = Found({"/usr/lib/wine/wineserver64", "wineserver"});
    std::string missing;
    // Checked in this order, so the message names Wine first, then the exe, then the module.
    if (wine.empty() || server.empty())
      missing = "Wine (make deps)";
    else if (!fs::exists(exe))
      missing = exe.string() + " (make windows)";
    else if (!fs::exists(module))
      missing = module.string() + " (make windows)";
    if (!missing.empty()) {
      // make test builds the Windows side first and insists on it; a plain
      // test run of the Linux build does not need it.
      if (std::getenv("KWANTEL_REQUIRE_DELIVERABLES") != nullptr)
        FAIL() << missing << " is missing";
      GTEST_SKIP() << missing << " is missing";
    }
    // The Windows suite's prefix. One server for all runs, stopping by itself
    // 30 s after its last client: left alone it stops between two runs, and
    // a run that starts meanwhile can fail before its first line.
    const std::string prefix = "WINEPREFIX=" + (fs::path(KWANTEL_SOURCE_DIR) / "build/windows/wineprefix").string();
    std::system(("env " + prefix + " " + server + " -p30 >/dev/null 2>&1").c_str());
    // builds_[0] is the reference all others are compared with. Both Linux entries run the same
    // hostemu with different module files; the Windows entry clears the display variables,
    // silences Wine's debug output and disables the mscoree and mshtml DLLs.
    builds_ = {
        {"Linux, kwantel.so", {HOSTEMU_PROGRAM}, KWANTEL_WINDOWS_MODULE, false},
        {"Linux, KwantelR2025.so", {HOSTEMU_PROGRAM}, KWANTEL_MACOS_MODULE, false},
        {"Windows under Wine, kwantel.xdl64",
         {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", prefix, "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=", wine, exe.string()},
         UnderWine(module),
         true},
    };
  }

  // Runs one build on the scene; the output file's bytes, or a failure.
  ProgramRun Round(const Build &build, const fs::path &scene, const fs::path &out,
                   const std::vector<std::string> &options) {
    std::vector<std::string> command = build.program;
    // The command is the program, then round, the scene, -o and the output, then --module and the
    // module, then the caller's options; Windows paths go through Z:.
    command.insert(command.end(), {"round", build.windows ? UnderWine(scene) : scene.string(), "-o",
                                   build.windows ? UnderWine(out) : out.string(), "--module", build.module});
    command.insert(command.end(), options.begin(), options.end());
    ProgramRun run;
    // A Windows run that fails before writing anything gets one more go: a
    // fault of the module fails it again.
    for (int attempt = 0; attempt < (build.windows ? 2 : 1); ++attempt) {
      run.status = RunProgram(command, scratch_ / "stdout", scratch_ / "stderr");
      run.out = ReadFile(scratch_ / "stdout");
      run.err = ReadFile(scratch_ / "stderr");
      // Callers remove the output before a compared run, so a file that exists means this attempt
      // wrote it.
      if (run.status == 0 || fs::exists(out))
        break;
    }
    return run;
  }

  ScratchFolder scratch_;
  std::vector<Build> builds_;
};

TEST_P(CrossBuildBytes, EveryBuildWritesTheSameBytes) {
  const std::string name = GetParam();
  // Any name other than these two gets the second random seed.
  const std::string text = name == std::string("adversarial") ? AdversarialScene()
                           : name == std::string("random1")   ? RandomScene(1)
                                                              : RandomScene(20261212);
  const fs::path scene = scratch_ / "scene.json";
  WriteFile(scene, text);

  const char *scopes[] = {"selected-and-children", "selected", "all"};
  const char *targets[] = {"size", "scale"};
  const char *modes[] = {"nearest", "lowest", "highest"};
  const char *positionSteps[] = {"1", "0.1", "0.25", "7.5"};
  const char *rotationSteps[] = {"1", "5", "15", "0.5"};
  const char *scaleSteps[] = {"0.1", "0.25", "1", "0.01"};
  const char *sizeSteps[] = {"1", "0.1", "0.5", "2.5"};
  // The scene as the program writes it untouched: every run below must
  // change some of it.
  const fs::path unchanged = scratch_ / "unchanged.json";
  // All objects, with all three roundings off, through the reference build: the scene as the
  // program writes it back unchanged.
  const ProgramRun plain =
      Round(builds_[0], scene, unchanged, {"--scope", "all", "--no-position", "--no-rotation", "--no-scale"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string untouched = ReadFile(unchanged);

  // Three scopes, two targets and three modes make 18 runs. The steps cycle with run % 4, so run 5
  // uses position 0.1, rotation 5, scale 0.25 and size 0.1; at m = 1 position is lowest, rotation
  // highest and size nearest.
  int run = 0;
  size_t changed = 0;
  for (const char *scope : scopes) {
    for (const char *target : targets) {
      for (int m = 0; m < 3; ++m, ++run) {
        const std::vector<std::string> options = {"--scope",         scope,
                                                  "--target",        target,
                                                  "--position-mode", modes[m],
                                                  "--rotation-mode", modes[(m + 1) % 3],
                                                  "--size-mode",     modes[(m + 2) % 3],
                                                  "--position-step", positionSteps[run % 4],
                                                  "--rotation-step", rotationSteps[run % 4],
                                                  "--scale-step",    scaleSteps[run % 4],
                                                  "--size-step",     sizeSteps[run % 4]};
        std::string description;
        for (const std::string &option : options)
          description += " " + option;
        std::string first;
        for (size_t b = 0; b < builds_.size(); ++b) {
          const fs::path out = scratch_ / ("out-" + std::to_string(b) + ".json");
          // Removed first, so a file left from an earlier run cannot pass for this one's output.
          fs::remove(out);
          const ProgramRun result = Round(builds_[b], scene, out, options);
          ASSERT_EQ(result.status, 0) << builds_[b].name << ":" << description << "\n" << result.err;
          const std::string bytes = ReadFile(out);
          ASSERT_FALSE(bytes.empty()) << builds_[b].name << ":" << description;
          // The first build's bytes are what every later build must match.
          if (b == 0) {
            first = bytes;
            continue;
          }
          ASSERT_TRUE(bytes == first) << builds_[b].name << " differs from " << builds_[0].name << ":" << description
                                      << "\n"
                                      << FirstDifference(bytes, first);
        }
        // Counts the runs whose output differs from the untouched scene; all 18 must.
        changed += first != untouched;
      }
    }
  }
  EXPECT_EQ(changed, 18u);
}

// Three scenes, each of which runs the full set of 18 option combinations; the parameter string
// also names the test instance.
INSTANTIATE_TEST_SUITE_P(Scenes, CrossBuildBytes, testing::Values("adversarial", "random1", "random2"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace

#endif
