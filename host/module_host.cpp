#include "host/module_host.h"

#include <algorithm>
#include <cmath>

#include "host/choice_list.h"
#include "host/pin_lookup.h"
#include "host/sample_fill.h"

namespace orvex {

namespace {

// A module that describes more pins than this is taken to be broken.
constexpr int32_t kMostDescriptions = 4096;
constexpr int32_t kLargestBlock = 1 << 20;

bool ReadPins(ModuleBoundary& instance, int32_t repeated_pins, std::vector<PinDescription>& pins,
              std::string& error) {
  std::vector<PinDescription> described = instance.ReadPinDescriptions(kMostDescriptions);
  for (PinDescription& pin : described) {
    if (!instance.KeepsPin(pin.flags)) continue;
    pin.number = static_cast<int32_t>(pins.size());
    if (pin.datatype == ox2::DT_ENUM && !pin.value_list.empty()) {
      std::string reason;
      if (!ParseChoiceList(pin.value_list, pin.choices, reason)) {
        error = PinLabel(pin) + ": " + reason;
        return false;
      }
    }
    pins.push_back(std::move(pin));
  }
  if (described.size() == static_cast<std::size_t>(kMostDescriptions)) {
    error = "the module describes more than " + std::to_string(kMostDescriptions) + " pins";
    return false;
  }
  if (repeated_pins <= 0) return true;
  const bool last_kept = !described.empty() && instance.KeepsPin(described.back().flags);
  if (!last_kept || (pins.back().flags & ox2::IO_REPEAT_LAST) == 0) {
    error = "the module's last pin does not repeat";
    return false;
  }
  PinDescription repeat = pins.back();
  repeat.variable_address = nullptr;  // each repeat has a value or buffer of its own
  for (int32_t i = 0; i < repeated_pins; ++i) {
    repeat.number = static_cast<int32_t>(pins.size());
    pins.push_back(repeat);
  }
  return true;
}

int32_t ClockOnBoundary(int64_t clock) {
  return static_cast<int32_t>(static_cast<uint32_t>(clock));
}

}  // namespace

std::unique_ptr<ModuleHost> ModuleHost::Load(const ModuleLibrary& library, std::string& error) {
  auto instance = CreateInstance(library, error);
  if (!instance) return nullptr;
  return Connect(std::move(instance), error);
}

std::unique_ptr<ModuleHost> ModuleHost::Connect(std::unique_ptr<ModuleBoundary> instance, std::string& error,
                                                int32_t repeated_pins) {
  ModuleDescription description;
  description.generation = instance->generation();
  if (!instance->ReadModuleProperties(description, error) ||
      !ReadPins(*instance, repeated_pins, description.pins, error)) {
    instance->Close();
    return nullptr;
  }
  return std::unique_ptr<ModuleHost>(new ModuleHost(std::move(instance), std::move(description)));
}

ModuleHost::ModuleHost(std::unique_ptr<ModuleBoundary> instance, ModuleDescription description)
    : instance_(std::move(instance)), description_(std::move(description)) {
  inputs_.resize(description_.pins.size());
  for (const PinDescription& pin : description_.pins) {
    if (pin.is_input() && IsSettable(pin)) inputs_[pin.number].kind = InputKind::kConstant;
  }
}

ModuleHost::~ModuleHost() {
  Close();
}

const PinDescription* ModuleHost::FindPin(const std::string& number_or_name, std::string& error) const {
  return LookUpPin(description_, number_or_name, error);
}

bool ModuleHost::CheckInput(int32_t pin, std::string& error) const {
  if (pin < 0 || static_cast<std::size_t>(pin) >= description_.pins.size()) {
    error = "no pin number " + std::to_string(pin);
    return false;
  }
  const PinDescription& description = description_.pins[pin];
  if (!description.is_input()) {
    error = PinLabel(description) + " is not an input";
    return false;
  }
  if (!IsSettable(description)) {
    error = PinLabel(description) + " has data type " + std::to_string(description.datatype) +
            ", which the host cannot set";
    return false;
  }
  return true;
}

bool ModuleHost::SetInitialValue(int32_t pin, const PinValue& value, std::string& error) {
  if (lifecycle_ != Lifecycle::kMade) {
    error = "the instance is already open";
    return false;
  }
  if (!CheckInput(pin, error)) return false;
  Input& input = inputs_[pin];
  if (input.kind == InputKind::kStreamed) {
    error = PinLabel(description_.pins[pin]) + " is fed from the input signal";
    return false;
  }
  input.value = value;
  input.has_value = true;
  return true;
}

bool ModuleHost::StreamInput(int32_t pin, std::string& error) {
  if (lifecycle_ != Lifecycle::kMade) {
    error = "the instance is already open";
    return false;
  }
  if (!CheckInput(pin, error)) return false;
  if (description_.pins[pin].datatype != ox2::DT_FSAMPLE) {
    error = PinLabel(description_.pins[pin]) + " is not a sample pin";
    return false;
  }
  if (inputs_[pin].has_value) {
    error =
        PinLabel(description_.pins[pin]) + " has a value set and cannot also be fed from the input signal";
    return false;
  }
  inputs_[pin].kind = InputKind::kStreamed;
  any_streamed_ = true;
  return true;
}

bool ModuleHost::Open(float sample_rate, int32_t block_size, std::string& error) {
  if (lifecycle_ != Lifecycle::kMade) {
    error = "the instance has already been opened";
    return false;
  }
  if (!(std::isfinite(sample_rate) && sample_rate > 0.0f)) {
    error = "the sample rate must be a positive number";
    return false;
  }
  if (block_size < 1 || block_size > kLargestBlock) {
    error = "the block size must lie between 1 and " + std::to_string(kLargestBlock);
    return false;
  }
  for (const PinDescription& pin : description_.pins) {
    Input& input = inputs_[pin.number];
    if (input.kind != InputKind::kConstant || input.has_value) continue;
    if (!ParseDefaultValue(pin, input.value, error)) return false;
    input.has_value = true;
  }

  sample_rate_ = sample_rate;
  block_size_ = block_size;
  side().Prepare(static_cast<int32_t>(description_.pins.size()), block_size);
  // The host tells a sample pin's variable where the pin's buffer is.
  for (const PinDescription& pin : description_.pins) {
    if (pin.datatype != ox2::DT_FSAMPLE) continue;
    float* buffer = side().PinBuffer(pin.number);
    if (pin.is_output()) sample_outputs_.push_back(buffer);
    WriteBufferAddress(pin.variable_address, buffer);
  }
  refill_.reserve(2 * description_.pins.size());  // the last block's and this block's

  instance_->SetSampleRate(sample_rate);
  instance_->SetBlockSize(block_size);
  instance_->Open();
  lifecycle_ = Lifecycle::kOpen;
  FollowModuleReports();

  // Every input starts with an event at clock 0: streamed inputs stream,
  // constant ones are static at their starting value.
  std::vector<PinChange> starting;
  for (const PinDescription& pin : description_.pins) {
    const Input& input = inputs_[pin.number];
    if (input.kind == InputKind::kUnset) continue;
    int32_t status = input.kind == InputKind::kStreamed ? ox2::PS_STREAMING : ox2::PS_STATIC;
    starting.push_back({0, pin.number, status, input.value});
  }
  changes_.insert(changes_.begin() + static_cast<std::ptrdiff_t>(next_change_), starting.begin(),
                  starting.end());
  KeepRoomForControls();
  control_slots_.assign(description_.pins.size(), ControlSlot{});
  pending_controls_.reserve(description_.pins.size());
  return true;
}

bool ModuleHost::ScheduleChange(int64_t clock, int32_t pin, const PinValue& value, std::string& error) {
  if (!CheckChange(clock, pin, error)) return false;
  InsertChange({clock, pin, ox2::PS_ONE_CHANGE, value});
  return true;
}

bool ModuleHost::ScheduleRamp(int64_t clock, int32_t pin, const PinValue& value, int64_t frames,
                              std::string& error) {
  if (!CheckChange(clock, pin, error)) return false;
  if (frames < 1) {
    error = "a ramp lasts at least one sample";
    return false;
  }
  const std::string label = PinLabel(description_.pins[pin]);
  if (description_.pins[pin].datatype != ox2::DT_FSAMPLE) {
    error = label + " is not a sample pin and cannot move gradually";
    return false;
  }
  const std::string window = "from sample " + std::to_string(clock) + " to " + std::to_string(clock + frames);
  for (const Ramp& ramp : ramps_) {
    if (ramp.pin == pin && ramp.start < clock + frames && clock < ramp.start + ramp.frames) {
      error = label + " would move twice at once: ramps from sample " + std::to_string(ramp.start) + " to " +
              std::to_string(ramp.start + ramp.frames) + " and " + window;
      return false;
    }
  }
  for (std::size_t i = next_change_; i < changes_.size(); ++i) {
    const PinChange& change = changes_[i];
    if (change.pin == pin && change.status == ox2::PS_ONE_CHANGE && change.clock >= clock &&
        change.clock < clock + frames) {
      error = label + " changes at sample " + std::to_string(change.clock) + ", within its ramp " + window;
      return false;
    }
  }
  ramps_.push_back({clock, frames, pin, ValueBefore(clock, pin), value.sample});
  // The pin streams while it moves and is static again once it has arrived.
  InsertChange({clock, pin, ox2::PS_STREAMING, value});
  InsertChange({clock + frames, pin, ox2::PS_STATIC, value});
  return true;
}

bool ModuleHost::CheckChange(int64_t clock, int32_t pin, std::string& error) const {
  if (lifecycle_ != Lifecycle::kOpen) {
    error = "the instance is not open";
    return false;
  }
  if (!CheckInput(pin, error)) return false;
  if (inputs_[pin].kind != InputKind::kConstant) {
    error = PinLabel(description_.pins[pin]) + " is fed from the input signal";
    return false;
  }
  if (clock < clock_) {
    error = "a change at sample " + std::to_string(clock) + " lies before the current sample " +
            std::to_string(clock_);
    return false;
  }
  return CheckOutsideRamps(clock, pin, error);
}

// After the changes already at the same sample: the later one wins.
void ModuleHost::InsertChange(const PinChange& change) {
  auto later = std::upper_bound(
      changes_.begin() + static_cast<std::ptrdiff_t>(next_change_), changes_.end(), change.clock,
      [](int64_t when, const PinChange& scheduled) { return when < scheduled.clock; });
  changes_.insert(later, change);
  KeepRoomForControls();
}

// Room for one more change per pin than are scheduled: what the audio
// face's controls may add before a stretch, without memory of their own.
void ModuleHost::KeepRoomForControls() { changes_.reserve(changes_.size() + description_.pins.size()); }

// The changes already applied go first (the room they leave is the
// controls'), then each pending control becomes a change at the stretch's
// first sample, after those scheduled there.
void ModuleHost::TakeControls() noexcept {
  if (pending_controls_.empty()) return;
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(next_change_));
  next_change_ = 0;
  for (int32_t pin : pending_controls_) {
    ControlSlot& slot = control_slots_[pin];
    slot.pending = false;
    auto later = std::upper_bound(changes_.begin(), changes_.end(), clock_,
                                  [](int64_t when, const PinChange& scheduled) { return when < scheduled.clock; });
    changes_.insert(later, PinChange{clock_, pin, ox2::PS_ONE_CHANGE, slot.value});
  }
  pending_controls_.clear();
}

