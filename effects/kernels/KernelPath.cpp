// The choice of kernel form, made once from the CPU's features and changeable by tests.
#include "effects/kernels/KernelPath.h"

#include "effects/kernels/VectorIsa.h"

namespace {

bool DetectVectorKernels() {
#if defined(QUORVINT_VECTOR_KERNELS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

KernelPath& ActivePath() {
  static KernelPath path = VectorKernelsAvailable() ? KernelPath::kVector : KernelPath::kPortable;
  return path;
}

}  // namespace

bool VectorKernelsAvailable() {
  static const bool available = DetectVectorKernels();
  return available;
}

KernelPath CurrentKernelPath() { return ActivePath(); }

void SelectKernelPath(KernelPath path) {
  if (path == KernelPath::kVector && !VectorKernelsAvailable()) path = KernelPath::kPortable;
  ActivePath() = path;
}
