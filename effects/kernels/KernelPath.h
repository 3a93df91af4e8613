// Which form of the drawing kernels the public drawing procedures run: the literal per-pixel loops,
// the portable fast loops in plain C++, or the vector loops for the CPU's SSSE3/SSE4.1. All three
// draw the same bytes; the choice only changes the speed. The vector forms are chosen at start
// when the CPU has them; tests and benchmarks select a form to compare them.
#pragma once

#include <cstdint>

enum class KernelPath : uint8_t { kLiteral, kPortable, kVector };

// True when this CPU runs the vector forms (SSSE3 and SSE4.1 on x86).
bool VectorKernelsAvailable();
// The form the drawing procedures run now; at start the vector form where available, else the
// portable one.
KernelPath CurrentKernelPath();
// Selects a form; asking for the vector form on a CPU without it selects the portable form.
void SelectKernelPath(KernelPath path);