bool ModuleHost::CheckOutsideRamps(int64_t clock, int32_t pin, std::string& error) const {
  for (const Ramp& ramp : ramps_) {
    if (ramp.pin == pin && clock >= ramp.start && clock < ramp.start + ramp.frames) {
      error = PinLabel(description_.pins[pin]) + " changes at sample " + std::to_string(clock) +
              ", within its ramp from sample " + std::to_string(ramp.start) + " to " +
              std::to_string(ramp.start + ramp.frames);
      return false;
    }
  }
  return true;
}

// The value of the pin's last change scheduled before `clock`, else its
// current value.
float ModuleHost::ValueBefore(int64_t clock, int32_t pin) const {
  for (std::size_t i = changes_.size(); i-- > next_change_;) {
    if (changes_[i].pin == pin && changes_[i].clock < clock) return changes_[i].value.sample;
  }
  return inputs_[pin].value.sample;
}

// Everything that happens per block is here: the constant sample inputs'
// buffers are brought up to date for the block's changes, then the module is
// called, either once for the whole block with its events sent ahead, or once
// per stretch between events that are delivered at their own clocks.
void ModuleHost::ProcessStretch(int32_t first, int32_t count) noexcept {
  if (lifecycle_ != Lifecycle::kOpen || first < 0 || count < 1 || count > block_size_ - first) return;
  TakeControls();
  const int64_t start = clock_;
  const int64_t end = clock_ + count;
  side().block_start_clock = ClockOnBoundary(start - first);
  PrepareInputBuffers(start, end, first);

  if (EventsGoAhead()) {
    while (next_change_ < changes_.size() && changes_[next_change_].clock < end) {
      DeliverChange(changes_[next_change_++]);
    }
    RunStretch(start, first, count);
  } else {
    int32_t offset = 0;
    while (offset < count) {
      while (next_change_ < changes_.size() && changes_[next_change_].clock == start + offset) {
        DeliverChange(changes_[next_change_++]);
      }
      int32_t stop = count;
      if (next_change_ < changes_.size() && changes_[next_change_].clock < end) {
        stop = static_cast<int32_t>(changes_[next_change_].clock - start);
      }
      RunStretch(start + offset, first + offset, stop - offset);
      offset = stop;
    }
  }
  clock_ = end;
  if (next_change_ == changes_.size()) {
    changes_.clear();
    next_change_ = 0;
  }
}

