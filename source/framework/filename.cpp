/*
 * Owns one host file name object, which is created through the Fn table on construction and
 * destroyed with the wrapper. A copy creates a fresh host name and copies the other's name into
 * it. Directory and Join return new wrappers, which stay blank when either side lacks a host
 * object.
 */
#include "filename.h"

#include "host_tables.h"

namespace framework {

Filename::Filename() {
  if (t_C4DOS_Fn != nullptr) {
    name_ = t_C4DOS_Fn->create();
  }
}

Filename::~Filename() {
  if (name_ != nullptr && t_C4DOS_Fn != nullptr) {
    t_C4DOS_Fn->destroy(name_);
  }
}

// Delegates to the default constructor first, so the copy owns its own host name before the copy
// is made.
Filename::Filename(const Filename &other) : Filename() {
  CopyFrom(other.name_);
}

Filename &Filename::operator=(const Filename &other) {
  // Skipping self-assignment keeps the host from being asked to copy a name onto itself.
  if (this != &other) {
    CopyFrom(other.name_);
  }
  return *this;
}

void Filename::CopyFrom(const HostFilename *source) {
  if (name_ != nullptr && source != nullptr) {
    t_C4DOS_Fn->copy(name_, source);
  }
}

Filename Filename::Directory() const {
  Filename result;
  if (name_ != nullptr && result.name_ != nullptr) {
    t_C4DOS_Fn->getDirectory(name_, result.name_);
  }
  return result;
}

Filename Filename::Join(const String &component) const {
  Filename result;
  if (name_ != nullptr && result.name_ != nullptr && component.Get() != nullptr) {
    t_C4DOS_Fn->join(name_, component.Get(), result.name_);
  }
  return result;
}

String Filename::FileName(bool stripExtension) const {
  if (name_ == nullptr) {
    return String();
  }
  // Adopt takes ownership of the string the host returns, so it is freed along with the String.
  return String::Adopt(t_C4DOS_Fn->getFileName(name_, stripExtension));
}

bool Filename::Equals(const Filename &other) const {
  // A blank name never compares equal, not even to another blank one.
  if (name_ == nullptr || other.name_ == nullptr) {
    return false;
  }
  return t_C4DOS_Fn->equals(name_, other.name_);
}

// Runs the destructor only and never frees memory. End in entry.cpp passes this hook to the host's
// free, which releases the block.
void Filename::DestroyInBlock(void *block) {
  static_cast<Filename *>(block)->~Filename();
}

}  // namespace framework
