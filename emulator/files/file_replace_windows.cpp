/*
 * Implements the same layer with Win32 calls. A temporary is made with CREATE_NEW and
 * FILE_SHARE_DELETE, written, flushed with FlushFileBuffers, and moved over the target with
 * write-through. A console control handler, installed once, deletes the armed slots. Deferring
 * interruptions holds a mutex that the handler also takes, so a Ctrl-C arriving while files are
 * put in place waits until the mutex is released. The lock is a side file ending in ".lock",
 * opened without sharing and deleted on close, tried every 10 ms up to 3000 times, about 30
 * seconds.
 */
#ifdef _WIN32

#include "files/file_replace_system.h"

#include <windows.h>

#include <io.h>

#include <atomic>
#include <chrono>
#include <cwctype>
#include <mutex>
#include <random>
#include <string>

namespace hostemu::file_system {
namespace {

// FormatMessageA allocates the buffer, which is freed with LocalFree. Trailing CR, LF and periods
// are cut so the reason fits inside one line; with no text, the reason is "system error" and the
// number.
std::string reasonOf(DWORD code) {
  char *text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char *>(&text), 0, nullptr);
  std::string reason = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr)
    LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  return reason.empty() ? "system error " + std::to_string(code) : reason;
}

// The temporary files the console's Ctrl-C handler removes. The handler runs
// on a thread of its own; the files are opened with FILE_SHARE_DELETE, so a
// file still open goes when its last handle does, at the latest at exit.
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  // MAX_PATH * 4 wide characters leaves room for long paths plus the terminating NUL.
  wchar_t path[MAX_PATH * 4];
};
Slot g_slots[32];
std::mutex g_deferred;  // held while files are put in place

// The handler waits on g_deferred, so it cannot delete files while a deferral holds it. Returning
// FALSE passes the event on to the default handling.
BOOL WINAPI removeTemporaries(DWORD) {
  std::lock_guard<std::mutex> hold(g_deferred);
  for (Slot &slot : g_slots) {
    if (slot.state.load() == kArmed)
      DeleteFileW(slot.path);
  }
  return FALSE;  // the default handling ends the process
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(removeTemporaries, TRUE); });
}

wchar_t randomLetter() {
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                      uint64_t(GetCurrentProcessId()));
  // The count leaves out the terminating wide NUL, giving 62 letters.
  return kLetters[random() % (sizeof kLetters / sizeof kLetters[0] - 1)];
}

}  // namespace

int registerTemporary(const std::filesystem::path &file) {
  installHandler();
  const std::wstring &text = file.native();
  // A path that leaves no room for the NUL is not covered and returns -1.
  if (text.size() >= std::size(Slot{}.path))
    return -1;
  for (int i = 0; i < int(std::size(g_slots)); ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling))
      continue;
    // copy writes no terminator, so the next line adds one.
    text.copy(g_slots[i].path, text.size());
    g_slots[i].path[text.size()] = L'\0';
    g_slots[i].state.store(kArmed);
    return i;
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < int(std::size(g_slots)))
    g_slots[slot].state.store(kFree);
}

Handle createBeside(const std::filesystem::path &target, std::filesystem::path &created, int &slot,
                    std::string &reason) {
  std::filesystem::path directory = target.parent_path();
  if (directory.empty())
    directory = L".";
  constexpr size_t kRandomLetters = 6;
  constexpr size_t kNameMax = 255;  // UTF-16 units, on every Windows file system
  std::wstring prefix = L".";
  prefix += target.filename().native();
  prefix += L".saving-";
  // native() is wide, so its size counts UTF-16 units just as the limit does.
  if (prefix.size() + kRandomLetters > kNameMax)
    prefix = L".saving-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = prefix;
    for (size_t i = 0; i < kRandomLetters; ++i)
      name += randomLetter();
    created = directory / name;
    // The file is registered before it is created. FILE_SHARE_DELETE lets the handler's
    // DeleteFileW succeed while the file is still open.
    slot = registerTemporary(created);
    // A new file takes the folder's permissions, as any file made there.
    HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
      return reinterpret_cast<Handle>(file);
    const DWORD error = GetLastError();
    forgetTemporary(slot);
    slot = -1;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      reason = reasonOf(error);
      return kNoHandle;
    }
  }
  reason = "no free temporary name";
  return kNoHandle;
}

bool writeAll(Handle handle, std::string_view content, std::string &reason) {
  HANDLE file = reinterpret_cast<HANDLE>(handle);
  while (!content.empty()) {
    // WriteFile takes a DWORD count, so content goes out 1 GiB at a time; 3 GiB takes three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size(), size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) {
      reason = reasonOf(GetLastError());
      return false;
    }
    content.remove_prefix(written);
  }
  return true;
}

