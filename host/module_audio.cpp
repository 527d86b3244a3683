// The audio thread's face of ModuleHost: every call only reads and writes
// what Open made.
#include "host/module_host.h"

namespace orvex {

// Refusals are checked in this order: not open, no such pin, not a constant input, and a ramp
// covering the current clock. An accepted value only marks the pin's slot; the host's TakeControls
// turns it into a change at the next stretch's first sample. A second call before then replaces
// the value without queuing the pin again.
ModuleAudio::ControlRefusal ModuleAudio::SetControl(int32_t pin, const PinValue& value) noexcept {
  ModuleHost& host = host_;
  if (host.lifecycle_ != ModuleHost::Lifecycle::kOpen) return ControlRefusal::kNotOpen;
  if (pin < 0 || static_cast<std::size_t>(pin) >= host.inputs_.size()) return ControlRefusal::kNoSuchPin;
  if (host.inputs_[pin].kind != ModuleHost::InputKind::kConstant) return ControlRefusal::kNotAControl;
  for (const ModuleHost::Ramp& ramp : host.ramps_) {
    if (ramp.pin == pin && host.clock_ >= ramp.start && host.clock_ < ramp.start + ramp.frames)
      return ControlRefusal::kWithinRamp;
  }
  ModuleHost::ControlSlot& slot = host.control_slots_[pin];
  if (!slot.pending) host.pending_controls_.push_back(pin);  // room for every pin was made at Open
  slot.pending = true;
  slot.value = value;
  return ControlRefusal::kNone;
}

void ModuleAudio::ProcessBlock(int32_t count) noexcept {
  host_.ProcessStretch(0, count);
}

void ModuleAudio::ProcessStretch(int32_t first, int32_t count) noexcept {
  host_.ProcessStretch(first, count);
}

// Only a streamed input has a buffer the caller fills. Constant and unset inputs give null, and so
// does every pin before Open.
float* ModuleAudio::InputBuffer(int32_t pin) noexcept {
  const ModuleHost& host = host_;
  if (host.lifecycle_ == ModuleHost::Lifecycle::kMade || pin < 0 ||
      static_cast<std::size_t>(pin) >= host.inputs_.size()) {
    return nullptr;
  }
  return host.inputs_[pin].kind == ModuleHost::InputKind::kStreamed ? host_.side().PinBuffer(pin) : nullptr;
}

// Only sample outputs have a buffer to read after a stretch. Value outputs and inputs give null.
const float* ModuleAudio::OutputBuffer(int32_t pin) noexcept {
  const ModuleHost& host = host_;
  if (host.lifecycle_ == ModuleHost::Lifecycle::kMade || pin < 0 ||
      static_cast<std::size_t>(pin) >= host.description_.pins.size()) {
    return nullptr;
  }
  const PinDescription& description = host.description_.pins[pin];
  return description.is_output() && description.datatype == ox2::DT_FSAMPLE ? host_.side().PinBuffer(pin)
                                                                            : nullptr;
}

int32_t ModuleAudio::ReportedStatus(int32_t pin) const noexcept {
  const ModuleHost& host = host_;
  // The pin range comes from the HostSide's pin count, which Open sets through Prepare. A return
  // of -1 stands for no report.
  if (host.lifecycle_ == ModuleHost::Lifecycle::kMade || pin < 0 || pin >= host.side().pin_count()) return -1;
  return host.side().reported_status[pin];
}

int32_t ModuleAudio::ReportedClock(int32_t pin) const noexcept {
  const ModuleHost& host = host_;
  // Out of range or not yet opened gives clock 0.
  if (host.lifecycle_ == ModuleHost::Lifecycle::kMade || pin < 0 || pin >= host.side().pin_count()) return 0;
  return host.side().reported_clock[pin];
}

int64_t ModuleAudio::clock() const noexcept {
  return host_.clock_;
}

int32_t ModuleAudio::block_size() const noexcept {
  return host_.block_size_;
}

bool ModuleAudio::asleep() const noexcept {
  return host_.asleep_;
}

}  // namespace orvex
