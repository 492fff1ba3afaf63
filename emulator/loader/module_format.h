// Which system a module file was built for, told by its first bytes, so that
// a module built for another system is named as such, with the one to use,
// instead of the loader's own complaint.
#pragma once

#include <filesystem>
#include <string>

namespace hostemu {

enum class ModuleFormat { unknown, elf, pe, machO };

ModuleFormat moduleFormatOf(const std::filesystem::path &file);

// One line when file is a module for another system than this one, naming
// the module to use here; empty otherwise.
std::string foreignModuleProblem(const std::filesystem::path &file);

}  // namespace hostemu
