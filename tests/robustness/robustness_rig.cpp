/*
 * Implements the robustness helpers over a RecordRig: it picks the built library, creates an
 * instance and opens it with its block size equal to its buffer capacity, and sorts the module's
 * described pins into sample inputs, choice inputs and sample outputs. Pin changes go through
 * SetSample and SetChoice, which first call MakeRoom so that the event's sample lies inside the
 * buffers, starting a new block once the position reaches capacity. Static inputs carry over from
 * block to block by copying each buffer's last element across it. In generation 1, the chorus's
 * two audio inputs instead get fresh noise each block. A xorshift Noise source drives inputs and
 * choices, and CountOutputs tallies output samples by class.
 */
#include "tests/robustness/robustness_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/ox_interfaces.h"

namespace oxtest {

std::string LibraryName(Library library) { return library == Library::kDrift ? "drift" : "chorus"; }

const char* LibraryPath(Library library) {
  return library == Library::kDrift ? OX_DRIFT_LIBRARY : OX_CHORUS_LIBRARY;
}

std::unique_ptr<RecordRig> NewInstance(Library library, int32_t capacity) {
  auto instance = RecordRig::Create(LoadedLibrary(LibraryPath(library)), -1, capacity);
  // EXPECT_NE is not fatal, so a failed creation is recorded and the null pointer still goes back
  // to the caller.
  EXPECT_NE(instance, nullptr);
  return instance;
}

void OpenAt(RecordRig& instance, float sample_rate) {
  instance.SetSampleRate(sample_rate);
  instance.SetBlockSize(instance.capacity());
  instance.Open();
  instance.StartBlock(0);
}

namespace {

std::vector<int32_t> PinsWhere(RecordRig& instance, bool output, int32_t datatype) {
  std::vector<int32_t> pins;
  const auto& described = instance.described_pins();
  for (std::size_t pin = 0; pin < described.size(); ++pin) {
    // Any direction other than DR_OUT counts as an input.
    if ((described[pin].direction == ox2::DR_OUT) == output && described[pin].datatype == datatype) {
      pins.push_back(static_cast<int32_t>(pin));
    }
  }
  return pins;
}

bool IsAudioInput(RecordRig& instance, int32_t pin) {
  // Only generation 1 has streamed audio inputs; in generation 2 pins 0 and 1 are the drift's
  // depth and rate, which are ordinary controls.
  return instance.generation() == 1 && (pin == chorus_pin::kInL || pin == chorus_pin::kInR);
}

}  // namespace

std::vector<int32_t> SampleInputs(RecordRig& instance) { return PinsWhere(instance, false, ox2::DT_FSAMPLE); }
std::vector<int32_t> ChoiceInputs(RecordRig& instance) { return PinsWhere(instance, false, ox2::DT_ENUM); }
std::vector<int32_t> SampleOutputs(RecordRig& instance) { return PinsWhere(instance, true, ox2::DT_FSAMPLE); }

namespace {

// A static input keeps its latest value, the one at the buffer's end.
void HoldStaticInputs(RecordRig& instance) {
  for (int32_t pin : SampleInputs(instance)) {
    if (IsAudioInput(instance, pin)) continue;
    float* buffer = instance.Buffer(pin);
    // With capacity 512, element 511 is copied into elements 0 to 511, so the value set in the
    // previous block still holds.
    std::fill(buffer, buffer + instance.capacity(), buffer[instance.capacity() - 1]);
  }
}

// An event needs its sample inside the buffers: after a full block, the
// next block starts.
void MakeRoom(RecordRig& instance) {
  if (instance.position() < instance.capacity()) return;
  instance.StartBlock(0);
  HoldStaticInputs(instance);
}

}  // namespace

void SetSample(RecordRig& instance, int32_t pin, float value) {
  MakeRoom(instance);
  float* buffer = instance.Buffer(pin);
  // Elements before the position keep their old value, so the new value takes effect from the
  // event's clock on.
  std::fill(buffer + instance.position(), buffer + instance.capacity(), value);
  instance.PinEvent(instance.clock(), pin, ox2::PS_STATIC, 0);
}

void SetChoice(RecordRig& instance, int32_t pin, int32_t value) {
  MakeRoom(instance);
  instance.PinEvent(instance.clock(), pin, ox2::PS_ONE_CHANGE, value);
}

void StreamAudio(RecordRig& instance) {
  MakeRoom(instance);
  for (int32_t pin : SampleInputs(instance)) {
    if (IsAudioInput(instance, pin)) instance.PinEvent(instance.clock(), pin, ox2::PS_STREAMING, 0);
  }
}

void SetWorkingControls(RecordRig& instance) {
  if (instance.generation() == 2) {
    SetChoice(instance, drift_pin::kRate, 0);
    SetChoice(instance, drift_pin::kUpdateRate, 1);
    SetSample(instance, drift_pin::kDepth, 1.0f);
    SetChoice(instance, drift_pin::kActive, 1);
    return;
  }
  const std::pair<int32_t, float> kDefaults[] = {
      {chorus_pin::kPreDelay1, 1.0f}, {chorus_pin::kPreDelay2, 0.5f}, {chorus_pin::kMaxDelay1, 0.4f},
      {chorus_pin::kMaxDelay2, 0.9f}, {chorus_pin::kVoiceMix, 0.5f},  {chorus_pin::kWet, 0.6f},
      {chorus_pin::kDry, 0.8f},       {chorus_pin::kSpread, 1.0f},    {chorus_pin::kRate1, 0.068f},
      {chorus_pin::kRate2, 0.033f},   {chorus_pin::kRate3, 0.034f}};
  // The audio inputs are set to stream before the static controls get their values.
  StreamAudio(instance);
  for (const auto& control : kDefaults) SetSample(instance, control.first, control.second);
}

// Bits() >> 8 keeps 24 bits (0 to 16777215), and scaling by 2^-23 maps them to 0 up to just under
// 2; for example, 0x800000 gives 1.0, minus 1 is 0. Results lie in [-1, 1).
float Noise::Next() { return static_cast<float>(Bits() >> 8) * 0x1p-23f - 1.0f; }

// A xorshift step with shifts 13, 17 and 5. It maps a nonzero state to a nonzero state, and the
// constructor sets the low bit, so the state never sticks at zero.
uint32_t Noise::Bits() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

void ProcessNoiseBlock(RecordRig& instance, Noise& noise, int32_t count) {
  instance.StartBlock(0);
  HoldStaticInputs(instance);
  for (int32_t pin : SampleInputs(instance)) {
    if (!IsAudioInput(instance, pin)) continue;
    float* buffer = instance.Buffer(pin);
    // The whole capacity is filled even when only `count` samples are processed, so later Process
    // calls in the same block also read noise.
    for (int32_t i = 0; i < instance.capacity(); ++i) buffer[i] = noise.Next();
  }
  instance.Process(count);
}

void CountOutputs(RecordRig& instance, int32_t count, OutputCensus& census) {
  for (int32_t pin : SampleOutputs(instance)) {
    const float* buffer = instance.Buffer(pin);
    for (int32_t i = 0; i < count; ++i) {
      // Each element of each output pin is counted, so `samples` grows by count times the number
      // of sample outputs.
      census.nan += std::isnan(buffer[i]);
      census.infinite += std::isinf(buffer[i]);
      census.subnormal += std::fpclassify(buffer[i]) == FP_SUBNORMAL;
      census.nonzero += buffer[i] != 0.0f;
      ++census.samples;
    }
  }
}

}  // namespace oxtest
