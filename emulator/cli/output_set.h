// The files a command writes (the scene, the console, the journal), checked
// before any work and written all or none: each file's content goes to a
// temporary file beside it first, and only when every one is complete are
// they all renamed into place, with interruptions held off for that moment.
// A stream (standard output for "-", a pipe, a character device) is written
// in place, after the files are ready and before they are put in place, so
// that a stream that fails leaves every file as it was.
#pragma once

#include "cli/session.h"
#include "files/file_replace.h"
#include "files/output_target.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace hostemu::cli {

enum class OutputRole { scene, console, journal };

class OutputSet {
 public:
  OutputSet();
  ~OutputSet();  // drops what was not put in place
  OutputSet(const OutputSet &) = delete;
  OutputSet &operator=(const OutputSet &) = delete;

  // Checks what stands at the path option names for role; one line when
  // it is refused (a folder, an empty path, a missing folder, ...).
  std::optional<Failure> add(OutputRole role, std::string_view option, const std::filesystem::path &named);
  // Refuses two options that name one file or stream, the preference file
  // (when given) among them; it is checked as a file to write as well.
  std::optional<Failure> checkShared(const std::filesystem::path *preferences) const;

  bool has(OutputRole role) const { return outputs_[index(role)] != nullptr; }
  // Whether standard output carries a file's content ("-"): what the run
  // shows is printed on standard error instead.
  bool usesStandardOutput() const;

  // The target of role; null when the option was not given.
  const OutputTarget *target(OutputRole role) const;
  // Role's output is written by write itself, as one or more files (a .gltf
  // with its buffers beside it), once every other output is ready and
  // before they are put in place; write gives one line when it failed.
  void writeItself(OutputRole role, std::function<std::string()> write);

  // Opens role's output now, for content made during the run: the journal.
  std::optional<Failure> begin(OutputRole role);
  // Valid from begin() until finish() or discard().
  ContentWriter writer(OutputRole role);

  // Hands each output that was not begun to produce, then puts every file
  // in place. On failure no file has changed (the line says which failed).
  std::optional<Failure> finish(const std::function<void(OutputRole, const ContentWriter &)> &produce);
  // Every file as it was, no temporary file left.
  void discard();

 private:
  struct Output;
  static size_t index(OutputRole role) { return static_cast<size_t>(role); }

  std::array<std::unique_ptr<Output>, 3> outputs_;
};

}  // namespace hostemu::cli
