// The drift library as a host sees it: loaded once per test program, and one
// instance at a time driven through its record, with a HostSide answering its
// callback and owning its buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/module_boundary.h"
#include "host/module_library.h"

namespace drifttest {

enum PinNumber { kDepthPin = 0, kRatePin = 1, kOutPin = 2, kActivePin = 3, kUpdateRatePin = 4, kPinCount = 5 };

// Loaded once for the whole program and never unloaded before it ends: the
// library's random sequence runs on from test to test as it does in a host.
inline orvex::ModuleLibrary& DriftLibrary() {
  static std::unique_ptr<orvex::ModuleLibrary> library = [] {
    std::string error;
    auto loaded = orvex::ModuleLibrary::Load(OX_DRIFT_LIBRARY, error);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return loaded;
  }();
  return *library;
}

template <typename Entry>
Entry DriftExport(const char* name) {
  std::string error;
  void* entry = DriftLibrary().Export(name, error);
  if (!entry) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return reinterpret_cast<Entry>(entry);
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

// One drift instance and its host, driven through the host library's
// ModuleBoundary, whose HostSide records the callback calls for the tests to
// read. The host writes buffer addresses and choice values into the
// variables the pin descriptions name, delivers each event at the current
// sample clock and calls the process function the module last announced.
class DriftRig {
  std::unique_ptr<orvex::ModuleBoundary> instance_ = MakeInstance();

 public:
  explicit DriftRig(float sample_rate = 44100.0f, int32_t block_size = 1024, int32_t pin_count = kPinCount)
      : side(instance_->side()),
        record(static_cast<ox2::OXModuleRecord*>(instance_->record())),
        block_size_(block_size) {
    side.Prepare(pin_count, block_size);
    side.recording = true;
    Dispatch(ox2::MOD_SET_SAMPLE_RATE, 0, 0, sample_rate);
    Dispatch(ox2::MOD_SET_BLOCK_SIZE, 0, block_size);
    pins_ = instance_->ReadPinDescriptions(kPinCount);
    if (pins_.size() != kPinCount) std::abort();
    orvex::WriteBufferAddress(pins_[kDepthPin].variable_address, side.PinBuffer(kDepthPin));
    orvex::WriteBufferAddress(pins_[kOutPin].variable_address, side.PinBuffer(kOutPin));
    for (int32_t pin : {kRatePin, kActivePin, kUpdateRatePin}) {
      orvex::WritePinVariable(pins_[pin], std::atoi(pins_[pin].default_text.c_str()));
    }
  }
  DriftRig(const DriftRig&) = delete;
  DriftRig& operator=(const DriftRig&) = delete;

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, float opt = 0.0f,
                    void* ptr = nullptr) {
    return instance_->Dispatch(opcode, index, value, ptr, opt);
  }
  void Open() { instance_->Open(); }

  void Event(int32_t pin, int32_t status) {
    instance_->SendEvent(side.sample_clock, ox2::EV_PIN_STATUS, status, 0, pin);
  }
  // The host writes a choice pin's value; the module hears of it with the event.
  void WriteChoice(int32_t pin, int16_t value) { orvex::WritePinVariable(pins_[pin], value); }
  // A choice pin takes `value` once.
  void SetChoice(int32_t pin, int16_t value) {
    instance_->DeliverPinChange(side.sample_clock, pin, &pins_[pin], ox2::PS_ONE_CHANGE, value);
  }
  void SetActive(bool on) { SetChoice(kActivePin, on ? 1 : 0); }
  // The depth pin takes a static `value` at the current sample clock.
  void SetDepth(float value) {
    Depth()[side.sample_clock - side.block_start_clock] = value;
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
  void Process(int32_t offset, int32_t count) {
    side.sample_clock = side.block_start_clock + offset;
    instance_->Process(offset, count);
    if (offset + count >= block_size_) {
      side.block_start_clock += block_size_;
      side.sample_clock = side.block_start_clock;
    }
  }
  void ProcessBlock() { Process(0, block_size_); }

  float* Depth() { return side.PinBuffer(kDepthPin); }
  float* Out() { return side.PinBuffer(kOutPin); }
  void FillOut(float value) {
    for (int32_t i = 0; i < block_size_; ++i) Out()[i] = value;
  }
  size_t Count(int32_t opcode) const { return side.CallsWithOpcode(opcode).size(); }
  int32_t block_size() const { return block_size_; }

  orvex::HostSide& side;
  ox2::OXModuleRecord* record;

 private:
  static std::unique_ptr<orvex::ModuleBoundary> MakeInstance() {
    std::string error;
    auto instance = orvex::CreateGeneration2Instance(GetModuleProperties(), MakeModule(), error);
    if (!instance) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return instance;
  }

  int32_t block_size_;
  std::vector<orvex::PinDescription> pins_;
};

}  // namespace drifttest
