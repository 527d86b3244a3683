// The chorus kernels eight samples at a time with AVX2.
// No fused multiply-add: each product is rounded on its own, as in the
// per-sample loop.
#include <immintrin.h>

#include "chorus/chorus_kernels.h"
#include "chorus/target_region.h"

OX_BEGIN_TARGET("avx2")
#include "chorus/kernels_vector.h"
#include "chorus/lanes_avx2.h"
OX_END_TARGET

namespace chorus {
namespace avx2 {

ChorusKernels Kernels() {
  return {RunChorusStretch<Avx2Lanes, InternalLfos>, RunChorusStretch<Avx2Lanes, ExternalSources>};
}

}  // namespace avx2
}  // namespace chorus
