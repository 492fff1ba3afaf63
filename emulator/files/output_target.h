// What stands at a path that an option names for output, found before any
// work is done: a file to replace (through its links, or one to create), a
// stream to write in place (a pipe, a terminal, a device such as /dev/null,
// an open descriptor such as /dev/stdout), or standard output for "-".
// Anything else (a folder, an empty path, a path whose folder is missing or
// is a file) is refused with one line that says what to do.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu {

enum class OutputKind {
  file,        // replaced as a whole, or created
  stream,      // opened and written in place
  descriptor,  // a descriptor the process has open, written as it is
};

enum class OutputUse {
  anything,  // "-" is standard output (--out, -o)
  noDash,    // "-" is refused (--console, --journal): standard output shows the run
  fileOnly,  // a file or none yet (--prefs, which is read as well)
};

struct OutputTarget {
  std::string option;           // "--out", as messages name it
  std::filesystem::path named;  // as the user gave it
  OutputKind kind = OutputKind::file;
  std::filesystem::path path;  // file: the file behind the links; stream: what is opened
  int descriptor = -1;         // descriptor: its number (1 for standard output)
  bool exists = false;         // something stands at path now
  bool sink = false;           // a character device, which two options may share (/dev/null)

  // "--out x.json", for messages.
  std::string label() const;
};

struct OutputCheck {
  std::optional<OutputTarget> target;
  std::string problem;  // one line when refused
};

OutputCheck checkOutput(std::string_view option, const std::filesystem::path &named, OutputUse use);

// One line when two targets are one file or one stream (by path, and by
// identity where the file exists); empty when all differ.
std::string findSharedTarget(const std::vector<OutputTarget> &targets);

}  // namespace hostemu
