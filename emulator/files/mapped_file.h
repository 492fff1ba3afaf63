// A large file read where it lies in the page cache (POSIX): mapped
// read-only instead of copied into fresh memory, which on a scene of
// hundreds of megabytes cost more than reading it.
//
// A mapped file that another program cuts short while it is read would end
// this one with SIGBUS. Instead, while a mapping lives, a fault inside it
// maps a page of zeros in place of the missing one and marks the mapping
// changed; the reader goes on over zeros, and the caller, asking changed()
// once done, drops what it read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace hostemu {

class MappedFile {
 public:
  // Null where the file cannot be mapped (not a regular file, empty, a
  // system without mappings, too many mappings at once): read it instead.
  static std::unique_ptr<MappedFile> open(const std::filesystem::path &file);
  ~MappedFile();
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  std::string_view text() const;
  // Whether the file was cut short, or its size or time of change moved,
  // since it was mapped: then text() did not hold the file as it is.
  bool changed() const;

 private:
  MappedFile() = default;

  int fd_ = -1;
  void *base_ = nullptr;
  size_t size_ = 0;
  size_t slot_ = 0;  // in the table the fault handler looks through
  long long modifiedSeconds_ = 0;
  long long modifiedNanoseconds_ = 0;
};

}  // namespace hostemu
