// The chorus kernels, written once over the lane type `V` (Sse2Lanes,
// Avx2Lanes, Avx512Lanes): V::kLanes samples at a time, each value formed by
// the same single-precision and integer operations, in the same order, as in
// the per-sample loop, so the output is the same to the bit. The LFO values
// of up to kLfoBlockLength samples are worked out first, into an LfoBlock;
// the chorus then takes them from there. Included by one translation unit per
// lane type, after it has set the instruction set its functions are compiled
// for; everything here stays inside that unit.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "chorus/chorus_kernels.h"
#include "chorus/lfo_segments.h"

namespace chorus {
namespace {

constexpr int32_t kLfoBlockLength = 256;

struct LfoBlock {
  alignas(64) float l1[kLfoBlockLength];
  alignas(64) float l2[kLfoBlockLength];
  alignas(64) float l3[kLfoBlockLength];
};

template <class V>
using Floats = typename V::Floats;
template <class V>
using Ints = typename V::Ints;
template <class V>
using Mask = typename V::Mask;

// Everything below is inlined into the loops that use it, so that the loops'
// values stay in registers.

// Lane k holds sample k of the run: the offsets 0, 1, ... times `step`.
template <class V>
[[gnu::always_inline]] inline Ints<V> LaneOffsets(uint32_t step) {
  alignas(64) int32_t offsets[V::kLanes];
  for (int32_t k = 0; k < V::kLanes; ++k) offsets[k] = static_cast<int32_t>(static_cast<uint32_t>(k) * step);
  return V::LoadInts(offsets);
}

// ---- LFOs -----------------------------------------------------------------

// The segments (see LfoSegments) at entries `k`, phases a sample apart.
template <class V>
struct Segments {
  Ints<V> scaled;
  Ints<V> step;
};

// `lowest` is the lowest of the entries unless the run wraps around the
// wave's end. Where the entries lie within V::kNearSpan of it (`near`, as they
// do at the slow rates a chorus runs at) and the run does not wrap, one load
// of each table from `lowest` on serves all lanes; otherwise each lane loads
// its own.
template <class V>
[[gnu::always_inline]] inline Segments<V> SegmentsAt(Ints<V> k, int32_t lowest, bool near,
                                                     const int32_t* wave_segments) {
  if (near && lowest <= kTableSize - V::kNearSpan) {
    const Ints<V> offset = V::Sub(k, V::SetInt(lowest));
    return {V::PermuteNear(V::LoadNear(wave_segments + lowest), offset),
            V::PermuteNear(V::LoadNear(wave_segments + kLfoSteps + lowest), offset)};
  }
  return {V::Gather(wave_segments, k), V::Gather(wave_segments + kLfoSteps, k)};
}

// The wave values (−16384 to 16384) at `phase`: the scaled entry plus the
// step times the fraction, shifted back (see LfoSegments). The fraction's
// high half is 0, so a multiply-add of halves gives step × fraction.
template <class V>
[[gnu::always_inline]] inline Ints<V> WaveValues(Ints<V> phase, Segments<V> segments) {
  const Ints<V> fraction = V::And(phase, V::SetInt(kFractionMask));
  return V::template ShiftRightSigned<kFractionBits>(
      V::Add(segments.scaled, V::MultiplyAddHalves(segments.step, fraction)));
}

// LFO 1 and LFO 2: 0.0 to 1.0.
template <class V>
struct SweepValues {
  [[gnu::always_inline]] Floats<V> operator()(Ints<V> w, int32_t) const {
    return V::ToFloats(V::Add(w, V::SetInt(kWaveAmplitude))) * V::Set(0x1p-15f);
  }
  float operator()(int32_t w, int32_t) const { return SweepValue(w); }
};

// LFO 3: −Spread to +Spread.
template <class V>
struct PanValues {
  const float* spread;

