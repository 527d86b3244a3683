// The drift library as a host sees it: loaded once per test program, and one
// instance at a time driven through its record (the record level of the test
// support), with a HostSide answering its callback and owning its buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/record_rig.h"

namespace drifttest {

enum PinNumber { kDepthPin = 0, kRatePin = 1, kOutPin = 2, kActivePin = 3, kUpdateRatePin = 4, kPinCount = 5 };

// The library's entries. The library is loaded once for the whole program
// and never unloaded before it ends: its random sequence runs on from test
// to test as it does in a host.
template <typename Entry>
Entry DriftExport(const char* name) {
  return reinterpret_cast<Entry>(oxtest::LoadedExport(OX_DRIFT_LIBRARY, name));
}

inline ox2::OXGetModulePropertiesEntry GetModuleProperties() {
  return DriftExport<ox2::OXGetModulePropertiesEntry>("getModuleProperties");
}
inline ox2::OXMakeModuleEntry MakeModule() { return DriftExport<ox2::OXMakeModuleEntry>("makeModule"); }

inline ox2::OXPinProperties PinProperties(ox2::OXModuleRecord* record, int32_t index, intptr_t* answer = nullptr) {
  ox2::OXPinProperties properties;
  std::memset(&properties, 0, sizeof properties);
  const intptr_t result = record->dispatch_entry(record, ox2::MOD_GET_PIN_PROPERTIES, index, 0, &properties, 0.0f);
  if (answer) *answer = result;
  return properties;
}

// One drift instance and its host, on the record level of the test support,
// whose HostSide records the callback calls for the tests to read. The host
// writes buffer addresses and choice values into the variables the pin
// descriptions name, delivers each event at the current sample clock and
// calls the process function the module last announced.
class DriftRig {
  oxtest::RecordRig rig_;

 public:
  explicit DriftRig(float sample_rate = 44100.0f, int32_t block_size = 1024, int32_t pin_count = kPinCount)
      : rig_(OX_DRIFT_LIBRARY, pin_count, block_size),
        side(rig_.side()),
        record(static_cast<ox2::OXModuleRecord*>(rig_.record())) {
    Dispatch(ox2::MOD_SET_SAMPLE_RATE, 0, 0, sample_rate);
    Dispatch(ox2::MOD_SET_BLOCK_SIZE, 0, block_size);
    if (rig_.described_pins().size() != kPinCount) std::abort();
    rig_.BindSampleBuffers(pin_count);
    for (int32_t pin : {kRatePin, kActivePin, kUpdateRatePin}) {
      orvex::WritePinVariable(Pin(pin), std::atoi(Pin(pin).default_text.c_str()));
    }
  }

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, float opt = 0.0f,
                    void* ptr = nullptr) {
    return rig_.Dispatch(opcode, index, value, ptr, opt);
  }
  void Open() { rig_.Open(); }

  void Event(int32_t pin, int32_t status) { rig_.SendEvent(rig_.clock(), ox2::EV_PIN_STATUS, status, 0, pin); }
  // The host writes a choice pin's value; the module hears of it with the event.
  void WriteChoice(int32_t pin, int16_t value) { orvex::WritePinVariable(Pin(pin), value); }
  // A choice pin takes `value` once.
  void SetChoice(int32_t pin, int16_t value) { rig_.PinEvent(rig_.clock(), pin, ox2::PS_ONE_CHANGE, value); }
  void SetActive(bool on) { SetChoice(kActivePin, on ? 1 : 0); }
  // The depth pin takes a static `value` at the current sample clock.
  void SetDepth(float value) {
    Depth()[rig_.position()] = value;
    Event(kDepthPin, ox2::PS_ONE_CHANGE);
  }
  void StreamDepth() { Event(kDepthPin, ox2::PS_STREAMING); }
  // Switched on with a static depth and the given rate position and update rate.
  void StartDrifting(float depth, int16_t rate_position, int16_t update_rate) {
    SetChoice(kRatePin, rate_position);
    SetChoice(kUpdateRatePin, update_rate);
    SetDepth(depth);
    SetActive(true);
  }

  // One call of the process function for `count` samples from `offset`; the
  // sample clock is the call's first sample, and a call that reaches the
  // block's end starts the next block.
  void Process(int32_t offset, int32_t count) { rig_.ProcessWithinBlock(offset, count); }
  void ProcessBlock() { Process(0, block_size()); }

  float* Depth() { return rig_.Buffer(kDepthPin); }
  float* Out() { return rig_.Buffer(kOutPin); }
  void FillOut(float value) { rig_.Fill(kOutPin, value); }
  size_t Count(int32_t opcode) const { return side.CallsWithOpcode(opcode).size(); }
  int32_t block_size() const { return rig_.capacity(); }

  orvex::HostSide& side;
  ox2::OXModuleRecord* record;

 private:
  const orvex::PinDescription& Pin(int32_t pin) { return rig_.described_pins()[pin]; }
};

}  // namespace drifttest
