// The module's arithmetic on 64-bit Arm: the probe built with the macOS
// bundle's clang and flags for Arm Linux (make arm64), run under qemu-user,
// prints the same bits as this build's probe, line for line. The bundle
// itself cannot run here; its processor and its compiler's code can.
#include <gtest/gtest.h>

#ifdef _WIN32

TEST(Arm64Arithmetic, IsComparedOnTheBuildMachine) {
  GTEST_SKIP() << "the 64-bit Arm build runs under the Linux build machine's qemu-user";
}

#else

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "binary_tools.h"

namespace {

using kwantel_test::FindTool;
using kwantel_test::RunTool;
using kwantel_test::ShellQuoted;

std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::filesystem::path ArmProbe() {
  const char *chosen = std::getenv("KWANTEL_ARM64_PROBE");
  return chosen != nullptr && *chosen != '\0'
             ? std::filesystem::path(chosen)
             : std::filesystem::path(KWANTEL_SOURCE_DIR) / "build/arm64/tests/probe/arithmetic_probe";
}

TEST(Arm64Arithmetic, GivesTheSameBitsAsThisBuild) {
  const std::filesystem::path arm = ArmProbe();
  const std::string qemu = FindTool({"qemu-aarch64", "qemu-aarch64-static"});
  if (!std::filesystem::exists(arm) || qemu.empty()) {
    const std::string missing = qemu.empty() ? std::string("qemu-aarch64 (make deps)") : arm.string() + " (make arm64)";
    // make test builds it first and insists on it; a plain test run of the
    // Linux build does not need the cross toolchain.
    if (std::getenv("KWANTEL_REQUIRE_DELIVERABLES") != nullptr)
      FAIL() << missing << " is missing";
    GTEST_SKIP() << missing << " is missing";
  }

  const kwantel_test::ToolRun here = RunTool(ShellQuoted(ARITHMETIC_PROBE));
  const kwantel_test::ToolRun there = RunTool(qemu + " " + ShellQuoted(arm.string()));
  ASSERT_EQ(here.status, 0);
  ASSERT_EQ(there.status, 0) << qemu << " could not run " << arm;
  const std::vector<std::string> want = LinesOf(here.out);
  const std::vector<std::string> got = LinesOf(there.out);
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(want.back(), "end") << "this build's probe stopped early";
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    ASSERT_EQ(got[i], want[i]) << "line " << i + 1 << " differs (arm64 first, then this build)";
  }
  EXPECT_EQ(got.size(), want.size());
  std::printf("%zu lines of result bits alike\n", want.size());
}

}  // namespace

#endif
