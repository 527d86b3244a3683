// The chorus kernels four samples at a time with SSE2, which every target has.
// No fused multiply-add: each product is rounded on its own, as in the
// per-sample loop.
#include <immintrin.h>

#include "chorus/chorus_kernels.h"
#include "chorus/target_region.h"

OX_BEGIN_TARGET("sse2")
#include "chorus/kernels_vector.h"
#include "chorus/lanes_sse2.h"
OX_END_TARGET

namespace chorus {
namespace sse2 {

ChorusKernels Kernels() {
  return {RunChorusStretch<Sse2Lanes, InternalLfos>, RunChorusStretch<Sse2Lanes, ExternalSources>};
}

}  // namespace sse2
}  // namespace chorus