  [[gnu::always_inline]] Floats<V> operator()(Ints<V> w, int32_t i) const {
    return V::ToFloats(w) * V::Set(0x1p-14f) * V::Load(spread + i);
  }
  float operator()(int32_t w, int32_t i) const { return PanValue(w, spread[i]); }
};

// `count` values of one LFO into `out`: phases a sample apart move on by
// V::kLanes samples at a time; the samples left over are stepped one by one.
template <class V, class ToValue>
void RunLfo(Lfo& lfo, const int32_t* table, const int32_t* segments, int32_t count, float* out,
            ToValue to_value) {
  const int32_t* wave_segments = segments + lfo.wave_base;
  const auto start = static_cast<uint32_t>(lfo.phase);
  const auto increment = static_cast<uint32_t>(lfo.increment);
  const Ints<V> phase_mask = V::SetInt(static_cast<int32_t>(kPhaseMask));
  const Ints<V> advance = V::SetInt(static_cast<int32_t>(V::kLanes * increment));
  Ints<V> phase =
      V::And(V::Add(V::SetInt(static_cast<int32_t>(start)), LaneOffsets<V>(increment)), phase_mask);
  // The lowest lane's phase (the last lane's when the LFO runs backwards),
  // also kept apart from the vector. A run's phases span (V::kLanes − 1) ×
  // |increment|, so their entries span that divided by 16384, rounded down,
  // plus one at most: within V::kNearSpan where the span is below
  // 16384 × (V::kNearSpan − 1), unless the run wraps around the wave's end.
  const int64_t span = (V::kLanes - 1) * std::abs(static_cast<int64_t>(lfo.increment));
  const bool near = span < int64_t{kFractionMask + 1} * (V::kNearSpan - 1);
  const uint32_t lowest_lane = lfo.increment < 0 ? (V::kLanes - 1) * increment : 0;
  uint32_t lowest_phase = (start + lowest_lane) & kPhaseMask;
  int32_t i = 0;
  for (; i + V::kLanes <= count; i += V::kLanes) {
    const auto lowest = static_cast<int32_t>(lowest_phase >> kFractionBits);
    const Segments<V> segments =
        SegmentsAt<V>(V::template ShiftRight<kFractionBits>(phase), lowest, near, wave_segments);
    V::Store(out + i, to_value(WaveValues<V>(phase, segments), i));
    phase = V::And(V::Add(phase, advance), phase_mask);
    lowest_phase = (lowest_phase + V::kLanes * increment) & kPhaseMask;
  }
  lfo.phase = static_cast<int32_t>((start + static_cast<uint32_t>(i) * increment) & kPhaseMask);
  const int32_t* wave = table + lfo.wave_base;
  for (; i < count; ++i) out[i] = to_value(lfo.Step(wave), i);
}

// The LFO values of samples `begin` to `begin` + `count` − 1 (at most
// kLfoBlockLength) of the stretch, from element 0 of the block on; `spread`
// from sample `begin`. The internal LFOs move on by `count` samples.
template <class V>
void LfoValuesBlock(InternalLfos& lfos, int32_t, int32_t count, const float* spread, LfoBlock& block) {
  RunLfo<V>(lfos.lfo1, lfos.table, lfos.segments, count, block.l1, SweepValues<V>{});
  RunLfo<V>(lfos.lfo2, lfos.table, lfos.segments, count, block.l2, SweepValues<V>{});
  RunLfo<V>(lfos.lfo3, lfos.table, lfos.segments, count, block.l3, PanValues<V>{spread});
}

template <class V>
void LfoValuesBlock(const ExternalSources& sources, int32_t begin, int32_t count, const float*,
                    LfoBlock& block) {
  const ChorusPins& pins = sources.pins;
  const Floats<V> half = V::Set(0.5f);
  const Floats<V> two = V::Set(2.0f);
  int32_t b = 0;
  for (; b + V::kLanes <= count; b += V::kLanes) {
    const int32_t i = begin + b;
    V::Store(block.l1 + b, V::Load(pins.rate1 + i) + half);
    V::Store(block.l2 + b, V::Load(pins.rate2 + i) + half);
    V::Store(block.l3 + b, V::Load(pins.rate3 + i) * two);
  }
  for (; b < count; ++b) {
    const LfoValues values = ExternalValues(pins, begin + b);
    block.l1[b] = values.l1;
    block.l2[b] = values.l2;
    block.l3[b] = values.l3;
  }
}

// ---- The chorus -----------------------------------------------------------

// The magnitude is never below +0.0, so the maximum with +0.0 changes
// nothing but a NaN, which it turns into +0.0 (its second operand).
template <class V>
[[gnu::always_inline]] inline Floats<V> DelaySamples(Floats<V> max_delay, Floats<V> lfo, Floats<V> pre_delay,
                                                     Floats<V> delay_scale) {
  const Floats<V> magnitude = V::Abs((max_delay * lfo + pre_delay) * delay_scale);
  return V::Min(V::ZeroIfNan(magnitude), V::Set(kLongestDelay));
}

// w − d, plus the line's length where that is negative. The difference is
// never −0.0 (w ≥ 0 and d ≥ 0), so adding +0.0 elsewhere changes nothing.
template <class V>
[[gnu::always_inline]] inline Floats<V> ReadPosition(Floats<V> w, Floats<V> d) {
  const Floats<V> r = w - d;
  return V::AddWhere(V::Less(r, V::Set(0.0f)), r, V::Set(kDelayLengthF));
}

// Where a voice reads: the element j0 = floor(r) AND 0x7FFF and the fraction.
template <class V>
struct ReadPlace {
  Ints<V> j0;
  Floats<V> phi;
};

template <class V>
[[gnu::always_inline]] inline ReadPlace<V> ReadPlaceAt(Floats<V> r) {
  Ints<V> j;
  Floats<V> floor;
  V::Floor(r, j, floor);
  return {V::And(j, V::SetInt(static_cast<int32_t>(kDelayMask))), r - floor};
}

// Whether a read at delay d and position r would not see what it sees one
// sample at a time once the run's inputs are in the lines. With d from 1 to
// the lines' length less V::kLanes the read stays clear of the elements the
// run writes for later samples: unwrapped, r is at most the lane's own
// element less one; wrapped, r lies at least V::kLanes beyond it. r at
// 32767 or more reads element 32767, whose neighbour wraps to element 0 (or
// reads element 0 at 32768.0), so the two are not side by side.
template <class V>
[[gnu::always_inline]] inline Mask<V> ReadsAhead(Floats<V> d, Floats<V> r) {
  return V::Or(V::Or(V::Less(d, V::Set(1.0f)), V::Less(V::Set(kDelayLengthF - V::kLanes), d)),
               V::Not(V::Less(r, V::Set(kDelayLengthF - 1.0f))));
}

template <class V>
struct StereoRun {
  Floats<V> left;
  Floats<V> right;
};

// One voice for the run: both lines at each lane's place, interpolated and
// weighted. The values are fetched from a window of the lines where the
// lanes read close together, lane by lane otherwise.
template <class V>
[[gnu::always_inline]] inline StereoRun<V> Voice(const float* frames, ReadPlace<V> place, Floats<V> weight) {
  typename V::Taps taps;
  if (!V::WindowTaps(frames, place.j0, taps)) taps = V::LaneTaps(frames, place.j0);
  const Floats<V> left = (taps.left1 - taps.left0) * place.phi + taps.left0;
  const Floats<V> right = (taps.right1 - taps.right0) * place.phi + taps.right0;
  return {left * weight, right * weight};
}

template <class V>
[[gnu::always_inline]] inline Floats<V> OutputRun(Floats<V> first, Floats<V> second, Floats<V> first_weight,
                                                  Floats<V> second_weight, Floats<V> c, Floats<V> wet,
                                                  Floats<V> dry, Floats<V> in) {
  return (first * first_weight + second * second_weight + c * (first + second)) * wet + dry * in;
}

// V::kLanes samples from sample i on, the LFO values from element b of the
// block. Returns false, having done nothing, where the run cannot be done
// together: its writes would wrap around the lines' end, or a read is ahead
// (above).
template <class V>
[[gnu::always_inline]] inline bool ChorusRun(const ChorusPins& pins, int32_t i, ChorusLines& state,
                                             const LfoBlock& block, int32_t b) {
  const uint32_t w = state.write_index;
  if (w > kDelayLength - V::kLanes) return false;
  const Floats<V> l1 = V::Load(block.l1 + b);
  const Floats<V> l2 = V::Load(block.l2 + b);
  const Floats<V> l3 = V::Load(block.l3 + b);
  const Floats<V> delay_scale = V::Set(state.delay_scale);
  const Floats<V> wf = V::ToFloats(V::Add(V::SetInt(static_cast<int32_t>(w)), LaneOffsets<V>(1)));
  const Floats<V> d1 =
      DelaySamples<V>(V::Load(pins.max_delay1 + i), l1, V::Load(pins.pre_delay1 + i), delay_scale);
  const Floats<V> d2 =
      DelaySamples<V>(V::Load(pins.max_delay2 + i), l2, V::Load(pins.pre_delay2 + i), delay_scale);
  const Floats<V> r1 = ReadPosition<V>(wf, d1);
  const Floats<V> r2 = ReadPosition<V>(wf, d2);
  if (V::Any(V::Or(ReadsAhead<V>(d1, r1), ReadsAhead<V>(d2, r2)))) return false;

  // The inputs go into the lines before the voices read.
  const Floats<V> input_l = V::Load(pins.in_l + i);
  const Floats<V> input_r = V::Load(pins.in_r + i);
  float* const frames = state.lines.frames;
  V::StoreFrames(frames + 2 * w, input_l, input_r);
  state.write_index = (w + V::kLanes) & kDelayMask;

  const Floats<V> one = V::Set(1.0f);
  const Floats<V> mix = V::Load(pins.voice_mix + i);
  const Floats<V> c = one - V::Load(pins.spread + i);
  const StereoRun<V> v1 = Voice<V>(frames, ReadPlaceAt<V>(r1), one - mix);
  const StereoRun<V> v2 = Voice<V>(frames, ReadPlaceAt<V>(r2), mix);
  const Floats<V> p = one - l3;
  const Floats<V> wet = V::Load(pins.wet + i);
  const Floats<V> dry = V::Load(pins.dry + i);
  V::Store(pins.out_l + i, OutputRun<V>(v1.left, v2.left, l3, p, c, wet, dry, input_l));
  V::Store(pins.out_r + i, OutputRun<V>(v1.right, v2.right, p, l3, c, wet, dry, input_r));
  return true;
}

// V::kLanes samples at a time where that gives what the per-sample loop
// gives, otherwise, and for the samples left over, one at a time.
template <class V>
void RunChorusBlock(const ChorusPins& pins, int32_t begin, int32_t count, ChorusLines& state,
                    const LfoBlock& block) {
  const ChorusPins p = pins;
  ChorusLines lines = state;
  int32_t b = 0;
  for (; b + V::kLanes <= count; b += V::kLanes) {
    if (ChorusRun<V>(p, begin + b, lines, block, b)) continue;
    for (int32_t k = b; k < b + V::kLanes; ++k) {
      ChorusSample(p, begin + k, lines, LfoValues{block.l1[k], block.l2[k], block.l3[k]});
    }
  }
  for (; b < count; ++b) ChorusSample(p, begin + b, lines, LfoValues{block.l1[b], block.l2[b], block.l3[b]});
  state = lines;
}

// ---- A stretch ------------------------------------------------------------

// The StretchKernel (chorus_kernels.h) of this lane type: the LFO values of
// up to kLfoBlockLength samples at a time, then the chorus on them.
template <class V, class Modulation>
void RunChorusStretch(const ChorusPins& pins, int32_t count, ChorusLines& state, Modulation& modulation) {
  LfoBlock block;
  for (int32_t begin = 0; begin < count; begin += kLfoBlockLength) {
    const int32_t length = count - begin < kLfoBlockLength ? count - begin : kLfoBlockLength;
    LfoValuesBlock<V>(modulation, begin, length, pins.spread + begin, block);
    RunChorusBlock<V>(pins, begin, length, state, block);
  }
}

}  // namespace
}  // namespace chorus
