// The chorus kernels sixteen samples at a time with AVX-512.
// No fused multiply-add: each product is rounded on its own, as in the
// per-sample loop.
// GCC's AVX-512 header starts vectors whose contents do not matter from
// themselves, which its own check of uninitialised reads then reports where
// they are inlined; the check is off for that header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "chorus/chorus_kernels.h"
#include "chorus/target_region.h"

OX_BEGIN_TARGET("avx512f,avx512bw")
#include "chorus/kernels_vector.h"
#include "chorus/lanes_avx512.h"
OX_END_TARGET

namespace chorus {
namespace avx512 {

ChorusKernels Kernels() {
  return {RunChorusStretch<Avx512Lanes, InternalLfos>, RunChorusStretch<Avx512Lanes, ExternalSources>};
}

}  // namespace avx512
}  // namespace chorus
