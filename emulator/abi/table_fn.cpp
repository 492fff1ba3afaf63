// t_C4DOS_Fn: file names.
#include "abi/filename_handle.h"
#include "abi/journal_values.h"
#include "abi/live_set.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "abi/string_handle.h"
#include "core/fault.h"

namespace hostemu {
namespace {

// Each HostFilename that Fn.create hands out stays owned by this set until Fn.destroy removes it;
// the function-local static is built on first use.
LiveSet<HostFilename> &created() {
  static LiveSet<HostFilename> set;
  return set;
}

const HostFilename &require(const HostFilename *name, const char *service) {
  if (name == nullptr)
    moduleFault(service, "null filename");
  return *name;
}

// Journal text for a filename: a null pointer gives an empty string, so a call with a null
// argument can still be journaled before require runs.
std::string pathText(const HostFilename *name) {
  return name ? name->path.string() : std::string();
}

// Lets two spellings of one path compare equal: lexically_normal turns "a/./b/" into "a/b/", whose
// empty filename is then dropped by parent_path to give "a/b". A root such as "/" has no relative
// path and stays as it is.
std::filesystem::path normalised(const std::filesystem::path &path) {
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path())
    normal = normal.parent_path();
  return normal;
}

HostFilename *create() {
  journalWhenOn("Fn.create", [] { return journalArgs(); });
  return created().add(std::make_unique<HostFilename>());
}

// Null is journaled and ignored. Any other pointer must still be in the set, and this is checked
// before the journal lambda reads name->path.
void destroy(HostFilename *name) {
  if (name == nullptr) {
    journalWhenOn("Fn.destroy", [&] { return journalArgs(nullptr); });
    return;
  }
  if (!created().contains(name))
    moduleFault("Fn.destroy", "the filename was not created by Fn.create or is gone");
  journalWhenOn("Fn.destroy", [&] { return journalArgs(name->path.string()); });
  created().remove(name);
}

// Both pointers must be non-null; the destination's path is replaced by the source's.
void copy(HostFilename *destination, const HostFilename *source) {
  journalWhenOn("Fn.copy", [&] { return journalArgs(pathText(source)); });
  require(destination, "Fn.copy");
  destination->path = require(source, "Fn.copy").path;
}

void getDirectory(const HostFilename *name, HostFilename *out) {
  journalWhenOn("Fn.getDirectory", [&] { return journalArgs(pathText(name)); });
  std::filesystem::path directory = require(name, "Fn.getDirectory").path.parent_path();
  require(out, "Fn.getDirectory");
  out->path = std::move(directory);
}

// The component is appended with std::filesystem's /= operator, so an absolute component replaces
// the directory instead of being added below it.
void join(const HostFilename *directory, const HostString *component, HostFilename *out) {
  journalWhenOn("Fn.join", [&] { return journalArgs(pathText(directory), std::string(textOf(component))); });
  std::filesystem::path joined = require(directory, "Fn.join").path;
  joined /= std::filesystem::path(std::string(textOf(component)));
  require(out, "Fn.join");
  out->path = std::move(joined);
}

// With stripExtension the stem is returned, so "dir/scene.txt" gives "scene"; without it the
// result is "scene.txt".
HostString *getFileName(const HostFilename *name, bool stripExtension) {
  journalWhenOn("Fn.getFileName", [&] { return journalArgs(pathText(name), stripExtension); });
  const std::filesystem::path &path = require(name, "Fn.getFileName").path;
  return makeString((stripExtension ? path.stem() : path.filename()).string());
}

bool equals(const HostFilename *left, const HostFilename *right) {
  journalWhenOn("Fn.equals", [&] { return journalArgs(pathText(left), pathText(right)); });
  return sameFilename(require(left, "Fn.equals").path, require(right, "Fn.equals").path);
}

bool isEmpty(const HostFilename *name) {
  journalWhenOn("Fn.isEmpty", [&] { return journalArgs(pathText(name)); });
  return require(name, "Fn.isEmpty").path.empty();
}

}  // namespace

// Counts the filenames created and not yet destroyed.
uint64_t liveFilenames() {
  return created().size();
}

bool sameFilename(const std::filesystem::path &left, const std::filesystem::path &right) {
  return normalised(left) == normalised(right);
}

// Built once on first use; slots not assigned here stay empty from t{}, and size records the
// table's byte count.
template <>
const HostFilenameTable *serviceTable<HostFilenameTable>() {
  static const HostFilenameTable table = [] {
    HostFilenameTable t{};
    t.size = sizeof(HostFilenameTable);
    t.create = guarded<"Fn.create", create>;
    t.destroy = guarded<"Fn.destroy", destroy>;
    t.copy = guarded<"Fn.copy", copy>;
    t.getDirectory = guarded<"Fn.getDirectory", getDirectory>;
    t.join = guarded<"Fn.join", join>;
    t.getFileName = guarded<"Fn.getFileName", getFileName>;
    t.equals = guarded<"Fn.equals", equals>;
    t.isEmpty = guarded<"Fn.isEmpty", isEmpty>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
