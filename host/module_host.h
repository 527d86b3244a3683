#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_side.h"
#include "host/module_boundary.h"
#include "host/module_description.h"
#include "host/pin_value.h"

namespace orvex {

class ModuleHost;

// The audio thread's face of a ModuleHost: what a real-time thread may call
// once the instance is open (an LV2 run, the render loop). Nothing here
// allocates, takes a lock, waits, makes a system call (the module's own
// code aside), throws or deals in text; a refusal is a code. Everything it
// touches was made when the instance was opened: pin buffers, the slots of
// the controls, room for their changes. One thread at a time drives an
// instance: the set-up face's calls never overlap these.
class ModuleAudio {
 public:
  enum class ControlRefusal { kNone, kNotOpen, kNoSuchPin, kNotAControl, kWithinRamp };

  // [audio-thread] A constant input pin takes `value` at the first sample
  // the next ProcessStretch processes; a later value before then replaces
  // it. Each pin has one slot, so any number of calls needs no memory.
  ControlRefusal SetControl(int32_t pin, const PinValue& value) noexcept;

  // [audio-thread] Processes the next `count` samples (1 to the block size)
  // as one block.
  void ProcessBlock(int32_t count) noexcept;
  // [audio-thread] The same for the next `count` samples as a stretch of a
  // block that starts `first` samples earlier: the buffers hold the stretch
  // from element `first` (first + count at most the block size), and the
  // module sees the block's start as the clock of element 0. Stretches in
  // a row from element 0 up to the block size make one block split at
  // their boundaries, as a host splits a block at its events. Anything
  // else is ignored.
  void ProcessStretch(int32_t first, int32_t count) noexcept;

  // [audio-thread] The buffer the caller fills for a streamed input, or
  // reads for a sample output (elements 0 to the block size - 1); null for
  // other pins and before Open. The addresses stay put until Close.
  float* InputBuffer(int32_t pin) noexcept;
  const float* OutputBuffer(int32_t pin) noexcept;
  // [audio-thread] The last status the module reported for a pin (-1 before
  // any) and its clock.
  int32_t ReportedStatus(int32_t pin) const noexcept;
  int32_t ReportedClock(int32_t pin) const noexcept;
  // [audio-thread] The clock of the next sample to process.
  int64_t clock() const noexcept;
  int32_t block_size() const noexcept;
  // [audio-thread] Whether the module asked to sleep and is not called.
  bool asleep() const noexcept;

 private:
  friend class ModuleHost;
  explicit ModuleAudio(ModuleHost& host) : host_(host) {}
  ModuleHost& host_;
};

// Drives one module instance of either generation as a host does: describes
// it, opens it, gives its input pins values (from their default texts, as
// set, or changed at given sample clocks), processes blocks and exposes the
// output buffers and the statuses the module reported. Knows nothing of files.
//
// Two faces: this class is the set-up face, for the main thread (load,
// describe, open, schedule automation, close; errors as text); audio()
// is the audio thread's.
//
// Sample pins the caller streams (audio inputs) are filled by the caller
// before each block; every other input pin holds a constant value that the
// host writes into its buffer or variable and announces with a pin event.
class ModuleHost {
 public:
  // [main-thread] Creates an instance of the library's module and reads its
  // description. The library must outlive the host.
  static std::unique_ptr<ModuleHost> Load(const ModuleLibrary& library, std::string& error);
  // [main-thread] The same for an instance created some other way (a module
  // linked in).
  static std::unique_ptr<ModuleHost> Connect(std::unique_ptr<ModuleBoundary> instance, std::string& error,
                                             int32_t repeated_pins = 0);
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  // [any thread] Fixed once loaded.
  const ModuleDescription& description() const { return description_; }
  // [main-thread] The pin named by its number or its name (LookUpPin); null
  // with `error` set when there is none, or when the name is shared by
  // several pins.
  const PinDescription* FindPin(const std::string& number_or_name, std::string& error) const;

  // [main-thread] Before Open: an input pin's starting value instead of its
  // default, or that the caller streams a sample input.
  bool SetInitialValue(int32_t pin, const PinValue& value, std::string& error);
  bool StreamInput(int32_t pin, std::string& error);
  // [main-thread] By default the sample outputs of a sleeping module hold
  // what it last wrote. After this call they read zero for every sample it
  // is not called for, as a host whose output buffers do not keep their
  // contents needs.
  void ZeroOutputsWhileAsleep() { zero_outputs_while_asleep_ = true; }

  // [main-thread] Sets rate and block size, opens the instance and
  // schedules every input pin's starting event at clock 0. Makes all the
  // audio face needs.
  bool Open(float sample_rate, int32_t block_size, std::string& error);
  bool is_open() const { return lifecycle_ == Lifecycle::kOpen; }
  float sample_rate() const { return sample_rate_; }
  int32_t block_size() const { return block_size_; }

