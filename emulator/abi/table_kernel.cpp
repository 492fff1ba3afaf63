// The kernel interface: C slots over the current host's Kernel.
#include "abi/filename_handle.h"
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "core/host.h"
#include "core/host_kernel.h"
#include "files/utf8.h"

#include <string_view>

namespace hostemu {
namespace {

// Every slot works on the kernel of whichever host is current at the moment of the call.
Kernel &kernel() {
  return Host::current().kernel();
}

void *allocClear(uint64_t bytes) {
  journalWhenOn("kernel.allocClear", [&] { return nlohmann::json::array({bytes}); });
  return kernel().allocClear(bytes);
}

void privateFreeWithDestructor(void *block, HostDestructor destructor) {
  // journalWhenOn is called before freeWithDestructor, so the block's name is read while the block
  // still exists; an unnamed block is journaled as null.
  journalWhenOn("kernel.privateFreeWithDestructor", [&] {
    std::string name = kernel().blockName(block);
    return nlohmann::json::array({name.empty() ? nlohmann::json() : nlohmann::json(name), destructor != nullptr});
  });
  kernel().freeWithDestructor(block, destructor);
}

HostString *setCString(const char *utf8, uint64_t length) {
  // Without text there is nothing to read, whatever length says.
  std::string_view text = utf8 ? std::string_view(utf8, length) : std::string_view();
  journalWhenOn("kernel.setCString", [&] { return nlohmann::json::array({validUtf8(text)}); });
  return kernel().newString(text);
}

const HostString *getAndCacheConstString(const char *utf8) {
  journalWhenOn("kernel.getAndCacheConstString", [&] { return nlohmann::json::array({jsonText(utf8)}); });
  // A null pointer becomes empty text instead of reaching string_view's const char* constructor,
  // which needs a valid C string.
  return kernel().cachedString(utf8 ? std::string_view(utf8) : std::string_view());
}

void addReference(const HostString *text) {
  // The handle is checked before the journal reads its text through jsonText.
  kernel().requireString(text, "kernel.addReference");
  journalWhenOn("kernel.addReference", [&] { return nlohmann::json::array({jsonText(text)}); });
  kernel().addReference(text);
}

void freeString(const HostString *text) {
  kernel().requireString(text, "kernel.free");
  journalWhenOn("kernel.free", [&] { return nlohmann::json::array({jsonText(text)}); });
  kernel().release(text);
}

HostString *concat(const HostString *left, const HostString *right) {
  // Both handles are checked first; the result is a new string with left's bytes followed by
  // right's.
  kernel().requireString(left, "kernel.concat");
  kernel().requireString(right, "kernel.concat");
  journalWhenOn("kernel.concat", [&] { return nlohmann::json::array({jsonText(left), jsonText(right)}); });
  std::string joined(textOf(left));
  joined += textOf(right);
  return kernel().newString(joined);
}

uint64_t getUtf8(const HostString *text, char *buffer, uint64_t capacity) {
  kernel().requireString(text, "kernel.getUtf8");
  journalWhenOn("kernel.getUtf8", [&] { return nlohmann::json::array({jsonText(text), capacity}); });
  std::string_view bytes = textOf(text);
  // The full byte length is returned whatever is copied, so a null buffer or a zero capacity only
  // asks for the size. Otherwise at most capacity - 1 bytes are copied and a terminator is added.
  // For "aé" (three bytes) and capacity 3, copied starts at 2; byte 2 is a continuation byte, so
  // it backs up to 1, the buffer gets "a", and 3 is returned.
  if (buffer == nullptr || capacity == 0)
    return bytes.size();
  uint64_t copied = bytes.size() < capacity - 1 ? bytes.size() : capacity - 1;
  // Never cut a character in half: back up to the start of the one cut.
  if (copied < bytes.size()) {
    // UTF-8 continuation bytes have the form 10xxxxxx, which is what (b & 0xC0) == 0x80 tests.
    while (copied > 0 && (static_cast<unsigned char>(bytes[copied]) & 0xC0) == 0x80)
      --copied;
  }
  bytes.copy(buffer, copied);
  buffer[copied] = '\0';
  return bytes.size();
}

HostLogger *findLogger(const char *id) {
  journalWhenOn("kernel.findLogger", [&] { return nlohmann::json::array({jsonText(id)}); });
  // A null id finds no logger and the kernel is not asked.
  return id ? kernel().findLogger(id) : nullptr;
}

void write(HostLogger *logger, int32_t audience, const HostString *text, const char *file, int32_t line, int32_t meta) {
  // Only the text handle is checked; the logger, file and meta go to the kernel as given.
  kernel().requireString(text, "kernel.write");
  journalWhenOn("kernel.write", [&] {
    return nlohmann::json::array({audience, jsonText(text), jsonText(file), line, meta});
  });
  kernel().write(logger, audience, textOf(text), file, line, meta);
}

void assertion(const char *text, const char *file, int32_t line) {
  journalWhenOn("kernel.assertion", [&] { return nlohmann::json::array({jsonText(text), jsonText(file), line}); });
  kernel().assertion(text, file, line);
}

// Only the core libraries directory is answered, and only when the options set one; the third
// argument is ignored.
bool privateGetUrl(int32_t urlType, const char *framework, const void *, HostFilename *out) {
  journalWhenOn("kernel.privateGetUrl", [&] { return nlohmann::json::array({urlType, jsonText(framework)}); });
  const std::filesystem::path &directory = Host::current().options().coreLibrariesDirectory;
  if (out == nullptr || urlType != APPLICATION_URLTYPE_CORELIBS_DIR || directory.empty())
    return false;
  out->path = directory;
  return true;
}

}  // namespace

// Built once on first use; the free slot is bound to freeString, and t{} leaves unassigned slots
// empty.
const KernelInterface *kernelInterface() {
  static const KernelInterface table = [] {
    KernelInterface t{};
    t.size = sizeof(KernelInterface);
    t.allocClear = guarded<"kernel.allocClear", allocClear>;
    t.privateFreeWithDestructor = guarded<"kernel.privateFreeWithDestructor", privateFreeWithDestructor>;
    t.setCString = guarded<"kernel.setCString", setCString>;
    t.getAndCacheConstString = guarded<"kernel.getAndCacheConstString", getAndCacheConstString>;
    t.addReference = guarded<"kernel.addReference", addReference>;
    t.free = guarded<"kernel.free", freeString>;
    t.concat = guarded<"kernel.concat", concat>;
    t.getUtf8 = guarded<"kernel.getUtf8", getUtf8>;
    t.findLogger = guarded<"kernel.findLogger", findLogger>;
    t.write = guarded<"kernel.write", write>;
    t.assertion = guarded<"kernel.assertion", assertion>;
    t.privateGetUrl = guarded<"kernel.privateGetUrl", privateGetUrl>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
