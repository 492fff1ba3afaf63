/*
 * Writes a file's content in one of three ways. A replacement is built in a temporary file beside
 * the real file (links followed), flushed to disk and renamed over it on commit. A stream opens a
 * path directly, and a descriptor writes to one the process already has open. Pieces gather in a
 * 64 KiB buffer; the first failure is kept as one line and stops all later writes. finish flushes
 * and closes, removing the temporary on failure; discard or destruction throws everything away,
 * and a test can arm one fault at a replacement's write, flush or rename.
 */
#include "files/file_replace.h"

#include "files/file_replace_system.h"

#include <optional>
#include <system_error>
#include <utility>

namespace hostemu {
namespace {

std::optional<ReplaceStep> g_injectedFault;

// True only the first time the armed step is reached: the fault is disarmed as it fires, so each
// arming fails one step.
bool injected(ReplaceStep step) {
  if (g_injectedFault != step)
    return false;
  g_injectedFault.reset();
  return true;
}

constexpr const char *kInjectedReason = "Input/output error";
// Buffered pieces are handed to the system in stretches of this size.
constexpr size_t kBufferSize = size_t{1} << 16;
// A replacement's bytes are sent on to the disk in stretches of this size as
// they are written, so that the flush at its end has little left to wait for.
constexpr size_t kWritebackStretch = size_t{8} << 20;
// The hops a chain of links may take before it counts as a loop (as Linux).
constexpr int kMaxLinkHops = 40;

}  // namespace

// A relative link is read against its link's directory, so /d/a -> b gives /d/b; a missing path
// ends the chain without error, so a file not yet made can be replaced.
std::filesystem::path followLinks(const std::filesystem::path &path, std::error_code &error) {
  error.clear();
  std::filesystem::path current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    const std::filesystem::file_status status = std::filesystem::symlink_status(current, error);
    // Errors other than not_found stay set and return the path reached so far.
    if (error) {
      // A path that does not exist (yet) is what it is.
      if (status.type() == std::filesystem::file_type::not_found)
        error.clear();
      return current;
    }
    if (!std::filesystem::is_symlink(status))
      return current;
    std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error)
      return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return current;
}

// Replaced by a fresh State at each replace, stream or descriptor call, after the old one is
// discarded.
struct OutputFile::State {
  enum class Kind { none, replacement, stream, descriptor };
  Kind kind = Kind::none;
  std::filesystem::path target;     // what messages name: the path as the user gave it
  std::filesystem::path file;       // a replacement's file, links followed
  std::filesystem::path temporary;  // beside file
  file_system::Handle handle = file_system::kNoHandle;
  // The number createBeside gave the temporary, handed back to forgetTemporary; -1 when none.
  int slot = -1;
  std::string buffer;
  uint64_t written = 0;        // bytes handed to the system
  uint64_t writebackFrom = 0;  // the first of them not yet sent on to the disk
  std::string failure;         // the first thing that went wrong, one line
  bool finished = false;

  // Only the first failure is kept, so the message names what went wrong first rather than what
  // followed.
  void fail(const char *what, const std::string &reason) {
    if (failure.empty())
      failure = std::string(what) + " " + target.string() + ": " + reason;
  }

  // Hands content to the system; false, with the failure kept, when it
  // could not.
  bool writeOut(std::string_view content) {
    while (!content.empty()) {
      // A 20 MiB piece goes out as three stretches of 8, 8 and 4 MiB.
      const std::string_view stretch = content.substr(0, kWritebackStretch);
      if (!writeStretch(stretch))
        return false;
      content.remove_prefix(stretch.size());
    }
    return true;
  }

  bool writeStretch(std::string_view content) {
    if (!failure.empty())
      return false;
    std::string reason;
    if (kind == Kind::replacement && injected(ReplaceStep::write)) {
      reason = kInjectedReason;
    } else if (file_system::writeAll(handle, content, reason)) {
      written += content.size();
      // Streams and descriptors never start writeback; a replacement sends what it wrote since the
      // last start once that reaches 8 MiB.
      if (kind == Kind::replacement && written - writebackFrom >= kWritebackStretch) {
        file_system::startWriteback(handle, writebackFrom, written - writebackFrom);
        writebackFrom = written;
      }
      return true;
    }
    fail("cannot write", reason);
    return false;
  }

  // True for an empty buffer, false when a failure is already kept; a failed write still clears
  // the buffer.
  bool flushBuffer() {
    if (buffer.empty() || !failure.empty())
      return failure.empty();
    const bool written = writeOut(buffer);
    buffer.clear();
    return written;
  }

  void closeHandle() {
    if (handle == file_system::kNoHandle)
      return;
    // A descriptor belongs to the process and is left open; a failed close counts as a failed
    // write.
    if (kind != Kind::descriptor) {
      std::string reason;
      if (!file_system::close(handle, reason))
        fail("cannot write", reason);
    }
    handle = file_system::kNoHandle;
  }

