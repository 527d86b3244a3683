// The wavetable again, arranged for LFOs that run several samples at once.
// Between table entry k and the entry after it within the same wave (the
// wave's first after its last) the wave value at fraction f (0 to 16383) is
// entry + (step × f) ÷ 16384, the quotient truncated toward zero. With
//   scaled[k] = entry × 16384, plus 16383 where the step is negative,
// that is (scaled[k] + step × f) shifted right arithmetically by 14: the
// added 16383 turns the shift's rounding toward minus infinity into rounding
// toward zero for the negative products, and changes nothing where f is 0.
#pragma once

#include <cstdint>

#include "chorus/wavetable.h"

namespace chorus {

// The segments of both waves: scaled[k] at element k, the step at element
// kLfoSteps + k.
constexpr int32_t kLfoSteps = kWavetableEntries;

// Built once for the library from the wavetable, like the wavetable itself.
const int32_t* LfoSegments();

}  // namespace chorus
