// t_C4DOS_Bd: a document's first object, its selection and its undo groups.
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "core/fault.h"
#include "core/host_kernel.h"
#include "files/utf8.h"
#include "services/document.h"

namespace hostemu {
namespace {

// Null goes to moduleFault; otherwise the host handle is turned back into the emulator's Document.
Document &require(HostDocument *document, const char *service) {
  if (document == nullptr)
    moduleFault(service, "the document is null");
  return *Document::fromHost(document);
}

// The same for read-only services.
const Document &require(const HostDocument *document, const char *service) {
  if (document == nullptr)
    moduleFault(service, "the document is null");
  return *Document::fromHost(document);
}

// A document appears in the journal by its name, made valid UTF-8; null appears as JSON null.
nlohmann::json reference(const HostDocument *document) {
  return document ? nlohmann::json(validUtf8(Document::fromHost(document)->name)) : nlohmann::json();
}

// The journal entry comes before the null check, so a call with a null document is still recorded.
HostObject *getFirstObject(const HostDocument *document) {
  journalWhenOn("Bd.getFirstObject", [&] { return nlohmann::json::array({reference(document)}); });
  return require(document, "Bd.getFirstObject").firstObject();
}

// The document is checked first, then the selection array through the kernel, before activeObjects
// writes into the array's entries with flags.
void getActiveObjects(const HostDocument *document, HostObjectArray *selection, int32_t flags) {
  journalWhenOn("Bd.getActiveObjects", [&] {
    return nlohmann::json::array({reference(document), jsonArray(selection), flags});
  });
  const Document &d = require(document, "Bd.getActiveObjects");
  Host::current().kernel().requireObjectArray(selection, "Bd.getActiveObjects");
  d.activeObjects(selection->entries, flags);
}

// The Document's answer is passed through; should it throw, the guard makes the slot answer false.
bool startUndo(HostDocument *document) {
  journalWhenOn("Bd.startUndo", [&] { return nlohmann::json::array({reference(document)}); });
  return require(document, "Bd.startUndo").startUndo();
}

bool endUndo(HostDocument *document) {
  journalWhenOn("Bd.endUndo", [&] { return nlohmann::json::array({reference(document)}); });
  return require(document, "Bd.endUndo").endUndo();
}

// The module passes the object untyped; it is read as a HostObject, and the journal names it by
// its path, or null.
bool addUndo(HostDocument *document, int32_t type, void *object, bool noDelta) {
  auto *o = static_cast<HostObject *>(object);
  journalWhenOn("Bd.addUndo", [&] {
    nlohmann::json target = o ? nlohmann::json(Document::journalPathOf(o)) : nlohmann::json();
    return nlohmann::json::array({reference(document), type, target, noDelta});
  });
  return require(document, "Bd.addUndo").addUndo(type, o);
}

}  // namespace

template <>
const HostDocumentTable *serviceTable<HostDocumentTable>() {
  // Built once on first use and kept for the process, like every service table.
  static const HostDocumentTable table = [] {
    HostDocumentTable t{};
    t.size = sizeof(HostDocumentTable);
    t.getFirstObject = guarded<"Bd.getFirstObject", getFirstObject>;
    t.getActiveObjects = guarded<"Bd.getActiveObjects", getActiveObjects>;
    t.startUndo = guarded<"Bd.startUndo", startUndo>;
    t.endUndo = guarded<"Bd.endUndo", endUndo>;
    t.addUndo = guarded<"Bd.addUndo", addUndo>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
