// Which kernels the chorus runs, chosen while the library loads: the fastest
// the processor and the operating system support; or, in a build that names
// a set in OX_CHORUS_KERNELS (scalar, sse2, avx2, avx512 or neon), that set
// whatever the processor. Tests and the benchmark use such builds to check
// and measure each set where the shipped library would choose another; one
// naming a wider set than SSE2 runs only on a processor that has it.
#include "chorus/chorus_kernels.h"

namespace chorus {

namespace {

#ifdef OX_CHORUS_KERNELS
ChorusKernels SelectKernels() { return OX_CHORUS_KERNELS::Kernels(); }
#elif defined(__aarch64__)
ChorusKernels SelectKernels() { return neon::Kernels(); }
#else
ChorusKernels SelectKernels() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return avx512::Kernels();
  if (__builtin_cpu_supports("avx2")) return avx2::Kernels();
  return sse2::Kernels();
}
#endif

}  // namespace

const ChorusKernels kChorusKernels = SelectKernels();

}  // namespace chorus
