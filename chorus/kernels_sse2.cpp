// The chorus kernels four samples at a time with SSE2, which every target has.
// No fused multiply-add: each product is rounded on its own, as in the
// per-sample loop.
#include <immintrin.h>

#include "chorus/chorus_vector.h"
#include "chorus/target_region.h"

OX_BEGIN_TARGET("sse2")
#include "chorus/chorus_kernel.h"
#include "chorus/lanes_sse2.h"
OX_END_TARGET

namespace chorus {
namespace sse2 {

ChorusKernels Kernels() {
  return {InternalLfoBlock<Sse2Lanes>, ExternalLfoBlock<Sse2Lanes>, RunChorusBlock<Sse2Lanes>};
}

}  // namespace sse2
}  // namespace chorus
