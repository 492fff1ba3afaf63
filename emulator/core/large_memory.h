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
//
// On a virtual machine that gives freed memory back to its host, large pages
// cost more the first time after a pause (a glTF file of ten million points:
// 1.1 s against 0.6 s in small pages) and less from then on (0.3 s against
// 0.5 s); a batch of many files runs in the second case.
void prepareLargeMemory(void *start, size_t bytes);

}  // namespace hostemu
