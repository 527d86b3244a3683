// The chorus kernels four samples at a time with NEON, which every 64-bit ARM
// processor has, so they need no target region. No fused multiply-add: each
// product is rounded on its own, as in the per-sample loop.
#include "chorus/chorus_kernels.h"
#include "chorus/kernels_vector.h"
#include "chorus/lanes_neon.h"

namespace chorus {
namespace neon {

ChorusKernels Kernels() {
  return {RunChorusStretch<NeonLanes, InternalLfos>, RunChorusStretch<NeonLanes, ExternalSources>};
}

}  // namespace neon
}  // namespace chorus
