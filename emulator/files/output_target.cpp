/*
 * Decides, before any output is written, what an option's output path stands for and whether it
 * may be used. checkOutput first settles the special names ("-" and reserved device names), then
 * follows symbolic links one hop at a time, stopping early at any name for one of the process's
 * own descriptors, and at last classifies what the final path holds. Every refusal goes through
 * refused, which puts the target's label in front. findSharedTarget then compares the accepted
 * targets pair by pair, so that no two options write the same file or stream.
 */
#include "files/output_target.h"

#include "files/file_replace_system.h"

#include <charconv>
#include <system_error>

namespace hostemu {
namespace {

namespace fs = std::filesystem;

// Links read before the path is refused: hops 0 to 39 each follow one link, and a path still a
// link at hop 40 is refused.
constexpr int kMaxLinkHops = 40;

// Accepts only the whole text as a non-negative int: "3" gives 3, while "", "3x", "-1" or a number
// past int's range give none, so such a name is not taken for a descriptor.
std::optional<int> numberAt(std::string_view text) {
  int number = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0)
    return std::nullopt;
  return number;
}

// The process's own open descriptors as the system names them: /dev/stdout,
// /dev/fd/N, /proc/self/fd/N. Followed as links they would lead to whatever
// the descriptor has open (a file the shell redirected to, say), which must
// be written through the descriptor and never replaced.
std::optional<int> descriptorNamedBy(const fs::path &path) {
  const std::string text = path.generic_string();
  if (text == "/dev/stdin")
    return 0;
  if (text == "/dev/stdout")
    return 1;
  if (text == "/dev/stderr")
    return 2;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (text.rfind(prefix, 0) == 0)
      return numberAt(std::string_view(text).substr(prefix.size()));
  }
  // Any other /proc/<pid>/fd/ path counts only when <pid> is what /proc/self resolves to; when
  // that link cannot be read, the path is handled as an ordinary one.
  if (text.rfind("/proc/", 0) == 0) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self", error).string();
    const std::string prefix = "/proc/" + self + "/fd/";
    if (!error && !self.empty() && text.rfind(prefix, 0) == 0)
      return numberAt(std::string_view(text).substr(prefix.size()));
  }
  return std::nullopt;
}

fs::path folderOf(const fs::path &file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// What is wrong with the folder a new file goes into; empty when it is one.
std::string checkFolder(const fs::path &file) {
  const fs::path folder = folderOf(file);
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::is_directory(status))
    return {};
  // A failure other than absence is reported with the system's own message; absence is explained
  // by the walk below.
  if (status.type() != fs::file_type::not_found && error)
    return "the folder " + folder.string() + " cannot be used (" + error.message() + ")";
  // The nearest part of the path that exists says what is wrong.
  for (fs::path part = folder; !part.empty() && part != part.root_path(); part = part.parent_path()) {
    const fs::file_status found = fs::status(part, error);
    if (found.type() == fs::file_type::not_found)
      continue;
    if (!fs::is_directory(found))
      return part.string() + " is a file, not a folder; give a path in a folder";
    // The nearest existing part is a folder, so only the missing folder needs creating. For
    // out/sub/x.json with out a file, the walk skips the missing out/sub and stops at out with the
    // "is a file" message.
    break;
  }
  return "the folder " + folder.string() + " does not exist; create it first";
}

OutputCheck refused(const OutputTarget &target, const std::string &why) {
  return OutputCheck{std::nullopt, target.label() + ": " + why};
}

}  // namespace

std::string OutputTarget::label() const {
  return option + " " + named.string();
}

