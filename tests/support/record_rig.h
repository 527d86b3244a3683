// The record level of the test support: one module instance driven through
// its raw entries, as a host drives it and with whatever arguments a test or
// a hostile host chooses, through the host library's ModuleBoundary (an
// instance of a loaded module library, or of a module linked into the
// program). The host's side of the callback (clock and block start, the pin
// buffers, what the module reported, the recorded calls) is the boundary's
// HostSide; this class keeps its clocks in step with the calls it makes.
//
// For the framework and contract tests, the robustness tests and the fuzz
// harness. Tests of what a module sounds like drive it one level up, as the
// tool and the bridge do (tests/support/host_rig.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/module_boundary.h"
#include "host/module_library.h"

namespace oxtest {

// The library at `path`, loaded the first time it is asked for and kept for
// the whole program (a module's library-wide state runs on from test to
// test, as in a host). Stops the program with the loader's message when it
// cannot be loaded.
const orvex::ModuleLibrary& LoadedLibrary(const std::string& path);

// The address of the export `name` of the library at `path` (LoadedLibrary),
// for tests that call a library's entries themselves; stops the program when
// there is none.
void* LoadedExport(const std::string& path, const std::string& name);

// Prints what went wrong while setting a module up and ends the program
// with a failure: nothing a test or a measurement could check would mean
// anything after it.
[[noreturn]] void SetUpFailed(const std::string& what);

class RecordRig {
 public:
  // An instance of the library's module; `reported_pins` is what the host
  // answers for its pin count (negative: as many as the module describes),
  // `capacity` the elements of every pin buffer. Every described sample pin
  // is told its buffer (BindSampleBuffers). Null when the module creates no
  // instance. Calls are not recorded.
  static std::unique_ptr<RecordRig> Create(const orvex::ModuleLibrary& library, int32_t reported_pins,
                                           int32_t capacity);
  // An instance of the module of the library at `path` (LoadedLibrary),
  // whose callback calls are recorded from its creation on; stops the
  // program when the module creates none. Buffers are bound only on request.
  RecordRig(const std::string& path, int32_t reported_pins, int32_t capacity);
  // The same for an instance made some other way.
  RecordRig(std::unique_ptr<orvex::ModuleBoundary> instance, int32_t reported_pins, int32_t capacity);
  ~RecordRig();  // closes the instance unless Close came first
  RecordRig(const RecordRig&) = delete;
  RecordRig& operator=(const RecordRig&) = delete;

  int generation() const { return instance_->generation(); }
  void* record() const { return instance_->record(); }
  orvex::HostSide& side() { return instance_->side(); }
  const orvex::HostSide& side() const { return instance_->side(); }
  // Every description the module gives, by description index (read the
  // first time they are needed).
  const std::vector<orvex::PinDescription>& described_pins();
  int32_t reported_pins() const { return side().pin_count(); }
  int32_t capacity() const { return side().block_size(); }
  // The host's buffer of `pin`; null beyond the reported pins.
  float* Buffer(int32_t pin) { return side().PinBuffer(pin); }
  // Every element of the pin's buffer holds `value`.
  void Fill(int32_t pin, float value);
  // Tells the variable of every described sample pin below `most` where its
  // buffer is, as a host does after reading the descriptions; a sample pin
  // the host does not count gets a buffer of its own.
  void BindSampleBuffers(int32_t most = INT32_MAX);

  // A dispatcher call with any opcode; generation 1 answers 32 bits.
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
  // The rate travels in `opt` and the size in `value`; the other argument
  // carries something else on purpose. Each answers what the module did.
  intptr_t SetSampleRate(float rate);
  intptr_t SetBlockSize(int32_t size);
  // MOD_OPEN at the host's current clock.
  intptr_t Open() { return instance_->Open(); }
  // MOD_CLOSE; no call but record() may follow. Answers what the module did.
  intptr_t Close();
  bool closed() const { return closed_; }

  // The host's sample clock: the clock of the next sample to process.
  uint32_t clock() const { return static_cast<uint32_t>(side().sample_clock); }
  // Moves the clock without processing (a host that skipped samples, or an
  // instance opened at a later clock); a block starts there.
  void SkipTo(uint32_t clock);
  // Starts a block whose element `first` holds the sample at clock().
  void StartBlock(int32_t first);
  // The element of the buffers that holds the sample at clock().
  int32_t position() const {
    return static_cast<int32_t>(clock() - static_cast<uint32_t>(side().block_start_clock));
  }

  // A pin's new status (and value) at `clock`: generation 2 takes it now
  // (the host first writes a described value pin's variable), generation 1
  // queues it for its clock.
  void PinEvent(uint32_t clock, int32_t pin, int32_t status, int32_t value = 0);
  // Any event, with the same timing.
  void SendEvent(uint32_t clock, int32_t type, int32_t value1, int32_t value2, intptr_t target);

  // One process call for `count` samples from position() on; the clock
  // moves on by `count`.
  void Process(int32_t count);
  // A block whose element `first` holds the sample at clock(), and one
  // process call for its `count` samples from there.
  void ProcessBlock(int32_t first, int32_t count);
  // One process call for `count` samples from element `offset` of the
  // current block (the clock moves to that element first); a call that
  // reaches the buffers' end starts the next block.
  void ProcessWithinBlock(int32_t offset, int32_t count);
  // The process entry called, the clocks untouched.
  void CallProcessEntry(int32_t offset, int32_t count) { instance_->Process(offset, count); }

 private:
  std::unique_ptr<orvex::ModuleBoundary> instance_;
  std::vector<orvex::PinDescription> described_;
  bool described_read_ = false;
  std::vector<std::unique_ptr<float[]>> spare_buffers_;  // for sample pins the host does not count
  bool closed_ = false;
};

}  // namespace oxtest
