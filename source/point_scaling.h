// The two walks of the size rounding over a point object's points: measuring
// the half extents about the centre, then moving the points about it. Both
// stream through arrays far larger than any cache, so both run at memory
// speed or not at all.
#pragma once

#include "host_types.h"

namespace kwantel {

// On each axis the least and the greatest p - c over the points, in array
// order; a difference that is NaN never counts. Without points the least is
// DBL_MAX and the greatest -DBL_MAX on every axis. The greatest is the half
// extent when c is the centre of the points.
struct Spread {
  HostVector least;
  HostVector greatest;
};
Spread SpreadAboutCentre(const HostVector *points, int32_t count, const HostVector &centre);

// True when ScalePointsAboutCentre with these arguments would leave every
// finite coordinate finite. `least` is the least p - c of the same points
// (SpreadAboutCentre). Decided from the spread alone where it proves the
// answer, else point by point with the same arithmetic as the move.
bool ScalingStaysFinite(const HostVector *points, int32_t count, const HostVector &centre, const HostVector &half,
                        const HostVector &growth, const HostVector &least);

// Rewrites `count` points in place: on each axis a coordinate p becomes
// c + (d + (d / h) * g), with d = p - c, c the centre, h the half extent and
// g the growth of that axis; on an axis whose h equals 0.0 it becomes c + 0.0.
void ScalePointsAboutCentre(HostVector *points, int32_t count, const HostVector &centre, const HostVector &half,
                            const HostVector &growth);

}  // namespace kwantel
