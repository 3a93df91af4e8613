// Whether this build carries the x86 vector forms of the kernels (chosen at run time from the
// CPU's features). Other CPUs, and builds with QUORVINT_PORTABLE_ONLY defined (to check that the
// portable forms build and pass on their own), carry only the portable forms.
#pragma once

#if defined(__x86_64__) && !defined(QUORVINT_PORTABLE_ONLY)
#define QUORVINT_VECTOR_KERNELS 1
#endif