  // commit clears the temporary's name after a good rename, so this then hands back the slot
  // without deleting the renamed file.
  void removeTemporary() {
    if (!temporary.empty()) {
      file_system::remove(temporary);
      temporary.clear();
    }
    if (slot >= 0) {
      file_system::forgetTemporary(slot);
      slot = -1;
    }
  }
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() {
  discard();
}

// Empty when ready for writing; otherwise the failure, with nothing left open.
std::string OutputFile::replace(const std::filesystem::path &file) {
  discard();
  State &s = *state_;
  s = State();
  s.kind = State::Kind::replacement;
  s.target = file;
  std::error_code error;
  // Followed so that the rename replaces the file a link points to, not the link itself.
  const std::filesystem::path followed = followLinks(file, error);
  if (error) {
    s.fail("cannot write", error.message());
    return s.failure;
  }
  s.file = followed;
  std::string reason;
  s.handle = file_system::createBeside(followed, s.temporary, s.slot, reason);
  if (s.handle == file_system::kNoHandle) {
    // Whatever createBeside left as a name is dropped, so no later cleanup removes anything at
    // that path.
    s.temporary.clear();
    s.fail("cannot write", reason);
    return s.failure;
  }
  return {};
}

std::string OutputFile::stream(const std::filesystem::path &path) {
  discard();
  State &s = *state_;
  s = State();
  s.kind = State::Kind::stream;
  s.target = path;
  std::string reason;
  s.handle = file_system::openStream(path, reason);
  if (s.handle == file_system::kNoHandle)
    s.fail("cannot open", reason);
  return s.failure;
}

// Never fails here; any failure shows up at the first write.
void OutputFile::descriptor(int number, std::string name) {
  discard();
  State &s = *state_;
  s = State();
  s.kind = State::Kind::descriptor;
  s.target = std::move(name);
  s.handle = file_system::processDescriptor(number);
}

bool OutputFile::write(std::string_view piece) {
  State &s = *state_;
  // Also false when no output was chosen or the open failed.
  if (!s.failure.empty() || s.handle == file_system::kNoHandle)
    return false;
  // With 60 KiB buffered, a 3 KiB piece joins the buffer; a 10 KiB piece flushes the 60 KiB and
  // then starts the buffer anew; a 100 KiB piece flushes and then goes out whole. The flush always
  // comes first, keeping the bytes in order.
  if (s.buffer.size() + piece.size() < kBufferSize) {
    s.buffer.append(piece);
    return true;
  }
  if (!s.flushBuffer())
    return false;
  // A large piece goes to the system as it is, not through the buffer.
  if (piece.size() >= kBufferSize)
    return s.writeOut(piece);
  s.buffer.append(piece);
  return true;
}

std::string OutputFile::finish() {
  State &s = *state_;
  // A second finish, or one with no output chosen, only repeats the kept failure.
  if (s.finished || s.kind == State::Kind::none)
    return s.failure;
  s.finished = true;
  // Its result is not needed: any failure is kept in s.failure.
  s.flushBuffer();
  // Only a replacement is flushed to disk before it is closed, so the rename in commit puts in
  // place bytes already on the disk.
  if (s.kind == State::Kind::replacement && s.failure.empty()) {
    std::string reason;
    if (injected(ReplaceStep::flush)) {
      s.fail("cannot write", kInjectedReason);
    } else if (!file_system::flushToDisk(s.handle, reason)) {
      s.fail("cannot write", reason);
    }
  }
  s.closeHandle();
  // The temporary goes at once, so the target keeps its old content.
  if (!s.failure.empty())
    s.removeTemporary();
  return s.failure;
}

std::string OutputFile::commit() {
  State &s = *state_;
  if (std::string failure = finish(); !failure.empty())
    return failure;
  // Streams and descriptors have nothing to rename, and neither has a replacement already
  // committed.
  if (s.kind != State::Kind::replacement || s.temporary.empty())
    return {};
  std::string reason;
  if (injected(ReplaceStep::rename)) {
    reason = kInjectedReason;
  } else if (file_system::renameOver(s.temporary, s.file, reason)) {
    // The temporary is now the file itself: only its slot is handed back.
    s.temporary.clear();
    s.removeTemporary();
    return {};
  }
  s.fail("cannot replace", reason);
  // The rename failed, so the target keeps its old content and the temporary is removed.
  s.removeTemporary();
  return s.failure;
}

void OutputFile::discard() {
  State &s = *state_;
  // Buffered bytes are dropped unwritten; marking the output finished makes a later finish only
  // report a kept failure.
  s.buffer.clear();
  s.closeHandle();
  s.removeTemporary();
  s.finished = true;
}

bool OutputFile::replaces() const {
  return state_->kind == State::Kind::replacement;
}

const std::filesystem::path &OutputFile::target() const {
  return state_->target;
}

// Returns the first failure, or empty once target holds exactly what produce wrote; a failure at
// any step leaves target as it was.
std::string replaceFile(const std::filesystem::path &target, const ContentProducer &produce) {
  OutputFile file;
  if (std::string failure = file.replace(target); !failure.empty())
    return failure;
  // Any write failure during produce is kept and reported by commit.
  produce(file.writer());
  return file.commit();
}

std::string replaceFile(const std::filesystem::path &target, std::string_view content) {
  return replaceFile(target, [content](const ContentWriter &write) { write(content); });
}

// Fires the next time any replacement reaches step, and only then.
void failNextReplaceAt(ReplaceStep step) {
  g_injectedFault = step;
}

InterruptionsDeferred::InterruptionsDeferred() {
  file_system::deferInterruptions(true);
}

InterruptionsDeferred::~InterruptionsDeferred() {
  file_system::deferInterruptions(false);
}

// The lock is released at destruction only if it was taken; otherwise problem_ holds why.
FileLock::FileLock(const std::filesystem::path &file) {
  handle_ = file_system::lock(file, problem_);
}

FileLock::~FileLock() {
  if (handle_ != file_system::kNoHandle)
    file_system::unlock(handle_);
}

// A reading of 0 means the amount is unknown, and then any size may fit.
bool mayFitInMemory(uint64_t bytes) {
  const uint64_t memory = file_system::memoryAndSwap();
  return memory == 0 || bytes <= memory;
}

void ignoreBrokenPipes() {
  file_system::ignoreBrokenPipes();
}

}  // namespace hostemu
