// The least C run time the DOS program needs of its own: the heap over a chunk of extended
// memory, and the end of a run that cannot go on. The C library functions themselves (memory and
// strings, formatted printing, the few maths and file functions the tracker library calls) are
// declared by the C headers as usual and defined in Runtime.cpp and Heap.cpp.
#pragma once

#include <cstdint>

namespace dos {

struct SharedBlock;

// The heap takes [next, top) of linear memory.
void StartHeap(uint32_t next, uint32_t top);
// Builds the interrupt table, the lines' default handlers and StartupInfo (Api.cpp).
void StartMachine(SharedBlock& shared);
// Text mode, "quorvint: <why>" on the console, back to DOS with exit code 4.
[[noreturn]] void Fail(const char* why);

}  // namespace dos
