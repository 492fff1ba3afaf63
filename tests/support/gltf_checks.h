// What the glTF tests look at in a file: its JSON, its BIN chunk, and the
// Khronos validator's verdict (node and the validator from
// tests/gltf-validator/, which `make test` installs; Linux only).
#pragma once

#include "hostemu_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace hostemu_test {

struct GlbParts {
  std::string json;
  std::string bin;
};

inline uint32_t U32(const std::string &bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The JSON text and BIN chunk of a .glb, or the text of a .gltf.
inline GlbParts GltfParts(const std::filesystem::path &file) {
  const std::string bytes = ReadFile(file);
  if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0)
    return GlbParts{bytes, {}};
  GlbParts parts;
  const uint32_t jsonLength = U32(bytes, 12);
  parts.json = bytes.substr(20, jsonLength);
  const size_t bin = 20 + jsonLength;
  if (bin + 8 <= bytes.size())
    parts.bin = bytes.substr(bin + 8, U32(bytes, bin));
  return parts;
}

inline nlohmann::ordered_json GltfJson(const std::filesystem::path &file) {
  return nlohmann::ordered_json::parse(GltfParts(file).json);
}

// The validator's errors and warnings by code; "failed" when it could not
// run. Skips the test where it cannot run at all (Windows).
struct ValidatorReport {
  bool ran = false;
  int errors = 0;
  std::map<std::string, int> issues;
  std::string text;
};

inline ValidatorReport Validate(const ScratchFolder &scratch, const std::filesystem::path &file) {
  ValidatorReport report;
#ifdef _WIN32
  (void)scratch;
  (void)file;
  return report;
#else
  const std::string script = std::string(KWANTEL_SOURCE_DIR) + "/tests/gltf-validator/validate.js";
  static int runs = 0;
  const std::filesystem::path out = scratch / ("validator-" + std::to_string(++runs));
  const int status = RunProgram({"node", script, file.string()}, out, scratch / "validator-errors");
  report.text = ReadFile(out) + ReadFile(scratch / "validator-errors");
  if (status != 0)
    return report;
  const nlohmann::json line = nlohmann::json::parse(ReadFile(out), nullptr, false);
  if (!line.is_object() || !line.contains("errors"))
    return report;
  report.ran = true;
  report.errors = line["errors"].get<int>();
  for (const auto &[code, count] : line["issues"].items())
    report.issues[code] = count.get<int>();
  return report;
#endif
}

// The output has no error and no warning the input did not have.
inline void ExpectValidLike(const ScratchFolder &scratch, const std::filesystem::path &input,
                            const std::filesystem::path &output) {
#ifdef _WIN32
  (void)scratch;
  (void)input;
  (void)output;
#else
  const ValidatorReport before = Validate(scratch, input);
  const ValidatorReport after = Validate(scratch, output);
  ASSERT_TRUE(before.ran && after.ran) << "the glTF validator did not run (make validator installs it): " << before.text
                                       << after.text;
  EXPECT_EQ(after.errors, 0) << output << ": " << after.text;
  for (const auto &[code, count] : after.issues) {
    auto was = before.issues.find(code);
    EXPECT_LE(count, was == before.issues.end() ? 0 : was->second) << output << ": new issue " << code;
  }
#endif
}

}  // namespace hostemu_test