bool flushToDisk(Handle handle, std::string &reason) {
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(handle)))
    return true;
  reason = reasonOf(GetLastError());
  return false;
}

void startWriteback(Handle, uint64_t, uint64_t) {
  // Windows has no call to start writing a range early; the flush does it all.
}

bool readAt(std::FILE *stream, uint64_t offset, char *dest, size_t size, size_t &got, std::string &reason) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  // The 64-bit offset is split into two 32-bit halves; 5 GiB gives OffsetHigh 1 and Offset
  // 0x40000000.
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  // The request is capped at 1 GiB, so got may be less than size before the end of the file.
  if (!ReadFile(file, dest, static_cast<DWORD>(std::min<size_t>(size, size_t{1} << 30)), &read, &at)) {
    const DWORD error = GetLastError();
    // ERROR_HANDLE_EOF counts as success with got 0, which matches the end-of-file case on POSIX.
    if (error != ERROR_HANDLE_EOF) {
      reason = reasonOf(error);
      return false;
    }
  }
  got = read;
  return true;
}

bool close(Handle handle, std::string &reason) {
  if (CloseHandle(reinterpret_cast<HANDLE>(handle)))
    return true;
  reason = reasonOf(GetLastError());
  return false;
}

bool renameOver(const std::filesystem::path &from, const std::filesystem::path &to, std::string &reason) {
  // MOVEFILE_WRITE_THROUGH returns only once the move is flushed, so no separate folder flush is
  // needed.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  reason = reasonOf(GetLastError());
  return false;
}

void remove(const std::filesystem::path &file) {
  DeleteFileW(file.c_str());
}

Handle openStream(const std::filesystem::path &path, std::string &reason) {
  // OPEN_EXISTING neither creates nor truncates. Sharing read and write keeps other openers of the
  // same console or pipe from being refused.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = reasonOf(GetLastError());
    return kNoHandle;
  }
  return reinterpret_cast<Handle>(file);
}

Handle processDescriptor(int number) {
  // 0 maps to standard input, 2 to standard error, and any other number to standard output.
  const DWORD which = number == 0 ? STD_INPUT_HANDLE : number == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  return reinterpret_cast<Handle>(GetStdHandle(which));
}

bool isReservedDeviceName(const std::filesystem::path &path) {
  const std::wstring &text = path.native();
  if (text.rfind(L"\\\\.\\", 0) == 0)
    return true;
  std::wstring stem = path.stem().native();
  for (wchar_t &c : stem)
    c = wchar_t(std::towupper(c));
  if (stem == L"NUL" || stem == L"CON" || stem == L"PRN" || stem == L"AUX")
    return true;
  // "nul.txt" has the stem NUL and counts as reserved; "com1.log" counts too, but "COM0" and
  // "COM10" do not.
  return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) && stem[3] >= L'1' &&
         stem[3] <= L'9';
}

void deferInterruptions(bool deferred) {
  // The handler is installed first so that a Ctrl-C during the deferral waits on the mutex.
  // Because this is a std::mutex, the same thread must lock and unlock it.
  installHandler();
  if (deferred) {
    g_deferred.lock();
  } else {
    g_deferred.unlock();
  }
}

Handle lock(const std::filesystem::path &file, std::string &reason) {
  // A lock file opened by one process at a time, gone when it is closed.
  std::filesystem::path lockFile = file;
  lockFile += L".lock";
  for (int attempt = 0; attempt < 3000; ++attempt) {
    // Share mode 0 makes a second opener fail while a holder keeps the handle open.
    HANDLE handle = CreateFileW(lockFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return reinterpret_cast<Handle>(handle);
    const DWORD error = GetLastError();
    // Both errors are treated as another holder, so they are retried; any other error gives up at
    // once.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
      reason = reasonOf(error);
      return kNoHandle;
    }
    Sleep(10);
  }
  reason = "another program holds " + lockFile.string();
  return kNoHandle;
}

void unlock(Handle handle) {
  // Closing the handle deletes the lock file, because it was opened with
  // FILE_FLAG_DELETE_ON_CLOSE.
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

uint64_t memoryAndSwap() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status))
    return 0;
  return status.ullTotalPageFile;  // physical memory and the paging file
}

// Windows has no SIGPIPE.
void ignoreBrokenPipes() {}

}  // namespace hostemu::file_system

#endif
