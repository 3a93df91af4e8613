// Which form of the drawing kernels the public drawing procedures run: the literal per-pixel loops
// or the fast loops for x86 CPUs with SSSE3 and SSE4.1. Both draw the same bytes; the choice only
// changes the speed. The fast forms are chosen at start when the CPU has them; on WebAssembly they
// run their portable parts (the warp's split terms, the prepared tables' lookups); on other CPUs
// the literal loops are the only path. Tests and benchmarks select a form to compare them.
#pragma once

#include <cstdint>

enum class KernelPath : uint8_t { kLiteral, kFast };

// True when this CPU runs the fast forms.
bool FastKernelsAvailable();
// The form the drawing procedures run now; at start the fast form where available.
KernelPath CurrentKernelPath();
// Selects a form; asking for the fast form on a CPU without it selects the literal one.
void SelectKernelPath(KernelPath path);
