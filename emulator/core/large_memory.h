// Fresh memory for arrays of hundreds of megabytes (a file's bytes, a
// mesh's points, their undo copy).
#pragma once

#include <cstddef>

namespace hostemu {

// Asks the system for the pages of [start, start + bytes) at once, in large
// pages where it has them. Taken one small page at a time, fresh memory
// costs several times the copying that fills it. A hint: where the system
// refuses it, the pages come as they are first written. Small ranges are
// left alone.
void prepareLargeMemory(void *start, size_t bytes);

}  // namespace hostemu
