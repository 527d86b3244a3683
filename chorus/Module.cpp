#include "chorus/Module.h"

#include <cstring>
#include <new>

#include "chorus/chorus_pins.h"
#include "chorus/lfo_segments.h"
#include "chorus/wavetable.h"

namespace chorus {

namespace {

// Out L below this counts as silent (2^-16).
constexpr float kSilenceThreshold = 0x1p-16f;

uint32_t SampleBits(float sample) {
  uint32_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  return bits;
}

// A NaN sample counts as 0.0.
bool ReadsZero(const OXPin& pin) {
  const float sample = pin.CurrentSample();
  return !(sample < 0.0f || sample > 0.0f);
}

}  // namespace

Module::Module(OXHostCallback callback) : OXModule_base(callback) {}

Module::~Module() { ReleaseDelayLines(); }

bool Module::GetModuleProperties(OXModuleProperties* properties) {
  properties->name = kModuleName;
  properties->id = kModuleName;
  properties->about = kModuleAbout;
  return true;
}

bool Module::GetPinProperties(int32_t index, OXPinProperties* properties) {
  if (static_cast<uint32_t>(index) >= kPinCount) return false;
  const PinDescription& pin = kPinDescriptions[index];
  properties->variable_address = PinVariable(index);
  properties->direction = pin.direction;
  properties->datatype = pin.datatype;
  properties->name = pin.name;
  if (pin.default_value) properties->default_value = pin.default_value;
  if (pin.value_list) properties->value_list = pin.value_list;
  if (pin.flags) properties->flags = pin.flags;
  return true;
}

void* Module::PinVariable(int32_t index) {
  void* const variables[kPinCount] = {
      &m_in_l,       &m_in_r,       &m_out_l,      &m_out_r,     &m_pre_delay1,
      &m_pre_delay2, &m_max_delay1, &m_max_delay2, &m_voice_mix, &m_wet,
      &m_dry,        &m_spread,     &m_rate1,      &m_rate2,     &m_rate3,
      &m_mod1_wave,  &m_mod2_wave,  &m_mod3_wave,  &m_on_off,    &m_modulation_mode,
  };
  return variables[index];
}

// Binds the pins, derives the coefficients from the sample rate now in
// effect, starts the LFOs and delay lines afresh and announces both outputs
// as streaming. A second Open replaces the delay lines of the first.
void Module::Open() {
  OXModule_base::Open();
  m_pins_complete = PinCount() >= kPinCount;
  const float open_sample_rate = SampleRate();
  m_delay_scale = static_cast<float>(0.01 * static_cast<double>(open_sample_rate));
  m_phase_scale = PhaseScale(open_sample_rate);
  m_rates_followed = RateSamples{};
  m_lfos.lfo1.increment = m_lfos.lfo2.increment = m_lfos.lfo3.increment = 0;
  m_lfos.lfo1.phase = m_lfos.lfo2.phase = m_lfos.lfo3.phase = 0;
  m_write_index = 0;
  AllocateDelayLines();
  BuildWavetable();
  UpdateWaveBases();
  ChooseRoutine(Choice::kAfterOpen);
  if (!m_pins_complete) return;
  GetPin(kOutL).SendStatus(SampleClock(), PS_STREAMING);
  GetPin(kOutR).SendStatus(SampleClock(), PS_STREAMING);
}

// Both lines in one allocation: when memory for them is lacking, the
// instance runs the bypass wherever it would run the chorus.
void Module::AllocateDelayLines() {
  ReleaseDelayLines();
  m_delay_frames = new (std::nothrow) float[2 * kDelayLength]();
}

void Module::ReleaseDelayLines() {
  delete[] m_delay_frames;
  m_delay_frames = nullptr;
}

ChorusPins Module::PinsAt(int32_t buffer_offset) const {
  return {m_in_l + buffer_offset,       m_in_r + buffer_offset,       m_voice_mix + buffer_offset,
          m_spread + buffer_offset,     m_max_delay1 + buffer_offset, m_pre_delay1 + buffer_offset,
          m_max_delay2 + buffer_offset, m_pre_delay2 + buffer_offset, m_wet + buffer_offset,
          m_dry + buffer_offset,        m_rate1 + buffer_offset,      m_rate2 + buffer_offset,
          m_rate3 + buffer_offset,      m_out_l + buffer_offset,      m_out_r + buffer_offset};
}

ChorusLines Module::Lines() const { return {DelayLines{m_delay_frames}, m_delay_scale, m_write_index}; }

Module::RateSamples Module::RatesAt(int32_t buffer_offset) const {
  return {SampleBits(m_rate1[buffer_offset]), SampleBits(m_rate2[buffer_offset]),
          SampleBits(m_rate3[buffer_offset])};
}

void Module::FollowRates(int32_t buffer_offset, const RateSamples& rates) {
  m_rates_followed = rates;
  m_lfos.lfo1.increment = IncrementFromRate(m_rate1[buffer_offset], m_phase_scale);
  m_lfos.lfo2.increment = IncrementFromRate(m_rate2[buffer_offset], m_phase_scale);
  m_lfos.lfo3.increment = IncrementFromRate(m_rate3[buffer_offset], m_phase_scale);
}

// The increments follow the Rate pins at the first sample of every call and
// are taken again only when a Rate sample's bits change: a call whose Rate
// samples are those already followed, right after the pending run,
// continues it.
void Module::ProcessChorus(int32_t buffer_offset, int32_t count) {
  const RateSamples rates = RatesAt(buffer_offset);
  const bool rates_followed = rates == m_rates_followed;
  if (!rates_followed || !Continues(buffer_offset, false)) RunPending();
  if (!rates_followed) FollowRates(buffer_offset, rates);
  Extend(buffer_offset, count, false);
}

// The LFO phases stand still meanwhile.
void Module::ProcessExternal(int32_t buffer_offset, int32_t count) {
  if (!Continues(buffer_offset, true)) RunPending();
  Extend(buffer_offset, count, true);
}

bool Module::Continues(int32_t buffer_offset, bool external) const {
  return m_pending.count > 0 && m_pending.external == external &&
         m_pending.buffer_offset + m_pending.count == buffer_offset;
}

// Nothing a host can observe while an event is handled (a deferred call's
// function, a data event, any host callback) may find the pending run
// undone, and nothing that changes the chorus's work (a wave) may apply to
// it. What keeps it pending is a change of any other pin while both inputs
// stream: the silence check then asks the host nothing.
bool Module::EndsPendingRun(const OxEvent& e) {
  if (m_pending.count == 0) return false;
  if (e.event_type != EV_PIN_STATUS) return true;
  switch (e.target) {
    case kMod1Wave:
    case kMod2Wave:
    case kMod3Wave:
      return true;
    default:
      break;
  }
  const auto streams_after = [&](int32_t pin) {
    return (e.target == pin ? e.value1 : GetPin(pin).Status()) >= PS_STREAMING;
  };
  return !streams_after(kInL) || !streams_after(kInR);
}

void Module::OnEventDue(const OxEvent& e) {
  if (EndsPendingRun(e)) RunPending();
}

void Module::Extend(int32_t buffer_offset, int32_t count, bool external) {
  if (m_pending.count == 0) {
    m_pending = {buffer_offset, count, external};
  } else {
    m_pending.count += count;
  }
}

void Module::RunPending() {
  if (m_pending.count == 0) return;
  if (m_pending.external) {
    RunExternal(m_pending.buffer_offset, m_pending.count);
  } else {
    RunChorus(m_pending.buffer_offset, m_pending.count);
  }
  m_pending.count = 0;
}

void Module::ProcessBlock(int32_t buffer_offset, int32_t sampleFrames) {
  OXModule_base::ProcessBlock(buffer_offset, sampleFrames);
  RunPending();
}

void Module::BuildWavetable() {
  m_lfos.table = ChorusWavetable();
  m_lfos.segments = LfoSegments();
}

void Module::UpdateWaveBases() {
  m_lfos.lfo1.wave_base = WaveBase(m_mod1_wave);
  m_lfos.lfo2.wave_base = WaveBase(m_mod2_wave);
  m_lfos.lfo3.wave_base = WaveBase(m_mod3_wave);
  m_lfos.FindWaves();
}

OXModule_base::ProcessRoutine Module::ChorusRoutine(ProcessRoutine routine) const {
  return m_delay_frames ? routine : Routine(&Module::ProcessBypass);
}

// The one place the routine is chosen. An instance without all its pins does
// nothing. Falling silent zeroes one block of output, after which nothing is
// done. Otherwise the pins' settings choose; after Open a Modulation Mode
// other than 0 and 1 keeps the chorus.
void Module::ChooseRoutine(Choice choice) {
  if (!m_pins_complete || choice == Choice::kNothing) {
    m_process = Routine(&Module::ProcessNothing);
    return;
  }
  if (choice == Choice::kSilence) {
    m_silence_countdown = BlockSize();
    m_process = Routine(&Module::ProcessSilence);
    return;
  }
  if (choice == Choice::kAfterOpen) m_process = ChorusRoutine(Routine(&Module::ProcessChorus));
  SelectProcess();
}

// A Modulation Mode other than 0 and 1 keeps the current routine unless the
// switch is OFF.
void Module::SelectProcess() {
  if (m_modulation_mode == 1) m_process = ChorusRoutine(Routine(&Module::ProcessExternal));
  if (m_modulation_mode == 0) m_process = ChorusRoutine(Routine(&Module::ProcessChorus));
  if (m_on_off == 1) m_process = Routine(&Module::ProcessBypass);
}

// The inputs are live only when one of them streams and neither is a
// non-streaming input whose current sample is 0.0.
bool Module::InputsLive() {
  OXPin& in_l = GetPin(kInL);
  OXPin& in_r = GetPin(kInR);
  if (in_l.Status() < PS_STREAMING && ReadsZero(in_l)) return false;
  if (in_r.Status() < PS_STREAMING && ReadsZero(in_r)) return false;
  return in_l.Status() >= PS_STREAMING || in_r.Status() >= PS_STREAMING;
}

// Any pin change first checks for silence: with the inputs not live and Out L
// below the threshold (a negative or NaN sample counts as below), the module
// zeroes one block of output and then stops working. A change of the On|Off
// switch then lets the settings choose once more, so the switch has the last
// word; a wave pin moves its LFO to the other wave.
void Module::OnPinStatusChange(OXPin& pin) {
  if (!m_pins_complete) return;
  const bool silent = !InputsLive() && !(GetPin(kOutL).CurrentSample() >= kSilenceThreshold);
  ChooseRoutine(silent ? Choice::kSilence : Choice::kBySettings);
  switch (pin.Index()) {
    case kOnOff:
      if (silent) ChooseRoutine(Choice::kBySettings);
      break;
    case kMod1Wave:
    case kMod2Wave:
    case kMod3Wave:
      UpdateWaveBases();
      break;
    default:
      break;
  }
}

}  // namespace chorus