OutputCheck checkOutput(std::string_view option, const fs::path &named, OutputUse use) {
  OutputTarget target;
  target.option = std::string(option);
  target.named = named;
  const bool fileOnly = use == OutputUse::fileOnly;
  // The hint closing every refusal, worded for whether the option also reads the file.
  const char *wanted =
      fileOnly ? "give the path of a preference file, or of one to create" : "give the path of a file to write";
  if (named.empty()) {
    return OutputCheck{std::nullopt, target.option + ": the path is empty (an unset variable?); " + wanted};
  }
  if (named == "-") {
    // Only OutputUse::anything takes "-", as descriptor 1.
    if (use != OutputUse::anything)
      return refused(target, std::string("standard output is not for this option; ") + wanted);
    target.kind = OutputKind::descriptor;
    target.descriptor = 1;
    target.exists = true;
    return OutputCheck{target, {}};
  }
  if (file_system::isReservedDeviceName(named)) {
    if (fileOnly)
      return refused(target, std::string("is a device, not a file; ") + wanted);
    // A reserved device name is written in place and marked sink, so two options may both name it.
    target.kind = OutputKind::stream;
    target.path = named;
    target.exists = true;
    target.sink = true;
    return OutputCheck{target, {}};
  }

  fs::path current = named;
  std::error_code error;
  fs::file_status status;
  // Resolving hop by hop, rather than all at once, catches a link to /dev/stdout or
  // /proc/self/fd/N at the hop that names the descriptor, before what the descriptor has open is
  // ever looked at.
  for (int hop = 0;; ++hop) {
    if (std::optional<int> descriptor = descriptorNamedBy(current)) {
      if (fileOnly)
        return refused(target, std::string("names an open descriptor, not a file; ") + wanted);
      target.kind = OutputKind::descriptor;
      target.descriptor = *descriptor;
      target.path = current;
      target.exists = true;
      return OutputCheck{target, {}};
    }
    // symlink_status does not follow the link, so each hop sees the link itself.
    status = fs::symlink_status(current, error);
    if (!fs::is_symlink(status))
      break;
    if (hop == kMaxLinkHops)
      return refused(target, "too many levels of symbolic links; give the path of a file");
    fs::path next = fs::read_symlink(current, error);
    if (error)
      return refused(target, "the link cannot be read (" + error.message() + ")");
    // A relative link target is taken from the link's own folder: a link a/b to "c.json" leads to
    // a/c.json.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  // The path after the last hop; for a dangling link this is where the new file will be created.
  target.path = current;

  switch (status.type()) {
    case fs::file_type::not_found: {
      if (std::string problem = checkFolder(current); !problem.empty())
        return refused(target, problem);
      return OutputCheck{target, {}};
    }
    case fs::file_type::regular:
      target.exists = true;
      return OutputCheck{target, {}};
    case fs::file_type::directory:
      return refused(target, std::string("is a folder; ") + wanted + " (such as " +
                                 (named / (fileOnly ? "prefs.json" : "out.json")).string() + ")");
    case fs::file_type::character:
    case fs::file_type::fifo:
      if (fileOnly)
        return refused(target, std::string("is a device or a pipe, not a file; ") + wanted);
      target.kind = OutputKind::stream;
      target.exists = true;
      // Only a character device is a sink; a pipe named by two options is reported as shared.
      target.sink = status.type() == fs::file_type::character;
      return OutputCheck{target, {}};
    // The status itself could not be found, so the error says why.
    case fs::file_type::none:
      return refused(target, "cannot be used (" + error.message() + "); " + wanted);
    default:
      return refused(target, std::string("is neither a file, a pipe nor a character device; ") + wanted);
  }
}

std::string findSharedTarget(const std::vector<OutputTarget> &targets) {
  // Absolute and normalised, then resolved through existing links where possible; if
  // weakly_canonical fails, the lexical form is compared instead.
  auto canonical = [](const fs::path &path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    fs::path made = fs::weakly_canonical(absolute, error);
    return error ? absolute : made;
  };
  for (size_t i = 0; i < targets.size(); ++i) {
    for (size_t j = i + 1; j < targets.size(); ++j) {
      const OutputTarget &a = targets[i];
      const OutputTarget &b = targets[j];
      bool same = false;
      // A descriptor matches only a descriptor of the same number; it is never compared with a
      // path.
      if (a.kind == OutputKind::descriptor || b.kind == OutputKind::descriptor) {
        same = a.kind == b.kind && a.descriptor == b.descriptor;
      } else if (!(a.sink && b.sink)) {
        same = canonical(a.path) == canonical(b.path);
        std::error_code error;
        if (!same && a.exists && b.exists)
          same = fs::equivalent(a.path, b.path, error);
      }
      if (same) {
        // Only the first clashing pair, in the order the targets were given, is reported.
        return a.label() + " and " + b.label() + " are the same " + (a.kind == OutputKind::file ? "file" : "stream") +
               "; give each its own";
      }
    }
  }
  return {};
}

}  // namespace hostemu
