#include "core/large_memory.h"

#include "core/parallel.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hostemu {

namespace {
// Below this, fresh memory is cheap however it comes.
constexpr size_t kLargeBytes = size_t{16} << 20;
}  // namespace

void prepareLargeMemory(void *start, size_t bytes) {
#if defined(__linux__)
  if (bytes < kLargeBytes)
    return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(page - 1);
  if (end <= first)
    return;
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
  // The system clears each page it hands out; on all cores that goes faster.
  const size_t pages = (end - first) / page;
  forEachSlice(pages, kLargeBytes / page, [first, page](size_t, size_t from, size_t to) {
    madvise(reinterpret_cast<void *>(first + from * page), (to - from) * page, MADV_POPULATE_WRITE);
  });
#endif
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace hostemu
