// Which kernels the chorus runs: the widest the processor and the operating
// system support, chosen while the library loads.
#include "chorus/chorus_vector.h"

namespace chorus {

namespace {

ChorusKernels SelectKernels() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return avx512::Kernels();
  if (__builtin_cpu_supports("avx2")) return avx2::Kernels();
  return sse2::Kernels();
}

}  // namespace

const ChorusKernels kFastestKernels = SelectKernels();

}  // namespace chorus