  // [main-thread] Changes a constant input pin at `clock` (not before the
  // current clock).
  bool ScheduleChange(int64_t clock, int32_t pin, const PinValue& value, std::string& error);
  // [main-thread] Moves a constant sample input linearly, as a host's
  // smoothed control does, from the value it has before `clock` (after the
  // changes scheduled so far: schedule a pin's changes in time order) to
  // `value` over `frames` samples: sample clock + k holds from + (value -
  // from) * (k + 1) / frames.
  // The pin streams from `clock` and is static at `value` from clock +
  // frames on. No other change of the pin may fall inside the ramp.
  bool ScheduleRamp(int64_t clock, int32_t pin, const PinValue& value, int64_t frames, std::string& error);

  // [main-thread] The audio thread's face; usable once Open has succeeded.
  ModuleAudio& audio() { return audio_; }

  // [main-thread] Ends the instance (also done on destruction).
  void Close();

 private:
  struct PinChange {
    int64_t clock;
    int32_t pin;
    int32_t status;
    PinValue value;
  };
  enum class InputKind { kConstant, kStreamed, kUnset };
  // While a block's changes are applied: where the value of the change being
  // applied ends in the pin's buffer (kNoChange outside that).
  static constexpr int32_t kNoChange = -1;
  struct Input {
    InputKind kind = InputKind::kUnset;
    PinValue value;  // a constant input's latest value
    bool has_value = false;
    int32_t value_end = kNoChange;
  };
  enum class Lifecycle { kMade, kOpen, kClosed };
  struct Ramp {
    int64_t start;
    int64_t frames;
    int32_t pin;
    float from;
    float to;
  };

  friend class ModuleAudio;
  // A control's value waiting for the next stretch.
  struct ControlSlot {
    bool pending = false;
    PinValue value;
  };

  ModuleHost(std::unique_ptr<ModuleBoundary> instance, ModuleDescription description);
  HostSide& side() { return instance_->side(); }
  const HostSide& side() const { return instance_->side(); }
  // Generation 1 queues the events it is sent ahead of their clock and
  // splits its blocks itself; generation 2 takes each event when its clock
  // has come, so the host splits its process calls there.
  bool EventsGoAhead() const { return description_.generation == 1; }
  bool CheckInput(int32_t pin, std::string& error) const;
  void PrepareInputBuffers(int64_t start, int64_t end, int32_t first) noexcept;
  bool CheckChange(int64_t clock, int32_t pin, std::string& error) const;
  bool CheckOutsideRamps(int64_t clock, int32_t pin, std::string& error) const;
  // Inserts a change in clock order; the set-up face's insertions keep room
  // for one more change per pin, which the audio face's controls use.
  void InsertChange(const PinChange& change);
  void KeepRoomForControls();
  // The controls set since the last stretch, as changes at its first sample.
  void TakeControls() noexcept;
  void ProcessStretch(int32_t first, int32_t count) noexcept;
  float ValueBefore(int64_t clock, int32_t pin) const;
  void WriteRamps(int64_t start, int64_t end, int32_t first_element) noexcept;
  void DeliverChange(const PinChange& change) noexcept;
  void RunStretch(int64_t clock, int32_t offset, int32_t count) noexcept;
  void SilenceOutputs(int32_t offset, int32_t count) noexcept;
  void FollowModuleReports() noexcept;

  std::unique_ptr<ModuleBoundary> instance_;
  ModuleDescription description_;
  std::vector<Input> inputs_;       // per pin; outputs and pins the host cannot set are kUnset
  std::vector<PinChange> changes_;  // in clock order; those before next_change_ are done
  std::size_t next_change_ = 0;
  std::vector<float*> sample_outputs_;  // the buffers of the sample outputs
  // Constant sample pins whose buffers changed within the last block, with
  // the value they end it with.
  struct Refill {
    int32_t pin;
    float value;
  };
  std::vector<Refill> refill_;
  std::vector<Ramp> ramps_;  // scheduled or running, in the order scheduled
  std::vector<ControlSlot> control_slots_;  // per pin, made at Open
  std::vector<int32_t> pending_controls_;   // pins whose slot is pending; room for all made at Open
  float sample_rate_ = 0.0f;
  int32_t block_size_ = 0;
  int64_t clock_ = 0;
  bool any_streamed_ = false;
  bool asleep_ = false;
  bool zero_outputs_while_asleep_ = false;
  Lifecycle lifecycle_ = Lifecycle::kMade;
  ModuleAudio audio_{*this};
};

}  // namespace orvex
