// Four lanes of SSE2, which every target has: the operations the chorus
// kernels are written in.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace chorus {

struct Sse2Lanes {
  static constexpr int32_t kLanes = 4;
  using Floats = __m128;
  using Ints = __m128i;
  using Mask = __m128i;  // all bits set in the lanes where it holds

  // For each lane's read element j0: both lines at j0 and at j0 + 1.
  struct Taps {
    Floats left0;
    Floats right0;
    Floats left1;
    Floats right1;
  };

  // ---- Floats ---------------------------------------------------------------
  static Floats Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, Floats x) { _mm_storeu_ps(p, x); }
  static Floats Set(float x) { return _mm_set1_ps(x); }
  static Floats Abs(Floats x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
  static Floats Min(Floats a, Floats b) { return _mm_min_ps(a, b); }
  // a + b in the lanes of `m`, a + 0.0 elsewhere.
  static Floats AddWhere(Mask m, Floats a, Floats b) {
    return _mm_add_ps(a, _mm_and_ps(_mm_castsi128_ps(m), b));
  }
  static Mask Less(Floats a, Floats b) { return _mm_castps_si128(_mm_cmplt_ps(a, b)); }
  // x where it is not NaN, +0.0 where it is, for x ≥ +0.0: the maximum gives
  // its second operand where either is NaN.
  static Floats ZeroIfNan(Floats x) { return _mm_max_ps(x, _mm_setzero_ps()); }
  // x rounded toward minus infinity, for |x| < 2^31, as an integer and as a
  // float: the truncation, one less where truncating went up (below zero).
  static void Floor(Floats x, Ints& whole, Floats& floor) {
    const Ints t = _mm_cvttps_epi32(x);
    whole = _mm_add_epi32(t, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(t))));
    floor = _mm_cvtepi32_ps(whole);
  }
  static Floats ToFloats(Ints x) { return _mm_cvtepi32_ps(x); }

  // ---- Ints -----------------------------------------------------------------
  static Ints LoadInts(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Ints SetInt(int32_t x) { return _mm_set1_epi32(x); }
  static Ints Add(Ints a, Ints b) { return _mm_add_epi32(a, b); }
  static Ints Sub(Ints a, Ints b) { return _mm_sub_epi32(a, b); }
  static Ints And(Ints a, Ints b) { return _mm_and_si128(a, b); }
  template <int n>
  static Ints ShiftRight(Ints x) {
    return _mm_srli_epi32(x, n);
  }
  template <int n>
  static Ints ShiftRightSigned(Ints x) {
    return _mm_srai_epi32(x, n);
  }
  // Each lane's low 16-bit half times the other's low half plus high times
  // high, as 32-bit products.
  static Ints MultiplyAddHalves(Ints a, Ints b) { return _mm_madd_epi16(a, b); }
  static Mask Equal(Ints a, Ints b) { return _mm_cmpeq_epi32(a, b); }
  static Ints Select(Mask m, Ints if_set, Ints otherwise) {
    return _mm_or_si128(_mm_and_si128(m, if_set), _mm_andnot_si128(m, otherwise));
  }
  static int32_t FirstLane(Ints x) { return _mm_cvtsi128_si32(x); }
  static Ints Gather(const int32_t* base, Ints index) {
    alignas(16) int32_t k[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
    return _mm_set_epi32(base[k[3]], base[k[2]], base[k[1]], base[k[0]]);
  }

  // The LFO segments of lanes whose entries lie within kNearSpan of each
  // other: loaded from the lowest entry on, and each lane's picked by its
  // offset from there.
  static constexpr int32_t kNearSpan = 2;
  static Ints LoadNear(const int32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static Ints PermuteNear(Ints near, Ints offset) {
    return Select(Equal(offset, _mm_setzero_si128()), _mm_shuffle_epi32(near, 0x00),
                  _mm_shuffle_epi32(near, 0x55));
  }

  // ---- Masks ----------------------------------------------------------------
  static Mask Not(Mask m) { return _mm_xor_si128(m, _mm_set1_epi32(-1)); }
  static Mask Or(Mask a, Mask b) { return _mm_or_si128(a, b); }
  static bool Any(Mask m) { return _mm_movemask_epi8(m) != 0; }
  static bool All(Mask m) { return _mm_movemask_epi8(m) == 0xFFFF; }

  // ---- Delay lines ----------------------------------------------------------
  // Frames `frames`[0] on: left and right of each lane side by side.
  static void StoreFrames(float* frames, Floats left, Floats right) {
    _mm_storeu_ps(frames, _mm_unpacklo_ps(left, right));
    _mm_storeu_ps(frames + kLanes, _mm_unpackhi_ps(left, right));
  }

  // Where the lanes read elements b to b + 3 in order, as a run of samples
  // does while its delay holds still, two loads of two frames each hold one
  // pair of neighbours, and a shuffle takes each channel's values out of them.
  static bool WindowTaps(const float* frames, Ints j0, Taps& taps) {
    const int32_t b = FirstLane(j0);
    if (!All(Equal(j0, _mm_add_epi32(_mm_set1_epi32(b), _mm_set_epi32(3, 2, 1, 0))))) return false;
    const float* at = frames + 2 * b;
    const Floats first = _mm_loadu_ps(at);
    const Floats second = _mm_loadu_ps(at + 4);
    const Floats first_next = _mm_loadu_ps(at + 2);
    const Floats second_next = _mm_loadu_ps(at + 6);
    taps = {_mm_shuffle_ps(first, second, 0x88), _mm_shuffle_ps(first, second, 0xDD),
            _mm_shuffle_ps(first_next, second_next, 0x88), _mm_shuffle_ps(first_next, second_next, 0xDD)};
    return true;
  }

  // Anywhere: each lane loads its four values (left, right, next left, next
  // right) at once, and a transpose turns the four loads into the taps.
  static Taps LaneTaps(const float* frames, Ints j0) {
    alignas(16) int32_t k[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), j0);
    __m128 lane0 = _mm_loadu_ps(frames + 2 * k[0]);
    __m128 lane1 = _mm_loadu_ps(frames + 2 * k[1]);
    __m128 lane2 = _mm_loadu_ps(frames + 2 * k[2]);
    __m128 lane3 = _mm_loadu_ps(frames + 2 * k[3]);
    _MM_TRANSPOSE4_PS(lane0, lane1, lane2, lane3);
    return {lane0, lane1, lane2, lane3};
  }
};

}  // namespace chorus
