/*
 * Implements the POSIX side of the file-system layer. A temporary file is made beside the target
 * with O_EXCL and a random six-letter suffix, written out fully, flushed with fsync, then renamed
 * over the target, after which the folder is flushed too. Each temporary is put in a fixed table
 * of 32 slots before it is opened, so the signal handler, installed once on the first
 * registration, can unlink it. deferInterruptions blocks the three signals and later restores the
 * saved mask, so the two calls must come in pairs. The lock is an flock on the folder's
 * descriptor, and unlock releases and closes it.
 */
#ifndef _WIN32

#include "files/file_replace_system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace hostemu::file_system {
namespace {

// These signals are both handled and deferred, so changing the list changes both.
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files a signal handler removes. A slot is claimed, filled,
// then armed; the handler reads armed slots only, with nothing but atomics
// and unlink, which are safe in a handler.
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };
// The path is copied in full, NUL included, before the slot is armed, so the handler never reads a
// half-written path.
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
// Only 32 temporaries can be covered at once; the next registration gets -1.
Slot g_slots[32];

// Slots still in kFilling are skipped. The raised signal stays blocked while the handler runs, so
// it is delivered with the default action as the handler returns.
void removeTemporariesAndStop(int signal) {
  for (Slot &slot : g_slots) {
    if (slot.state.load() == kArmed)
      ::unlink(slot.path);
  }
  // Stopped by the same signal, so that the parent sees what stopped us.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void installHandlers() {
  static std::once_flag once;
  // call_once means threads that register at the same moment install the handlers only once.
  std::call_once(once, [] {
    for (int signal : kInterruptions) {
      struct sigaction previous {};
      ::sigaction(signal, nullptr, &previous);
      // A signal ignored when the program started (nohup) stays ignored.
      if (previous.sa_handler == SIG_IGN)
        continue;
      struct sigaction action {};
      action.sa_handler = removeTemporariesAndStop;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// The system's reason, and for the common ones what to do about it.
std::string reasonOf(int code) {
  // The hint is added to strerror's text, for example ENOSPC gives that text followed by " (make
  // room there, or write elsewhere)".
  std::string reason = std::strerror(code);
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      return reason + " (make room there, or write elsewhere)";
    case EACCES:
    case EPERM:
      return reason + " (check that the folder may be written to)";
    case EROFS:
      return reason + " (write elsewhere)";
    default:
      return reason;
  }
}

// The count leaves out the terminating NUL, giving 62 letters. The generator is per thread, and
// its seed mixes the device, the clock and the pid so that processes started together differ.
char randomLetter() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                      uint64_t(::getpid()));
  return kLetters[random() % (sizeof kLetters - 1)];
}

// A single saved mask for the whole process, which is why deferrals cannot be nested.
sigset_t g_savedMask;

}  // namespace

// The handlers are installed before any slot is armed. A path of PATH_MAX bytes or more leaves no
// room for the NUL and returns -1.
int registerTemporary(const std::filesystem::path &file) {
  installHandlers();
  const std::string &text = file.native();
  if (text.size() >= PATH_MAX)
    return -1;
  for (int i = 0; i < int(std::size(g_slots)); ++i) {
    int expected = kFree;
    // The exchange claims a free slot atomically, so two threads never fill the same one.
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling))
      continue;
    std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
    // This sequentially consistent store comes after the copy, so a handler that sees kArmed also
    // sees the whole path.
    g_slots[i].state.store(kArmed);
    return i;
  }
  return -1;
}

// Out-of-range values such as -1 are ignored, so a file that was never covered may be forgotten
// too.
void forgetTemporary(int slot) {
  if (slot >= 0 && slot < int(std::size(g_slots)))
    g_slots[slot].state.store(kFree);
}

Handle createBeside(const std::filesystem::path &target, std::filesystem::path &created, int &slot,
                    std::string &reason) {
  std::filesystem::path directory = target.parent_path();
  if (directory.empty())
    directory = ".";
  // The limit is asked for each folder. NAME_MAX is used when the system gives no answer.
  long nameMax = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0)
    nameMax = NAME_MAX;
  constexpr size_t kRandomLetters = 6;
  std::string prefix = "." + target.filename().native() + ".saving-";
  // With a 255-byte limit and a 250-byte name, 1 + 250 + 8 + 6 = 265 does not fit, so only
  // ".saving-" is used.
  if (prefix.size() + kRandomLetters > size_t(nameMax))
    prefix = ".saving-";

  struct stat old {};
  // stat follows links, and only a regular file counts as being replaced.
  const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (size_t i = 0; i < kRandomLetters; ++i)
      name += randomLetter();
    created = directory / name;
    // The file is registered before it exists, so a signal during the open still finds it.
    slot = registerTemporary(created);
    // A new file: 0666 less the umask, as any program that creates one.
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
    if (fd >= 0) {
      if (replacing) {
        // The replaced file's permissions and, where we may, its owner.
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
      }
      return fd;
    }
    const int error = errno;
    // The slot is freed on every failed open, so a name that already exists, possibly another
    // process's file, is never unlinked by our handler.
    forgetTemporary(slot);
    slot = -1;
    if (error != EEXIST) {
      reason = reasonOf(error);
      return kNoHandle;
    }
  }
  reason = "no free temporary name";
  return kNoHandle;
}

