/*
 * Names a module's target system from its first four bytes. When that differs from the system this
 * host is built for, foreignModuleProblem composes one line naming the module to use instead.
 * kNative and kSystem are fixed at compile time. moduleHere picks the build output for this
 * system, and it takes the second flavour only when the foreign file is Mach-O.
 */
#include "loader/module_format.h"

#include <cstring>
#include <fstream>

namespace hostemu {
namespace {

#ifdef _WIN32
constexpr ModuleFormat kNative = ModuleFormat::pe;
constexpr const char *kSystem = "Windows";
#else
constexpr ModuleFormat kNative = ModuleFormat::elf;
constexpr const char *kSystem = "Linux";
#endif

// What make build puts in dist/ for this system, for each flavour.
const char *moduleHere(bool macFlavour) {
#ifdef _WIN32
  (void)macFlavour;
  return "dist/windows/kwantel/kwantel.xdl64";
#else
  return macFlavour ? "dist/linux/KwantelR2025/KwantelR2025.so" : "dist/linux/kwantel/kwantel.so";
#endif
}

}  // namespace

ModuleFormat moduleFormatOf(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char bytes[4] = {};
  // A file that cannot be opened or is shorter than four bytes is unknown.
  if (!in.read(reinterpret_cast<char *>(bytes), sizeof bytes))
    return ModuleFormat::unknown;
  if (std::memcmp(bytes,
                  "\x7F"
                  "ELF",
                  4) == 0)
    return ModuleFormat::elf;
  // Only two bytes are compared, so any file starting with MZ counts as PE.
  if (bytes[0] == 'M' && bytes[1] == 'Z')
    return ModuleFormat::pe;
  // 64-bit Mach-O in either byte order, and a universal binary.
  if (std::memcmp(bytes, "\xCF\xFA\xED\xFE", 4) == 0 || std::memcmp(bytes, "\xFE\xED\xFA\xCF", 4) == 0 ||
      std::memcmp(bytes, "\xCA\xFE\xBA\xBE", 4) == 0) {
    return ModuleFormat::machO;
  }
  return ModuleFormat::unknown;
}

std::string foreignModuleProblem(const std::filesystem::path &file) {
  const ModuleFormat format = moduleFormatOf(file);
  // An unknown file gives no message, so the loader's own error stands; a native file gives none
  // either.
  if (format == ModuleFormat::unknown || format == kNative)
    return {};
  const std::string name = file.filename().string();
  const std::string here = std::string("on ") + kSystem + " use " + moduleHere(format == ModuleFormat::machO);
  switch (format) {
    case ModuleFormat::pe:
      return name + " is the Windows module: " + here;
    case ModuleFormat::machO:
      return name + " is the macOS module: " + here;
    // Reached only for ELF, which is foreign only in a Windows build.
    default:
      return name + " is a Linux module: " + here;
  }
}

}  // namespace hostemu
