// The host level of the test support: a module library loaded and its module
// driven through the host library's ModuleHost and its audio face, as the
// command-line tool and the LV2 bridge drive it, with pins named and values
// written as a user writes them. For the model and render tests and the
// benchmark. Anything that fails while setting up stops the program with
// its message (SetUpFailed).
//
// Tests that make raw calls on a module's record work one level down
// (tests/support/record_rig.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/module_host.h"
#include "host/module_library.h"

namespace oxtest {

// Pin names (or numbers) with the values to give them.
using PinSettings = std::vector<std::pair<std::string, std::string>>;

class HostRig {
 public:
  // Loads the library at `path` for this rig alone (a module's library-wide
  // state starts afresh with every rig) and describes its module.
  explicit HostRig(const std::string& path);
  // The same, with `settings` as starting values and the `streamed` inputs
  // streamed, their buffers holding the same noise every block; opened at
  // `sample_rate` and `block_size`.
  HostRig(const std::string& path, const PinSettings& settings, const std::vector<std::string>& streamed,
          float sample_rate, int32_t block_size);
  ~HostRig();
  HostRig(const HostRig&) = delete;
  HostRig& operator=(const HostRig&) = delete;

  orvex::ModuleHost& host() { return *host_; }
  orvex::ModuleAudio& audio() { return host_->audio(); }

  // The number of the pin named by `name` (or its number).
  int32_t Pin(const std::string& name);
  // `text` read as the value of the pin.
  orvex::PinValue Value(int32_t pin, const std::string& text);
  // Before Open: the pin's starting value, or the caller streams it.
  void Set(const std::string& name, const std::string& text);
  void Stream(const std::string& name);
  void Open(float sample_rate, int32_t block_size);
  // The pin changes to the value `text` at sample `clock`.
  void ChangeAt(int64_t clock, const std::string& name, const std::string& text);
  // Processes `blocks` whole blocks.
  void Run(int32_t blocks);

 private:
  std::unique_ptr<orvex::ModuleLibrary> library_;
  std::unique_ptr<orvex::ModuleHost> host_;
};

}  // namespace oxtest
