// A small host for the module's arithmetic alone: objects with position,
// rotation, scale and points, a document that counts undo records, and the
// four service tables a rounding pass calls. Built with nothing but the C
// headers, so that it compiles wherever the module does (also with the macOS
// module's flags, which leave out the C++ library).
#pragma once

#include "host_types.h"

struct HostObject {
  HostVector position;
  HostVector rotation;
  HostVector scale;
  bool pointObject;
  HostVector *points;  // borrowed; null: the points are not handed out
  int32_t count;
  bool centreGiven;
  HostVector centre;  // the host's bounding-box centre when given
  int32_t undoRecords;
  int32_t messages;
};

struct HostDocument {
  int32_t undoRecords;
};

namespace stand_in {

// Points the module's table globals at the stand-in's tables.
void Bind();

// The centre of the points' box as a host reports it: NaN coordinates are
// skipped, halves added so that large coordinates do not overflow.
HostVector BoxCentre(const HostVector *points, int32_t count);

}  // namespace stand_in
