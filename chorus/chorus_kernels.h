// The kernel sets the chorus can run: each does the chorus over a stretch of
// samples, one with the internal LFOs and one with the external sources, and
// every set's output is the same to the bit. The plain per-sample loop
// (chorus_loop.h) is one set; the others run several samples at a time.
#pragma once

#include <cstdint>

#include "chorus/chorus_loop.h"

namespace chorus {

// The chorus over samples 0 to `count` − 1 of the stretch, the LFO values
// from `modulation`; `state` and `modulation` are left as the stretch's end
// leaves them (the internal LFOs moved on by `count` samples).
template <class Modulation>
using StretchKernel = void (*)(const ChorusPins& pins, int32_t count, ChorusLines& state,
                               Modulation& modulation);

// The kernels of one set.
struct ChorusKernels {
  StretchKernel<InternalLfos> internal;
  StretchKernel<ExternalSources> external;
};

// The sets. scalar: the plain per-sample loop, every sample stepping the
// LFOs and running the chorus formula, which any processor runs; the
// reference the others are checked against. The others are one source built
// for each instruction set (kernels_vector.h): four samples at a time with
// SSE2, which every x86 target has, eight with AVX2 and sixteen with AVX-512
// (F and BW), each only where the processor has its instruction set; on
// 64-bit ARM four at a time with NEON. The x86 sets are compiled only for
// x86, NEON only for ARM.
namespace scalar {
ChorusKernels Kernels();
}
namespace sse2 {
ChorusKernels Kernels();
}
namespace avx2 {
ChorusKernels Kernels();
}
namespace avx512 {
ChorusKernels Kernels();
}
namespace neon {
ChorusKernels Kernels();
}

// The set this build of the library runs, chosen while the library loads
// (chorus_kernels.cpp).
extern const ChorusKernels kChorusKernels;

}  // namespace chorus
