// The choice of kernel form, made once from the CPU's features and changeable by tests.
#include "effects/kernels/KernelPath.h"

namespace {

bool DetectFastKernels() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
#elif defined(__wasm__)
  return true;  // the fast forms' portable parts: the split terms and the prepared tables
#else
  return false;
#endif
}

KernelPath& ActivePath() {
  static KernelPath path = FastKernelsAvailable() ? KernelPath::kFast : KernelPath::kLiteral;
  return path;
}

}  // namespace

bool FastKernelsAvailable() {
  static const bool available = DetectFastKernels();
  return available;
}

KernelPath CurrentKernelPath() { return ActivePath(); }

void SelectKernelPath(KernelPath path) {
  if (path == KernelPath::kFast && !FastKernelsAvailable()) path = KernelPath::kLiteral;
  ActivePath() = path;
}
