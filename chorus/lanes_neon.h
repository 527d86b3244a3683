// Four lanes of NEON (Advanced SIMD), which every 64-bit ARM processor has:
// the operations the chorus kernels are written in, each giving what the
// SSE2 lanes give to the bit (lanes_sse2.h).
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace chorus {

struct NeonLanes {
  static constexpr int32_t kLanes = 4;
  using Floats = float32x4_t;
  using Ints = int32x4_t;
  using Mask = uint32x4_t;  // all bits set in the lanes where it holds

  // For each lane's read element j0: both lines at j0 and at j0 + 1.
  struct Taps {
    Floats left0;
    Floats right0;
    Floats left1;
    Floats right1;
  };

  // ---- Floats ---------------------------------------------------------------
  static Floats Load(const float* p) { return vld1q_f32(p); }
  static void Store(float* p, Floats x) { vst1q_f32(p, x); }
  static Floats Set(float x) { return vdupq_n_f32(x); }
  // The sign bit cleared, NaNs included.
  static Floats Abs(Floats x) { return vabsq_f32(x); }
  // a where a < b, b otherwise (the per-sample loop's comparison): NEON's
  // own minimum would give a NaN where either is one, and −0.0 for ±0.0.
  static Floats Min(Floats a, Floats b) { return vbslq_f32(vcltq_f32(a, b), a, b); }
  // a + b in the lanes of `m`, a + 0.0 elsewhere.
  static Floats AddWhere(Mask m, Floats a, Floats b) {
    return vaddq_f32(a, vreinterpretq_f32_u32(vandq_u32(m, vreinterpretq_u32_f32(b))));
  }
  static Mask Less(Floats a, Floats b) { return vcltq_f32(a, b); }
  // x where it is not NaN (a NaN is not equal to itself), +0.0 where it is.
  static Floats ZeroIfNan(Floats x) { return vbslq_f32(vceqq_f32(x, x), x, vdupq_n_f32(0.0f)); }
  // x rounded toward minus infinity, for |x| < 2^31, as an integer and as a
  // float: the truncation, one less where truncating went up (below zero).
  static void Floor(Floats x, Ints& whole, Floats& floor) {
    const Ints t = vcvtq_s32_f32(x);
    whole = vaddq_s32(t, vreinterpretq_s32_u32(vcltq_f32(x, vcvtq_f32_s32(t))));
    floor = vcvtq_f32_s32(whole);
  }
  static Floats ToFloats(Ints x) { return vcvtq_f32_s32(x); }

  // ---- Ints -----------------------------------------------------------------
  static Ints LoadInts(const int32_t* p) { return vld1q_s32(p); }
  static Ints SetInt(int32_t x) { return vdupq_n_s32(x); }
  static Ints Add(Ints a, Ints b) { return vaddq_s32(a, b); }
  static Ints Sub(Ints a, Ints b) { return vsubq_s32(a, b); }
  static Ints And(Ints a, Ints b) { return vandq_s32(a, b); }
  template <int n>
  static Ints ShiftRight(Ints x) {
    return vreinterpretq_s32_u32(vshrq_n_u32(vreinterpretq_u32_s32(x), n));
  }
  template <int n>
  static Ints ShiftRightSigned(Ints x) {
    return vshrq_n_s32(x, n);
  }
  // Each lane's low 16-bit half times the other's low half plus high times
  // high, as 32-bit products: the eight products, then neighbours added in
  // pairs (wrapping as SSE2's multiply-add does).
  static Ints MultiplyAddHalves(Ints a, Ints b) {
    const int16x8_t a16 = vreinterpretq_s16_s32(a);
    const int16x8_t b16 = vreinterpretq_s16_s32(b);
    return vpaddq_s32(vmull_s16(vget_low_s16(a16), vget_low_s16(b16)), vmull_high_s16(a16, b16));
  }
  static Mask Equal(Ints a, Ints b) { return vceqq_s32(a, b); }
  static Ints Select(Mask m, Ints if_set, Ints otherwise) { return vbslq_s32(m, if_set, otherwise); }
  static int32_t FirstLane(Ints x) { return vgetq_lane_s32(x, 0); }
  static Ints Gather(const int32_t* base, Ints index) {
    const int32_t values[kLanes] = {base[vgetq_lane_s32(index, 0)], base[vgetq_lane_s32(index, 1)],
                                    base[vgetq_lane_s32(index, 2)], base[vgetq_lane_s32(index, 3)]};
    return vld1q_s32(values);
  }

  // The LFO segments of lanes whose entries lie within kNearSpan of each
  // other: loaded from the lowest entry on, and each lane's picked by its
  // offset from there.
  static constexpr int32_t kNearSpan = 2;
  static Ints LoadNear(const int32_t* p) { return vcombine_s32(vld1_s32(p), vdup_n_s32(0)); }
  static Ints PermuteNear(Ints near, Ints offset) {
    return Select(Equal(offset, vdupq_n_s32(0)), vdupq_laneq_s32(near, 0), vdupq_laneq_s32(near, 1));
  }

  // ---- Masks ----------------------------------------------------------------
  static Mask Not(Mask m) { return vmvnq_u32(m); }
  static Mask Or(Mask a, Mask b) { return vorrq_u32(a, b); }
  static bool Any(Mask m) { return vmaxvq_u32(m) != 0; }
  static bool All(Mask m) { return vminvq_u32(m) == 0xFFFFFFFFu; }

  // ---- Delay lines ----------------------------------------------------------
  // Frames `frames`[0] on: left and right of each lane side by side, one
  // interleaving store.
  static void StoreFrames(float* frames, Floats left, Floats right) { vst2q_f32(frames, (float32x4x2_t{{left, right}})); }

  // Where the lanes read elements b to b + 3 in order, as a run of samples
  // does while its delay holds still, one de-interleaving load from element
  // b gives both channels there and one from element b + 1 their neighbours.
  static bool WindowTaps(const float* frames, Ints j0, Taps& taps) {
    const int32_t b = FirstLane(j0);
    static const int32_t kOrder[kLanes] = {0, 1, 2, 3};
    if (!All(Equal(j0, vaddq_s32(vdupq_n_s32(b), vld1q_s32(kOrder))))) return false;
    const float32x4x2_t here = vld2q_f32(frames + 2 * b);
    const float32x4x2_t next = vld2q_f32(frames + 2 * b + 2);
    taps = {here.val[0], here.val[1], next.val[0], next.val[1]};
    return true;
  }

  // Anywhere: each lane loads its four values (left, right, next left, next
  // right) into its own lane of the four taps, one de-interleaving load per
  // lane.
  static Taps LaneTaps(const float* frames, Ints j0) {
    float32x4x4_t t = {{vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f)}};
    t = vld4q_lane_f32(frames + 2 * vgetq_lane_s32(j0, 0), t, 0);
    t = vld4q_lane_f32(frames + 2 * vgetq_lane_s32(j0, 1), t, 1);
    t = vld4q_lane_f32(frames + 2 * vgetq_lane_s32(j0, 2), t, 2);
    t = vld4q_lane_f32(frames + 2 * vgetq_lane_s32(j0, 3), t, 3);
    return {t.val[0], t.val[1], t.val[2], t.val[3]};
  }
};

}  // namespace chorus
