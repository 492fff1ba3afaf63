// A file's whole text, read in pieces, for the readers that need it at once
// (scripts, preference files, scene files that must be read again). Running
// out of memory is an answer, never an exception.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace hostemu {

enum class WholeRead { done, cannotOpen, failed, outOfMemory };

// What is left of stream, appended to text; expected, when known, is made
// room for at once.
WholeRead readRest(std::FILE *stream, std::string &text, uintmax_t expected = 0);
// The file from its start, in place of what text held.
WholeRead readWholeFile(const std::filesystem::path &file, std::string &text);

}  // namespace hostemu