// Each constant input takes the value of its last change in the block. A
// sample pin's buffer gets each change's value from the change's sample up
// to the pin's next change in the block (or the block's end), so that every
// sample is written once however many changes the block holds; the changes
// are walked from the last to the first to know where each value ends. A
// buffer that changed after the block's first sample holds the block's last
// value from its first sample on in the next block, written up to that
// block's first change of the pin. The stretch's first sample lies at
// element `first` of the buffers.
void ModuleHost::PrepareInputBuffers(int64_t start, int64_t end, int32_t first) noexcept {
  const std::size_t refills = refill_.size();  // the last block's; this block's go behind them
  std::size_t block_end = next_change_;
  while (block_end < changes_.size() && changes_[block_end].clock < end) ++block_end;
  // Most stretches change no buffer: no change falls in them, none is left
  // to refill and no ramp runs.
  if (block_end == next_change_ && refills == 0 && ramps_.empty()) return;
  for (std::size_t i = block_end; i-- > next_change_;) {
    const PinChange& change = changes_[i];
    Input& input = inputs_[change.pin];
    if (input.kind != InputKind::kConstant) continue;  // the caller fills streamed buffers
    const auto from = first + static_cast<int32_t>(change.clock - start);
    int32_t& value_end = input.value_end;
    const bool sample_pin = description_.pins[change.pin].datatype == ox2::DT_FSAMPLE;
    if (value_end == kNoChange) {  // the pin's last change in the block
      input.value = change.value;
      value_end = block_size_;
      if (from > 0 && sample_pin) refill_.push_back({change.pin, change.value.sample});
    }
    if (sample_pin) {
      float* buffer = side().PinBuffer(change.pin);
      FillSamples(buffer + from, buffer + value_end, change.value.sample);
    }
    value_end = from;
  }
  for (std::size_t i = 0; i < refills; ++i) {
    const Refill& refill = refill_[i];
    const int32_t changed = inputs_[refill.pin].value_end;
    float* buffer = side().PinBuffer(refill.pin);
    FillSamples(buffer, buffer + (changed == kNoChange ? block_size_ : changed), refill.value);
  }
  refill_.erase(refill_.begin(), refill_.begin() + static_cast<std::ptrdiff_t>(refills));
  for (std::size_t i = next_change_; i < block_end; ++i) inputs_[changes_[i].pin].value_end = kNoChange;
  if (!ramps_.empty()) WriteRamps(start, end, first);
}

