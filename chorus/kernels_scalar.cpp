// The chorus kernels as the plain per-sample loop (chorus_loop.h), built for
// the target's baseline: every sample steps the LFOs (or reads the external
// sources) and runs the chorus formula.
#include "chorus/chorus_kernels.h"

namespace chorus {
namespace scalar {

ChorusKernels Kernels() { return {RunChorusLoop<InternalLfos>, RunChorusLoop<ExternalSources>}; }

}  // namespace scalar
}  // namespace chorus
