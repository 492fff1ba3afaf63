#include "files/mapped_file.h"

#ifdef _WIN32

// Windows reads the file instead: a view of a file cut short raises an
// exception of its own there, and the read path is the tested one.
namespace hostemu {

std::unique_ptr<MappedFile> MappedFile::open(const std::filesystem::path &) {
  return nullptr;
}
MappedFile::~MappedFile() = default;
std::string_view MappedFile::text() const {
  return {};
}
bool MappedFile::changed() const {
  return false;
}

}  // namespace hostemu

#else

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace hostemu {
namespace {

// The live mappings, as the fault handler sees them: it may take no lock.
// A slot is free while begin is 0.
struct Slot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> cut{false};
};
constexpr size_t kSlots = 16;
Slot slots[kSlots];
std::mutex claiming;  // among threads mapping and unmapping, never in the handler
std::atomic<uintptr_t> pageSize{4096};
struct sigaction previousAction {};
bool handlerInstalled = false;

void onBusError(int signal, siginfo_t *info, void *context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot &slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_acquire))
      continue;
    // The file ends before this page now: zeros take its place, and the
    // faulting read, tried again, reads them.
    const uintptr_t page = address & ~(pageSize.load(std::memory_order_relaxed) - 1);
    void *zeros = ::mmap(reinterpret_cast<void *>(page), pageSize.load(std::memory_order_relaxed), PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      slot.cut.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  // Not a mapping of ours: as it would have been without this handler.
  if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
    previousAction.sa_sigaction(signal, info, context);
  } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
  } else {
    ::signal(SIGBUS, SIG_DFL);
    ::raise(signal);
  }
}

// Claims a slot for a mapping to come and makes sure the handler is there;
// kSlots when none is free or no handler could be installed.
size_t claimSlot() {
  const std::lock_guard<std::mutex> lock(claiming);
  if (!handlerInstalled) {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0)
      pageSize.store(static_cast<uintptr_t>(size));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previousAction) != 0)
      return kSlots;
    handlerInstalled = true;
  }
  for (size_t i = 0; i < kSlots; ++i) {
    if (slots[i].begin.load() == 0 && slots[i].end.load() == 0) {
      slots[i].end.store(1);  // taken, not yet live
      return i;
    }
  }
  return kSlots;
}

void releaseSlot(size_t i) {
  const std::lock_guard<std::mutex> lock(claiming);
  slots[i].begin.store(0, std::memory_order_release);
  slots[i].cut.store(false);
  slots[i].end.store(0);
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::open(const std::filesystem::path &file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<MappedFile> mapped(new MappedFile);
  mapped->fd_ = fd;
  mapped->size_ = static_cast<size_t>(status.st_size);
  mapped->modifiedSeconds_ = static_cast<long long>(status.st_mtim.tv_sec);
  mapped->modifiedNanoseconds_ = static_cast<long long>(status.st_mtim.tv_nsec);
  mapped->slot_ = claimSlot();
  if (mapped->slot_ == kSlots)
    return nullptr;
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;  // every page at once, not a fault each
#endif
  void *base = ::mmap(nullptr, mapped->size_, PROT_READ, flags, fd, 0);
  if (base == MAP_FAILED)
    return nullptr;
  mapped->base_ = base;
  Slot &slot = slots[mapped->slot_];
  slot.end.store(reinterpret_cast<uintptr_t>(base) + mapped->size_, std::memory_order_release);
  slot.begin.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
  return mapped;
}

MappedFile::~MappedFile() {
  if (slot_ < kSlots)
    releaseSlot(slot_);
  if (base_ != nullptr)
    ::munmap(base_, size_);
  if (fd_ >= 0)
    ::close(fd_);
}

std::string_view MappedFile::text() const {
  return {static_cast<const char *>(base_), size_};
}

bool MappedFile::changed() const {
  if (slots[slot_].cut.load(std::memory_order_acquire))
    return true;
  struct stat status {};
  return ::fstat(fd_, &status) != 0 || static_cast<size_t>(status.st_size) != size_ ||
         static_cast<long long>(status.st_mtim.tv_sec) != modifiedSeconds_ ||
         static_cast<long long>(status.st_mtim.tv_nsec) != modifiedNanoseconds_;
}

}  // namespace hostemu

#endif
