// Eight lanes of AVX2: the operations the chorus kernels are written in.
// Included only where the functions that follow are compiled for AVX2.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "chorus/delay_line.h"

namespace chorus {

struct Avx2Lanes {
  static constexpr int32_t kLanes = 8;
  using Floats = __m256;
  using Ints = __m256i;
  using Mask = __m256i;  // all bits set in the lanes where it holds

  // For each lane's read element j0: both lines at j0 and at j0 + 1.
  struct Taps {
    Floats left0;
    Floats right0;
    Floats left1;
    Floats right1;
  };

  // ---- Floats ---------------------------------------------------------------
  static Floats Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, Floats x) { _mm256_storeu_ps(p, x); }
  static Floats Set(float x) { return _mm256_set1_ps(x); }
  static Floats Abs(Floats x) { return _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))); }
  static Floats Min(Floats a, Floats b) { return _mm256_min_ps(a, b); }
  // a + b in the lanes of `m`, a + 0.0 elsewhere.
  static Floats AddWhere(Mask m, Floats a, Floats b) {
    return _mm256_add_ps(a, _mm256_and_ps(_mm256_castsi256_ps(m), b));
  }
  static Mask Less(Floats a, Floats b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
  // x where it is not NaN, +0.0 where it is, for x ≥ +0.0: the maximum gives
  // its second operand where either is NaN.
  static Floats ZeroIfNan(Floats x) { return _mm256_max_ps(x, _mm256_setzero_ps()); }
  // x rounded toward minus infinity, for |x| < 2^31, as an integer and as a
  // float.
  static void Floor(Floats x, Ints& whole, Floats& floor) {
    floor = _mm256_floor_ps(x);
    whole = _mm256_cvttps_epi32(floor);
  }
  static Floats ToFloats(Ints x) { return _mm256_cvtepi32_ps(x); }

  // ---- Ints -----------------------------------------------------------------
  static Ints LoadInts(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Ints SetInt(int32_t x) { return _mm256_set1_epi32(x); }
  static Ints Add(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
  static Ints Sub(Ints a, Ints b) { return _mm256_sub_epi32(a, b); }
  static Ints And(Ints a, Ints b) { return _mm256_and_si256(a, b); }
  template <int n>
  static Ints ShiftRight(Ints x) {
    return _mm256_srli_epi32(x, n);
  }
  template <int n>
  static Ints ShiftRightSigned(Ints x) {
    return _mm256_srai_epi32(x, n);
  }
  // Each lane's low 16-bit half times the other's low half plus high times
  // high, as 32-bit products.
  static Ints MultiplyAddHalves(Ints a, Ints b) { return _mm256_madd_epi16(a, b); }
  static Mask Equal(Ints a, Ints b) { return _mm256_cmpeq_epi32(a, b); }
  // Whether every lane lies within 0 to `span` − 1 (a power of two).
  static bool AllBelow(Ints x, int32_t span) { return _mm256_testz_si256(x, _mm256_set1_epi32(~(span - 1))); }
  static int32_t FirstLane(Ints x) { return _mm256_cvtsi256_si32(x); }
  static Ints Gather(const int32_t* base, Ints index) { return _mm256_i32gather_epi32(base, index, 4); }

  // The LFO segments of lanes whose entries lie within kNearSpan of each
  // other: loaded from the lowest entry on, and each lane's picked by its
  // offset from there.
  static constexpr int32_t kNearSpan = kLanes;
  static Ints LoadNear(const int32_t* p) { return LoadInts(p); }
  static Ints PermuteNear(Ints near, Ints offset) { return _mm256_permutevar8x32_epi32(near, offset); }

  // ---- Masks ----------------------------------------------------------------
  static Mask Not(Mask m) { return _mm256_xor_si256(m, _mm256_set1_epi32(-1)); }
  static Mask Or(Mask a, Mask b) { return _mm256_or_si256(a, b); }
  static bool Any(Mask m) { return !_mm256_testz_si256(m, m); }
  static bool All(Mask m) { return _mm256_testc_si256(m, _mm256_set1_epi32(-1)); }

  // ---- Delay lines ----------------------------------------------------------
  // Frames `frames`[0] on: left and right of each lane side by side,
  // interleaved within each half, then the halves put in order.
  static void StoreFrames(float* frames, Floats left, Floats right) {
    const __m256 low = _mm256_unpacklo_ps(left, right);
    const __m256 high = _mm256_unpackhi_ps(left, right);
    _mm256_storeu_ps(frames, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(frames + kLanes, _mm256_permute2f128_ps(low, high, 0x31));
  }

  // Where the lanes read elements b to b + 7 in order, as a run of samples
  // does while its delay holds still, four loads of two frames each hold
  // lanes 0, 1, 4, 5 (and the next frames) and lanes 2, 3, 6, 7, and an in-half
  // shuffle takes each channel's values out of them. Where each half of the
  // lanes reads within the five elements from its first lane's on, as it does
  // while the delay moves slowly, the values come out of two loads of four
  // frames per half through permutes.
  static bool WindowTaps(const float* frames, Ints j0, Taps& taps) {
    const int32_t b = FirstLane(j0);
    if (All(Equal(j0, _mm256_add_epi32(_mm256_set1_epi32(b), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))))) {
      taps = InOrder(frames + 2 * b);
      return true;
    }
    return Permuted(frames, j0, taps);
  }

  // Anywhere: each lane loads its four values (left, right, next left, next
  // right) at once, lane k's in the low half and lane k + 4's in the high
  // half, and a transpose within each half turns the loads into the taps.
  static Taps LaneTaps(const float* frames, Ints j0) {
    alignas(32) int32_t k[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), j0);
    const __m256 lanes04 = LanePair(frames, k, 0);
    const __m256 lanes15 = LanePair(frames, k, 1);
    const __m256 lanes26 = LanePair(frames, k, 2);
    const __m256 lanes37 = LanePair(frames, k, 3);
    const __m256 low01 = _mm256_unpacklo_ps(lanes04, lanes15);
    const __m256 low23 = _mm256_unpacklo_ps(lanes26, lanes37);
    const __m256 high01 = _mm256_unpackhi_ps(lanes04, lanes15);
    const __m256 high23 = _mm256_unpackhi_ps(lanes26, lanes37);
    return {_mm256_shuffle_ps(low01, low23, 0x44), _mm256_shuffle_ps(low01, low23, 0xEE),
            _mm256_shuffle_ps(high01, high23, 0x44), _mm256_shuffle_ps(high01, high23, 0xEE)};
  }

 private:
  // Both channels at elements b to b + 7 and b + 1 to b + 8, `at` pointing to
  // element b.
  static Taps InOrder(const float* at) {
    const __m256 first = Frames(at, at + 8);        // b, b + 1 | b + 4, b + 5
    const __m256 second = Frames(at + 4, at + 12);  // b + 2, b + 3 | b + 6, b + 7
    const __m256 first_next = Frames(at + 2, at + 10);
    const __m256 second_next = Frames(at + 6, at + 14);
    return {_mm256_shuffle_ps(first, second, 0x88), _mm256_shuffle_ps(first, second, 0xDD),
            _mm256_shuffle_ps(first_next, second_next, 0x88),
            _mm256_shuffle_ps(first_next, second_next, 0xDD)};
  }

  // Two frames from `low` in the low half, two from `high` in the high half.
  static Floats Frames(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
  }

  static bool Permuted(const float* frames, Ints j0, Taps& taps) {
    constexpr int32_t kHalf = kLanes / 2;
    const __m256i base = _mm256_shuffle_epi32(j0, 0);
    const __m256i offset = _mm256_sub_epi32(j0, base);
    if (!AllBelow(offset, kHalf)) return false;
    const int32_t low = FirstLane(j0);
    const int32_t high = _mm256_extract_epi32(j0, 4);
    constexpr int32_t kLastBase = kDelayLength - kHalf - 1;
    if (low > kLastBase || high > kLastBase) return false;
    const __m256i left = _mm256_add_epi32(offset, offset);
    const __m256i right = _mm256_add_epi32(left, _mm256_set1_epi32(1));
    const float* at_low = frames + 2 * low;
    const float* at_high = frames + 2 * high;
    taps = {Pick(at_low, at_high, left), Pick(at_low, at_high, right), Pick(at_low + 2, at_high + 2, left),
            Pick(at_low + 2, at_high + 2, right)};
    return true;
  }

  // The low half's lanes from the four frames at `low`, the high half's from
  // those at `high`, each lane the float `index` names.
  static Floats Pick(const float* low, const float* high, Ints index) {
    return _mm256_blend_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(low), index),
                           _mm256_permutevar8x32_ps(_mm256_loadu_ps(high), index), 0xF0);
  }

  static Floats LanePair(const float* frames, const int32_t* k, int lane) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames + 2 * k[lane])),
                                _mm_loadu_ps(frames + 2 * k[lane + 4]), 1);
  }
};

}  // namespace chorus
