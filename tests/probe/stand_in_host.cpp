#include "stand_in_host.h"

#include "framework/host_tables.h"

namespace stand_in {
namespace {

void GetRelPos(const HostObject *o, HostVector *out) {
  *out = o->position;
}
void SetRelPos(HostObject *o, const HostVector *v) {
  o->position = *v;
}
void GetRelRot(const HostObject *o, HostVector *out) {
  *out = o->rotation;
}
void SetRelRot(HostObject *o, const HostVector *v) {
  o->rotation = *v;
}
void GetRelScale(const HostObject *o, HostVector *out) {
  *out = o->scale;
}
void SetRelScale(HostObject *o, const HostVector *v) {
  o->scale = *v;
}
bool IsInstanceOf(const HostObject *o, int32_t type) {
  return type == POINT_OBJECT_TYPE && o->pointObject;
}
void *GetTagDataW(HostObject *o, int32_t type, int32_t index) {
  // Hands out the borrowed points array only for point objects and only at index 0; any other type
  // or index gets null.
  return type == POINT_TAG_TYPE && index == 0 && o->pointObject ? o->points : nullptr;
}
int32_t GetTagDataCount(const HostObject *o, int32_t type) {
  // An object without points reports zero, even when count holds a value.
  return type == POINT_TAG_TYPE && o->pointObject ? o->count : 0;
}
// A host-supplied centre wins; otherwise the box centre of the points, with a null array passed as
// count 0 so the result is the origin.
void GetMp(const HostObject *o, HostVector *out) {
  *out = o->centreGiven ? o->centre : BoxCentre(o->points, o->points != nullptr ? o->count : 0);
}
bool Message(HostObject *o, int32_t id, void *) {
  // The bool converts to 0 or 1, so only MSG_UPDATE_CODE is counted, yet every message reports
  // success.
  o->messages += id == MSG_UPDATE_CODE;
  return true;
}
bool AddUndo(HostDocument *document, int32_t, void *object, bool) {
  ++document->undoRecords;
  // The caller must pass a HostObject here, since the untyped pointer is cast without a check.
  ++static_cast<HostObject *>(object)->undoRecords;
  return true;
}
void PostEvent(int32_t) {}

HostObjectTable MakeObjectTable() {
  // Zero-initialised, so every service left unassigned stays null; size records the table's own
  // byte size.
  HostObjectTable t = {};
  t.size = sizeof t;
  t.getRelPos = GetRelPos;
  t.setRelPos = SetRelPos;
  t.getRelRot = GetRelRot;
  t.setRelRot = SetRelRot;
  t.getRelScale = GetRelScale;
  t.setRelScale = SetRelScale;
  t.isInstanceOf = IsInstanceOf;
  t.getTagDataW = GetTagDataW;
  t.getTagDataCount = GetTagDataCount;
  t.getMp = GetMp;
  t.message = Message;
  return t;
}

HostDocumentTable MakeDocumentTable() {
  HostDocumentTable t = {};
  t.size = sizeof t;
  t.addUndo = AddUndo;
  return t;
}

HostGeneralTable MakeGeneralTable() {
  HostGeneralTable t = {};
  t.size = sizeof t;
  t.postEvent = PostEvent;
  return t;
}

HostObjectTable g_objects = MakeObjectTable();
HostDocumentTable g_documents = MakeDocumentTable();
HostGeneralTable g_general = MakeGeneralTable();
// Only the size is set; the four services stay null.
HostObjectArrayTable g_arrays = {sizeof(HostObjectArrayTable), nullptr, nullptr, nullptr, nullptr};

}  // namespace

void Bind() {
  t_C4DOS_Bo = &g_objects;
  t_C4DOS_Bd = &g_documents;
  t_C4DOS_Ge = &g_general;
  t_C4DOS_At = &g_arrays;  // present, never called: one object at a time
}

HostVector BoxCentre(const HostVector *points, int32_t count) {
  // An empty or negative count gives the origin.
  if (count <= 0) {
    return HostVector{0.0, 0.0, 0.0};
  }
  const double infinity = __builtin_inf();
  HostVector low = {infinity, infinity, infinity};
  HostVector high = {-infinity, -infinity, -infinity};
  for (int32_t i = 0; i < count; ++i) {
    const HostVector &p = points[i];
    // A NaN comparison is false, so a NaN coordinate never replaces low or high; if every value on
    // an axis is NaN, that axis ends as +inf and -inf, and the centre there is NaN.
    low.x = p.x < low.x ? p.x : low.x;
    low.y = p.y < low.y ? p.y : low.y;
    low.z = p.z < low.z ? p.z : low.z;
    high.x = p.x > high.x ? p.x : high.x;
    high.y = p.y > high.y ? p.y : high.y;
    high.z = p.z > high.z ? p.z : high.z;
  }
  // Halving before adding keeps the sum finite: low 1e308 and high 1.5e308 give 1.25e308, whereas
  // adding first would overflow. Points (0,0,0) and (2,4,-6) give (1,2,-3).
  return HostVector{low.x * 0.5 + high.x * 0.5, low.y * 0.5 + high.y * 0.5, low.z * 0.5 + high.z * 0.5};
}

}  // namespace stand_in
