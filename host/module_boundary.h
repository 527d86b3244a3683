#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_side.h"
#include "host/module_description.h"
#include "host/module_library.h"
#include "host/ox_interfaces.h"

namespace orvex {

// The calls a host makes on one module instance, the same for both interface
// generations, and the only code that makes them: one object per instance,
// holding the instance's record and the HostSide that answers its callback
// calls. A generation-2 instance finds its HostSide through the host handle
// its record carries; a generation-1 record is registered with it from its
// creation until Close.
//
// Everything a block needs (events, process calls) allocates nothing, takes
// no lock and makes no system call, so a real-time thread may drive it.
class ModuleBoundary {
 public:
  virtual ~ModuleBoundary() = default;
  ModuleBoundary(const ModuleBoundary&) = delete;
  ModuleBoundary& operator=(const ModuleBoundary&) = delete;

  // [any thread] 1 for a module made by `main`, 2 for one made by
  // `makeModule`.
  virtual int generation() const = 0;
  // [any thread] The record address the instance passes with every
  // callback call.
  virtual void* record() const = 0;
  HostSide& side() { return side_; }
  const HostSide& side() const { return side_; }

  // [main-thread] A dispatcher call with any opcode; generation 1 answers
  // 32 bits.
  virtual intptr_t Dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) = 0;

  // [main-thread] The module type's name, identifier, about text and flags.
  virtual bool ReadModuleProperties(ModuleDescription& description, std::string& error) = 0;
  // [main-thread] Description `index` into `pin` (all but its number);
  // false when the module describes no pin with that index.
  virtual bool ReadPinDescription(int32_t index, PinDescription& pin) = 0;
  // [main-thread] The descriptions from index 0 up to the first the module
  // refuses, at most `most` of them, each numbered by its index.
  std::vector<PinDescription> ReadPinDescriptions(int32_t most);
  // [any thread] Whether a description with these flags becomes a pin the
  // host numbers.
  virtual bool KeepsPin(int32_t flags) const = 0;

  // [main-thread] The set-up calls, the same opcodes in both generations;
  // each answers what the module answered.
  intptr_t SetSampleRate(float rate);
  intptr_t SetBlockSize(int32_t size);
  intptr_t Open();
  // [main-thread] Ends the instance and answers what its close answered;
  // no call may follow but record(). A second Close answers 0 and does
  // nothing.
  intptr_t Close();

  // [audio-thread] A pin's new status (and, for a value pin, its new value)
  // at sample `clock`. Generation 1 queues the event for its clock, the value in the
  // event. Generation 2 takes it now: the host first writes the value into
  // the variable the pin's description names (`pin_description` may be null
  // for a pin the module does not describe), then sends the event.
  virtual void DeliverPinChange(int32_t clock, int32_t pin, const PinDescription* pin_description,
                                int32_t status, int32_t value) = 0;
  // [audio-thread] Any event, with the same timing.
  virtual void SendEvent(int32_t clock, int32_t type, int32_t value1, int32_t value2, intptr_t target) = 0;

  // [audio-thread] One process call for `count` samples from element
  // `offset` of the pin buffers, through the process entry the module last
  // announced.
  virtual void Process(int32_t offset, int32_t count) = 0;

 protected:
  ModuleBoundary() = default;
  // What a generation does once its instance is closed.
  virtual void Closed() {}

 private:
  HostSide side_;
  bool closed_ = false;
};

// Writes a value pin's value into its module variable as the variable holds
// it: a choice as 16 bits, a switch as one byte (1 or 0), an integer as 32
// bits. Nothing for other data types or a pin without a variable.
void WritePinVariable(const PinDescription& pin, int32_t value);
// Tells a sample pin's variable where the pin's buffer is.
void WriteBufferAddress(void* variable, float* buffer);

// Creates an instance through the generation's exports; null with `error` set
// when the module refuses or hands back something that is no module record.
std::unique_ptr<ModuleBoundary> CreateGeneration1Instance(ox1::OXMainEntry main_entry, std::string& error);
std::unique_ptr<ModuleBoundary> CreateGeneration2Instance(ox2::OXGetModulePropertiesEntry get_properties,
                                                          ox2::OXMakeModuleEntry make_module,
                                                          std::string& error);

// Which generation the library's exports make: 2 with getModuleProperties or
// makeModule, 1 with main, 0 with neither.
int ExportedGeneration(const ModuleLibrary& library);

// Creates an instance of the library's module, choosing the generation by the
// library's exports.
std::unique_ptr<ModuleBoundary> CreateInstance(const ModuleLibrary& library, std::string& error);

}  // namespace orvex
