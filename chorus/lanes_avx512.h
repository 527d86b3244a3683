// Sixteen lanes of AVX-512 (F and BW): the operations the chorus kernels are
// written in. Included only where the functions that follow are compiled for
// AVX-512.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "chorus/delay_line.h"

namespace chorus {

struct Avx512Lanes {
  static constexpr int32_t kLanes = 16;
  using Floats = __m512;
  using Ints = __m512i;
  using Mask = __mmask16;  // one bit per lane, set where it holds

  // For each lane's read element j0: both lines at j0 and at j0 + 1.
  struct Taps {
    Floats left0;
    Floats right0;
    Floats left1;
    Floats right1;
  };

  // ---- Floats ---------------------------------------------------------------
  static Floats Load(const float* p) { return _mm512_loadu_ps(p); }
  static void Store(float* p, Floats x) { _mm512_storeu_ps(p, x); }
  static Floats Set(float x) { return _mm512_set1_ps(x); }
  static Floats Abs(Floats x) { return _mm512_abs_ps(x); }
  static Floats Min(Floats a, Floats b) { return _mm512_min_ps(a, b); }
  // a + b in the lanes of `m`, a elsewhere.
  static Floats AddWhere(Mask m, Floats a, Floats b) { return _mm512_mask_add_ps(a, m, a, b); }
  static Mask Less(Floats a, Floats b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
  // x where it is not NaN, +0.0 where it is, for x ≥ +0.0: the maximum gives
  // its second operand where either is NaN.
  static Floats ZeroIfNan(Floats x) { return _mm512_max_ps(x, _mm512_setzero_ps()); }
  // x rounded toward minus infinity, for |x| < 2^31, as an integer and as a
  // float.
  static void Floor(Floats x, Ints& whole, Floats& floor) {
    floor = _mm512_roundscale_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    whole = _mm512_cvttps_epi32(floor);
  }
  static Floats ToFloats(Ints x) { return _mm512_cvtepi32_ps(x); }

  // ---- Ints -----------------------------------------------------------------
  static Ints LoadInts(const int32_t* p) { return _mm512_loadu_si512(p); }
  static Ints SetInt(int32_t x) { return _mm512_set1_epi32(x); }
  static Ints Add(Ints a, Ints b) { return _mm512_add_epi32(a, b); }
  static Ints Sub(Ints a, Ints b) { return _mm512_sub_epi32(a, b); }
  static Ints And(Ints a, Ints b) { return _mm512_and_si512(a, b); }
  template <int n>
  static Ints ShiftRight(Ints x) {
    return _mm512_srli_epi32(x, n);
  }
  template <int n>
  static Ints ShiftRightSigned(Ints x) {
    return _mm512_srai_epi32(x, n);
  }
  // Each lane's low 16-bit half times the other's low half plus high times
  // high, as 32-bit products.
  static Ints MultiplyAddHalves(Ints a, Ints b) { return _mm512_madd_epi16(a, b); }
  // Whether every lane lies within 0 to `span` − 1 (a power of two).
  static bool AllBelow(Ints x, int32_t span) {
    return _mm512_test_epi32_mask(x, _mm512_set1_epi32(~(span - 1))) == 0;
  }
  static int32_t FirstLane(Ints x) { return _mm_cvtsi128_si32(_mm512_castsi512_si128(x)); }
  static Ints Gather(const int32_t* base, Ints index) { return _mm512_i32gather_epi32(index, base, 4); }

  // The LFO segments of lanes whose entries lie within kNearSpan of each
  // other: loaded from the lowest entry on, and each lane's picked by its
  // offset from there.
  static constexpr int32_t kNearSpan = kLanes;
  static Ints LoadNear(const int32_t* p) { return LoadInts(p); }
  static Ints PermuteNear(Ints near, Ints offset) { return _mm512_permutexvar_epi32(offset, near); }

  // ---- Masks ----------------------------------------------------------------
  static Mask Not(Mask m) { return static_cast<Mask>(~m); }
  static Mask Or(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  static bool Any(Mask m) { return m != 0; }

  // ---- Delay lines ----------------------------------------------------------
  // Frames `frames`[0] on: left and right of each lane side by side.
  static void StoreFrames(float* frames, Floats left, Floats right) {
    const __m512i first = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i second = _mm512_add_epi32(first, _mm512_set1_epi32(8));
    _mm512_storeu_ps(frames, _mm512_permutex2var_ps(left, first, right));
    _mm512_storeu_ps(frames + kLanes, _mm512_permutex2var_ps(left, second, right));
  }

  // Where the lanes read within the sixteen elements from the first lane's
  // on, as a run of samples does while its delay moves slowly, each channel's
  // values come out of the frames from that element on (and from the next)
  // through one two-source permute.
  static bool WindowTaps(const float* frames, Ints j0, Taps& taps) {
    const int32_t b = FirstLane(j0);
    const __m512i offset = _mm512_sub_epi32(j0, _mm512_set1_epi32(b));
    if (!AllBelow(offset, kLanes)) return false;
    if (b > kDelayLength - kLanes - 1) return false;
    const __m512i left = _mm512_add_epi32(offset, offset);
    const __m512i right = _mm512_add_epi32(left, _mm512_set1_epi32(1));
    const float* at = frames + 2 * b;
    const __m512 first = _mm512_loadu_ps(at);
    const __m512 second = _mm512_loadu_ps(at + kLanes);
    const __m512 first_next = _mm512_loadu_ps(at + 2);
    const __m512 second_next = _mm512_loadu_ps(at + kLanes + 2);
    taps = {_mm512_permutex2var_ps(first, left, second), _mm512_permutex2var_ps(first, right, second),
            _mm512_permutex2var_ps(first_next, left, second_next),
            _mm512_permutex2var_ps(first_next, right, second_next)};
    return true;
  }

  // Anywhere: each value gathered lane by lane.
  static Taps LaneTaps(const float* frames, Ints j0) {
    const __m512i left = _mm512_add_epi32(j0, j0);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i right = _mm512_add_epi32(left, one);
    const __m512i left_next = _mm512_add_epi32(right, one);
    const __m512i right_next = _mm512_add_epi32(left_next, one);
    return {_mm512_i32gather_ps(left, frames, 4), _mm512_i32gather_ps(right, frames, 4),
            _mm512_i32gather_ps(left_next, frames, 4), _mm512_i32gather_ps(right_next, frames, 4)};
  }
};

}  // namespace chorus