// Over the values the changes wrote, each ramp's samples within the stretch
// (whose first sample lies at element `first_element`); a ramp that has
// arrived is done.
void ModuleHost::WriteRamps(int64_t start, int64_t end, int32_t first_element) noexcept {
  for (const Ramp& ramp : ramps_) {
    const int64_t first = std::max(start, ramp.start);
    const int64_t last = std::min(end, ramp.start + ramp.frames);
    if (first >= last) continue;
    float* buffer = side().PinBuffer(ramp.pin);
    const double distance = static_cast<double>(ramp.to) - ramp.from;
    const auto frames = static_cast<double>(ramp.frames);
    for (int64_t t = first; t < last; ++t) {
      const auto steps_taken = static_cast<double>(t - ramp.start + 1);
      buffer[first_element + (t - start)] = static_cast<float>(ramp.from + distance * steps_taken / frames);
    }
  }
  ramps_.erase(std::remove_if(ramps_.begin(), ramps_.end(),
                              [&](const Ramp& ramp) { return ramp.start + ramp.frames <= end; }),
               ramps_.end());
}

void ModuleHost::DeliverChange(const PinChange& change) noexcept {
  const PinDescription& pin = description_.pins[change.pin];
  const bool sample_pin = pin.datatype == ox2::DT_FSAMPLE;
  if (!EventsGoAhead()) side().sample_clock = ClockOnBoundary(change.clock);
  instance_->DeliverPinChange(ClockOnBoundary(change.clock), change.pin, &pin, change.status,
                              sample_pin ? 0 : change.value.integer);
  asleep_ = false;
  FollowModuleReports();
}

void ModuleHost::RunStretch(int64_t clock, int32_t offset, int32_t count) noexcept {
  if (asleep_) {
    if (zero_outputs_while_asleep_) SilenceOutputs(offset, count);
    return;
  }
  side().sample_clock = ClockOnBoundary(clock);
  instance_->Process(offset, count);
  FollowModuleReports();
}

void ModuleHost::SilenceOutputs(int32_t offset, int32_t count) noexcept {
  for (float* buffer : sample_outputs_) std::fill(buffer + offset, buffer + offset + count, 0.0f);
}

void ModuleHost::FollowModuleReports() noexcept {
  HostSide& reports = side();
  if (reports.sleep_requested) {
    reports.sleep_requested = false;
    // Only generation 2 may ask to sleep. A streamed input changes at every
    // sample, so its module stays awake; so does a module with a ramp to come
    // or running.
    if (description_.generation == 2 && !any_streamed_ && ramps_.empty()) asleep_ = true;
  }
}

void ModuleHost::Close() {
  if (lifecycle_ == Lifecycle::kClosed) return;
  lifecycle_ = Lifecycle::kClosed;
  instance_->Close();
}

}  // namespace orvex
