// The system calls behind file_replace.h, one implementation for POSIX
// (file_replace_posix.cpp) and one for Windows (file_replace_windows.cpp).
// Every failure is told as the system's reason, without the file's name:
// the caller names the file the user knows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace hostemu::file_system {

using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// A new file beside target, named so that a name within the file system's
// limit stays within it: ".NAME.saving-XXXXXX" when that fits, else
// ".saving-XXXXXX". It gets the permissions of the file it will replace, or
// those the user's umask allows. Registered for removal on interruption
// before it exists, in slot (see registerTemporary).
Handle createBeside(const std::filesystem::path &target, std::filesystem::path &created, int &slot,
                    std::string &reason);
bool writeAll(Handle handle, std::string_view content, std::string &reason);
bool flushToDisk(Handle handle, std::string &reason);
// Asks the system to start writing bytes [from, from + size) of a file that
// will be flushed to the disk; a hint, so that the flush waits for less.
void startWriteback(Handle handle, uint64_t from, uint64_t size);
bool close(Handle handle, std::string &reason);
// Renames from over to; the rename itself is flushed to the disk as well.
bool renameOver(const std::filesystem::path &from, const std::filesystem::path &to, std::string &reason);
void remove(const std::filesystem::path &file);

// Reads up to size bytes at offset of a stream open for reading into dest,
// leaving the stream's own position alone, so that several threads may read
// one file at once. got is 0 at the end of the file.
bool readAt(std::FILE *stream, uint64_t offset, char *dest, size_t size, size_t &got, std::string &reason);

// A stream opened for writing as it stands (nothing truncated or renamed).
Handle openStream(const std::filesystem::path &path, std::string &reason);
// A descriptor the process has open (0, 1, 2, or any it inherited).
Handle processDescriptor(int number);
// Whether path names a device by a reserved name (NUL, CON on Windows).
bool isReservedDeviceName(const std::filesystem::path &path);

// Temporary files to remove should the process be stopped by a signal.
// A slot number, or -1 when no slot is free (the file is then not covered).
int registerTemporary(const std::filesystem::path &file);
void forgetTemporary(int slot);
void deferInterruptions(bool deferred);

// An exclusive lock for file, held until unlock. kNoHandle with a reason
// when it cannot be had.
Handle lock(const std::filesystem::path &file, std::string &reason);
void unlock(Handle handle);

// Physical memory and swap together, in bytes; 0 when the system does not say.
uint64_t memoryAndSwap();
void ignoreBrokenPipes();

}  // namespace hostemu::file_system