// Short writes are resumed and EINTR is retried. A write of 0 bytes is reported as EIO rather than
// looping forever.
bool writeAll(Handle handle, std::string_view content, std::string &reason) {
  const int fd = int(handle);
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      reason = reasonOf(written == 0 ? EIO : errno);
      return false;
    }
    content.remove_prefix(size_t(written));
  }
  return true;
}

bool flushToDisk(Handle handle, std::string &reason) {
  if (::fsync(int(handle)) == 0)
    return true;
  reason = reasonOf(errno);
  return false;
}

// SYNC_FILE_RANGE_WRITE starts the writing without waiting for it. On other systems this does
// nothing.
void startWriteback(Handle handle, uint64_t from, uint64_t size) {
#if defined(__linux__)
  ::sync_file_range(int(handle), off64_t(from), off64_t(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
  (void)from;
  (void)size;
#endif
}

// pread reads at the given offset through the stream's descriptor. EINTR is retried, and a read of
// 0 means the end of the file.
bool readAt(std::FILE *stream, uint64_t offset, char *dest, size_t size, size_t &got, std::string &reason) {
  for (;;) {
    const ssize_t read = ::pread(::fileno(stream), dest, size, off_t(offset));
    if (read >= 0) {
      got = size_t(read);
      return true;
    }
    if (errno != EINTR) {
      reason = reasonOf(errno);
      return false;
    }
  }
}

bool close(Handle handle, std::string &reason) {
  if (::close(int(handle)) == 0)
    return true;
  reason = reasonOf(errno);
  return false;
}

// rename replaces the target in one step. A failure to flush the folder is not reported, because
// the file is already in place.
bool renameOver(const std::filesystem::path &from, const std::filesystem::path &to, std::string &reason) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    reason = reasonOf(errno);
    return false;
  }
  // The rename is only durable once the folder's entry is on the disk too.
  std::filesystem::path directory = to.parent_path();
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

void remove(const std::filesystem::path &file) {
  ::unlink(file.c_str());
}

// No O_CREAT or O_TRUNC, so only something that already exists is opened, as it is. O_NOCTTY keeps
// a terminal from becoming the controlling one.
Handle openStream(const std::filesystem::path &path, std::string &reason) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    reason = reasonOf(errno);
  return fd;
}

// On POSIX the descriptor number is the handle itself.
Handle processDescriptor(int number) {
  return number;
}

bool isReservedDeviceName(const std::filesystem::path &) {
  return false;
}

// This affects only the calling thread's mask. Restoring it delivers any pending signal, which
// removes the armed temporaries and stops the process.
void deferInterruptions(bool deferred) {
  if (deferred) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kInterruptions)
      sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &g_savedMask);
  } else {
    ::pthread_sigmask(SIG_SETMASK, &g_savedMask, nullptr);
  }
}

// flock waits until another holder unlocks, and EINTR is retried.
Handle lock(const std::filesystem::path &file, std::string &reason) {
  // The folder is locked rather than the file, which each save replaces, or
  // a lock file, which would stay behind.
  std::filesystem::path directory = file.parent_path();
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = reasonOf(errno);
    return kNoHandle;
  }
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    reason = reasonOf(errno);
    ::close(fd);
    return kNoHandle;
  }
  return fd;
}

void unlock(Handle handle) {
  ::flock(int(handle), LOCK_UN);
  ::close(int(handle));
}

uint64_t memoryAndSwap() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0)
    return 0;
  // totalram and totalswap are counted in units of mem_unit bytes; for example 1,000,000 units of
  // 4096 bytes make 4,096,000,000.
  return (uint64_t(info.totalram) + uint64_t(info.totalswap)) * info.mem_unit;
}

// Once SIGPIPE is ignored, write to a closed pipe fails with EPIPE, which writeAll reports.
void ignoreBrokenPipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace hostemu::file_system

#endif
