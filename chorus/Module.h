// The stereo chorus: each input channel runs through a delay line of its own;
// two voices read both lines at delay times swept by two LFOs (or by external
// modulation signals), a third LFO moves the voices between left and right,
// and Wet, Dry, VoiceMix and Spread mix the result. It can be switched to a
// plain copy of its inputs, and it falls silent when its inputs do.
#pragma once

#include <cstdint>

#include "chorus/chorus_loop.h"
#include "ox_sdk/OXModule_base.h"

namespace chorus {

class Module : public OXModule_base {
 public:
  explicit Module(OXHostCallback callback);
  ~Module() override;

  void OnPinStatusChange(OXPin& pin) override;
  // The base's block loop, then the chorus work still pending.
  void ProcessBlock(int32_t buffer_offset, int32_t sampleFrames) override;
  void Open() override;
  bool GetModuleProperties(OXModuleProperties* properties) override;
  bool GetPinProperties(int32_t index, OXPinProperties* properties) override;

 private:
  // The process routines; `m_process` refers to one of them.
  void ProcessChorus(int32_t buffer_offset, int32_t count);
  void ProcessBypass(int32_t buffer_offset, int32_t count);
  void ProcessExternal(int32_t buffer_offset, int32_t count);
  void ProcessSilence(int32_t buffer_offset, int32_t count);
  void ProcessNothing(int32_t buffer_offset, int32_t count);

  // What the routine is chosen after: Open (the chorus, unless the pins'
  // settings choose another), a change of the pins' settings, the instance
  // falling silent, or the silence having been written.
  enum class Choice { kAfterOpen, kBySettings, kSilence, kNothing };
  void ChooseRoutine(Choice choice);
  // The routine the Modulation Mode and On|Off pins choose.
  void SelectProcess();
  // Takes this instance's share of the library's wavetable.
  void BuildWavetable();
  void AllocateDelayLines();

  // The pins of the stretch that starts at `buffer_offset`, and the delay
  // lines as they stand, for the chorus loop.
  ChorusPins PinsAt(int32_t buffer_offset) const;
  ChorusLines Lines() const;
  // The chorus work of stretches that follow each other with nothing in
  // between that changes it or lets a host look (a pin change of a control
  // stream, say) is done as one run: the per-call set-up is paid once, and
  // the outputs are the same to the bit. A stretch of a chorus routine joins
  // the pending run when it starts where the run ends, in the same mode and,
  // for the internal LFOs, with the same increments. Otherwise, and before
  // every event that EndsPendingRun names, and at the end of the block, the
  // pending run is done first.
  struct PendingRun {
    int32_t buffer_offset = 0;
    int32_t count = 0;
    bool external = false;
  };
  bool Continues(int32_t buffer_offset, bool external) const;
  // Whether event `e` must find the pending run done.
  bool EndsPendingRun(const OxEvent& e);
  void OnEventDue(const OxEvent& e) override;
  void Extend(int32_t buffer_offset, int32_t count, bool external);
  void RunPending();
  // The chorus proper over a run of samples, as this build does it.
  void RunChorus(int32_t buffer_offset, int32_t count);
  void RunExternal(int32_t buffer_offset, int32_t count);
  // The bits of the Rate pins' samples at `buffer_offset`, and the internal
  // LFOs' increments taken from those samples.
  struct RateSamples {
    uint32_t rate1 = ~0u;
    uint32_t rate2 = ~0u;
    uint32_t rate3 = ~0u;
    bool operator==(const RateSamples& other) const {
      return rate1 == other.rate1 && rate2 == other.rate2 && rate3 == other.rate3;
    }
  };
  RateSamples RatesAt(int32_t buffer_offset) const;
  void FollowRates(int32_t buffer_offset, const RateSamples& rates);
  // The routine a chorus mode asks for, or the bypass while the instance
  // cannot run the chorus.
  ProcessRoutine ChorusRoutine(ProcessRoutine routine) const;
  void* PinVariable(int32_t index);
  void UpdateWaveBases();
  bool InputsLive();
  void ReleaseDelayLines();

  // Choices, written by their pins.
  int16_t m_on_off = 0;           // 0 ON, 1 OFF (bypass)
  int16_t m_modulation_mode = 0;  // 0 internal LFOs, 1 external source
  int16_t m_mod1_wave = 0;        // 0 sine, 1 triangle
  int16_t m_mod2_wave = 0;
  int16_t m_mod3_wave = 0;

  // Sample buffers, written by the host.
  float* m_in_l = nullptr;
  float* m_in_r = nullptr;
  float* m_out_l = nullptr;
  float* m_out_r = nullptr;
  float* m_rate1 = nullptr;
  float* m_rate2 = nullptr;
  float* m_rate3 = nullptr;
  float* m_max_delay1 = nullptr;
  float* m_pre_delay1 = nullptr;
  float* m_max_delay2 = nullptr;
  float* m_pre_delay2 = nullptr;
  float* m_wet = nullptr;
  float* m_dry = nullptr;
  float* m_voice_mix = nullptr;
  float* m_spread = nullptr;

  // Coefficients, derived in Open from the sample rate then in effect.
  float m_delay_scale = 0.0f;  // delay-line samples per unit of a delay pin
  float m_phase_scale = 0.0f;  // phase units per sample per unit of a Rate pin

  // State that persists across calls.
  InternalLfos m_lfos;   // kept where the process routines step them, call after call
  PendingRun m_pending;  // empty (count 0) between blocks
  // The bits of the Rate samples the increments were taken from: after Open
  // a NaN's (all bits set), whose increments are 0.
  RateSamples m_rates_followed;
  float* m_delay_frames = nullptr;  // both delay lines, frame by frame (DelayLines)
  uint32_t m_write_index = 0;       // delay-line element written next
  int32_t m_silence_countdown = 0;
  // Whether the host gave the instance all its pins; without them the
  // instance does no work and touches no pin.
  bool m_pins_complete = false;
};

}  // namespace chorus
