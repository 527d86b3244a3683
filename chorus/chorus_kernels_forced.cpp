// One instruction set's kernels whatever the processor, OX_CHORUS_KERNELS
// naming it (sse2, avx2 or avx512): for the builds of the module that tests
// and the benchmark use to check and measure each width where the shipped
// library would choose another. Such a build runs only on a processor that
// has the instruction set.
#include "chorus/chorus_vector.h"

namespace chorus {

const ChorusKernels kFastestKernels = OX_CHORUS_KERNELS::Kernels();

}  // namespace chorus
