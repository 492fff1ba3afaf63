// Replacing a file so that a reader finds either the old content or the new,
// never a part of it, whatever stops the process: the new content is written
// to a file beside the target, flushed to the disk, then renamed over it.
// A symbolic link is followed: the file it leads to is replaced, and the
// link stays a link. A temporary file is removed again when the write fails,
// when it is dropped, and when SIGINT, SIGTERM or SIGHUP (Ctrl-C on Windows)
// stops the process during the write.
//
// With file_replace_posix.cpp and file_replace_windows.cpp, the only code
// that differs between POSIX and Windows file systems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace hostemu {

// Empty when the target holds content; otherwise one line saying what failed,
// naming the target. On failure the target is as it was and no file is left
// beside it.
std::string replaceFile(const std::filesystem::path &target, std::string_view content);

// Takes the next piece of the content; false when it could not be written,
// after which the producer hands over no more.
using ContentWriter = std::function<bool(std::string_view)>;
using ContentProducer = std::function<void(const ContentWriter &)>;
// The same with the content handed over by produce as it is made, so that
// it need never be held whole.
std::string replaceFile(const std::filesystem::path &target, const ContentProducer &produce);

enum class ReplaceStep { write, flush, rename };

// Makes the next write of a file fail at step as if the disk had failed
// there, so tests can interrupt a save at each point.
void failNextReplaceAt(ReplaceStep step);

// The file a path leads to: symbolic links followed, each relative to the
// folder of the link, up to the system's limit of hops. A path that is no
// link comes back as it is; so does a link to a file not made yet.
std::filesystem::path followLinks(const std::filesystem::path &path, std::error_code &error);

// What a file's content is written through: a file replaced as a whole
// (commit puts it in place), or a stream written in place as the content
// comes (standard output, a pipe, a terminal, a device such as /dev/null).
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // discards what was not committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // A temporary file beside file, which commit() renames over it. Links are
  // followed. New files get the permissions the user's umask allows, a
  // replaced file keeps its own. Empty when done, else one line.
  std::string replace(const std::filesystem::path &file);
  // The stream at path, opened for writing as it is. Empty when done, else
  // one line.
  std::string stream(const std::filesystem::path &path);
  // An open descriptor of the process (1 for standard output), written as it
  // is and never closed; name is what messages call it.
  void descriptor(int number, std::string name);

  // Buffered. False once a write has failed; finish() says why.
  bool write(std::string_view piece);
  ContentWriter writer() {
    return [this](std::string_view piece) { return write(piece); };
  }
  // Everything written out (a file flushed to the disk and closed). Empty
  // when done, else one line naming the target.
  std::string finish();
  // Puts a replaced file in place; nothing for a stream. Empty when done.
  std::string commit();
  // Removes the temporary file of a replacement; the target is as it was.
  void discard();

  bool replaces() const;
  const std::filesystem::path &target() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Defers SIGINT, SIGTERM and SIGHUP (Ctrl-C on Windows) while it lives, so
// that a set of files is put in place together; a signal that came meanwhile
// acts afterwards. Not nested.
class InterruptionsDeferred {
 public:
  InterruptionsDeferred();
  ~InterruptionsDeferred();
  InterruptionsDeferred(const InterruptionsDeferred &) = delete;
  InterruptionsDeferred &operator=(const InterruptionsDeferred &) = delete;
};

// Serialises the read, merge and replace of one file between processes: held
// from construction (waiting for another holder) until destruction. Leaves
// nothing on the disk.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path &file);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  // Empty when held; else why not (the file is then written unlocked).
  const std::string &problem() const { return problem_; }

 private:
  intptr_t handle_ = -1;
  std::string problem_;
};

// Whether a file of bytes can be held in memory at all (it is no larger than
// the machine's memory and swap); a larger one is refused before reading.
bool mayFitInMemory(uint64_t bytes);

// Ignores SIGPIPE, so that a reader that goes away (`| head`) makes a write
// fail instead of stopping the process. Nothing on Windows.
void ignoreBrokenPipes();

}  // namespace hostemu
