// t_C4DOS_Bo: the values, links and points of a document's objects.
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "abi/string_handle.h"
#include "core/fault.h"
#include "services/document.h"

#include <limits>

namespace hostemu {
namespace {

// A point object without points still hands out an array, so the module can
// tell "no points" from "points not accessible".
HostVector g_noPoints{0.0, 0.0, 0.0};

// Calls moduleFault with the service name when the module passes a null object; the const and
// non-const overloads let readers and writers share one check without casts.
const HostObject &require(const HostObject *object, const char *service) {
  if (object == nullptr)
    moduleFault(service, "the object is null");
  return *object;
}

HostObject &require(HostObject *object, const char *service) {
  if (object == nullptr)
    moduleFault(service, "the object is null");
  return *object;
}

// Objects are journaled by their document path and a null object as JSON null, so a call with a
// null argument is still recorded, because every service journals before it calls require.
nlohmann::json reference(const HostObject *object) {
  return object ? nlohmann::json(Document::journalPathOf(object)) : nlohmann::json();
}

// One body serves position, rotation and scale: field points at the HostVector member to copy, so
// &HostObject::rotation makes this copy o.rotation into *out.
void getVector(const char *service, const HostObject *object, HostVector *out, HostVector HostObject::*field) {
  journalWhenOn(service, [&] { return nlohmann::json::array({reference(object)}); });
  const HostObject &o = require(object, service);
  if (out == nullptr)
    moduleFault(service, "the result vector is null");
  *out = o.*field;
}

// The setter counterpart of getVector: it journals the object and the incoming vector, checks both
// pointers, then overwrites the chosen member with *value.
void setVector(const char *service, HostObject *object, const HostVector *value, HostVector HostObject::*field) {
  journalWhenOn(service, [&] { return nlohmann::json::array({reference(object), jsonVector(value)}); });
  HostObject &o = require(object, service);
  if (value == nullptr)
    moduleFault(service, "the value is null");
  o.*field = *value;
}

void getRelPos(const HostObject *o, HostVector *out) {
  getVector("Bo.getRelPos", o, out, &HostObject::position);
}
void setRelPos(HostObject *o, const HostVector *v) {
  setVector("Bo.setRelPos", o, v, &HostObject::position);
}
void getRelRot(const HostObject *o, HostVector *out) {
  getVector("Bo.getRelRot", o, out, &HostObject::rotation);
}
void setRelRot(HostObject *o, const HostVector *v) {
  setVector("Bo.setRelRot", o, v, &HostObject::rotation);
}
void getRelScale(const HostObject *o, HostVector *out) {
  getVector("Bo.getRelScale", o, out, &HostObject::scale);
}
void setRelScale(HostObject *o, const HostVector *v) {
  setVector("Bo.setRelScale", o, v, &HostObject::scale);
}

// Takes one step through the hierarchy by calling the given member function on the object; the
// result is passed back unchanged, so a missing child, sibling or parent reaches the module as
// null.
HostObject *link(const char *service, const HostObject *object, HostObject *(HostObject::*get)() const) {
  journalWhenOn(service, [&] { return nlohmann::json::array({reference(object)}); });
  return (require(object, service).*get)();
}

HostObject *getDown(const HostObject *o) {
  return link("Bo.getDown", o, &HostObject::firstChild);
}
HostObject *getNext(const HostObject *o) {
  return link("Bo.getNext", o, &HostObject::next);
}
HostObject *getUp(const HostObject *o) {
  return link("Bo.getUp", o, &HostObject::parent);
}

bool isInstanceOf(const HostObject *object, int32_t type) {
  journalWhenOn("Bo.isInstanceOf", [&] { return nlohmann::json::array({reference(object), type}); });
  return require(object, "Bo.isInstanceOf").isInstanceOf(type);
}

// Points beyond what a 32-bit count can say are not handed out: the module
// would otherwise treat only some of them.
bool countFits(const HostObject &o) {
  // The limit is INT32_MAX because getTagDataCount reports the count as an int32_t.
  return o.points.size() <= std::numeric_limits<int32_t>::max();
}

// Writable access is given only for the point tag at index 0 of an unlocked point object whose
// count fits; every other request gets null. pointsOutWithoutUndo is set before the pointer
// leaves. An empty list yields g_noPoints, since data() of an empty vector may be null.
void *getTagDataW(HostObject *object, int32_t tagType, int32_t index) {
  journalWhenOn("Bo.getTagDataW", [&] { return nlohmann::json::array({reference(object), tagType, index}); });
  HostObject &o = require(object, "Bo.getTagDataW");
  if (tagType != POINT_TAG_TYPE || index != 0 || !o.isPointObject() || o.pointsLocked || !countFits(o)) {
    return nullptr;
  }
  o.pointsOutWithoutUndo = true;
  return o.points.empty() ? &g_noPoints : o.points.data();
}

// Non-point tags and non-point objects count as 0, and a list too long for 32 bits reports
// INT32_MAX, the same case in which getTagDataW returns null.
int32_t getTagDataCount(const HostObject *object, int32_t tagType) {
  journalWhenOn("Bo.getTagDataCount", [&] { return nlohmann::json::array({reference(object), tagType}); });
  const HostObject &o = require(object, "Bo.getTagDataCount");
  if (tagType != POINT_TAG_TYPE || !o.isPointObject())
    return 0;
  return countFits(o) ? static_cast<int32_t>(o.points.size()) : std::numeric_limits<int32_t>::max();
}

// The centre comes from boundingBoxCenter, and out is checked before it is written.
void getMp(const HostObject *object, HostVector *out) {
  journalWhenOn("Bo.getMp", [&] { return nlohmann::json::array({reference(object)}); });
  const HostObject &o = require(object, "Bo.getMp");
  if (out == nullptr)
    moduleFault("Bo.getMp", "the result vector is null");
  *out = o.boundingBoxCenter();
}

HostString *getName(const HostObject *object) {
  journalWhenOn("Bo.getName", [&] { return nlohmann::json::array({reference(object)}); });
  return makeString(require(object, "Bo.getName").name);
}

// Every message id is accepted and true is always returned; data is journaled only as present or
// absent, never by its contents.
bool message(HostObject *object, int32_t id, void *data) {
  journalWhenOn("Bo.message", [&] {
    return nlohmann::json::array({reference(object), id, data ? nlohmann::json("data") : nlohmann::json()});
  });
  HostObject &o = require(object, "Bo.message");
  // The bounding box needs no refresh: it is measured whenever it is asked.
  if (id == MSG_UPDATE_CODE)
    ++o.updateMessages;
  return true;
}

}  // namespace

// A function-local static, built once on first use; t{} leaves every slot not set here empty, size
// holds the struct's byte count, and each slot wraps the function above with guarded under its
// service name.
template <>
const HostObjectTable *serviceTable<HostObjectTable>() {
  static const HostObjectTable table = [] {
    HostObjectTable t{};
    t.size = sizeof(HostObjectTable);
    t.getRelPos = guarded<"Bo.getRelPos", getRelPos>;
    t.setRelPos = guarded<"Bo.setRelPos", setRelPos>;
    t.getRelRot = guarded<"Bo.getRelRot", getRelRot>;
    t.setRelRot = guarded<"Bo.setRelRot", setRelRot>;
    t.getRelScale = guarded<"Bo.getRelScale", getRelScale>;
    t.setRelScale = guarded<"Bo.setRelScale", setRelScale>;
    t.getDown = guarded<"Bo.getDown", getDown>;
    t.getNext = guarded<"Bo.getNext", getNext>;
    t.getUp = guarded<"Bo.getUp", getUp>;
    t.isInstanceOf = guarded<"Bo.isInstanceOf", isInstanceOf>;
    t.getTagDataW = guarded<"Bo.getTagDataW", getTagDataW>;
    t.getTagDataCount = guarded<"Bo.getTagDataCount", getTagDataCount>;
    t.getMp = guarded<"Bo.getMp", getMp>;
    t.getName = guarded<"Bo.getName", getName>;
    t.message = guarded<"Bo.message", message>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
