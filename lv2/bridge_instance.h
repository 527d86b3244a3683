// One LV2 plug-in instance: a module instance of either generation, driven
// through the host library. The LV2 entry points only forward to it.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/module_host.h"
#include "host/module_library.h"
#include "lv2/port_layout.h"

namespace oxlv2 {

class BridgeInstance {
 public:
  // The module's block size when the host announces no maximum block
  // length, and the largest one it is given (longer runs come in pieces).
  static constexpr int32_t kDefaultBlock = 1024;
  static constexpr int32_t kLargestBlock = 65536;

  // Loads the module library, creates and opens one instance at the rate
  // and at the block size the host's options announce. Null with `error` set
  // when any of it fails.
  static std::unique_ptr<BridgeInstance> Create(const std::string& library_path, double sample_rate,
                                                const LV2_Feature* const* features, std::string& error);
  ~BridgeInstance();
  BridgeInstance(const BridgeInstance&) = delete;
  BridgeInstance& operator=(const BridgeInstance&) = delete;

  const std::vector<Port>& ports() const { return ports_; }
  // Where this instance's errors go: the host's log, or standard error.
  LV2_Log_Logger& logger() { return logger_; }
  int32_t block_size() const { return block_size_; }

  // Only stores the address; a port number outside the plug-in is ignored.
  void ConnectPort(uint32_t port, void* data);
  // After a Deactivate, starts a new module instance (the first one is
  // opened by Create); false when that fails.
  bool Activate(std::string& error);
  // Processes `count` samples: changed controls take effect at the first
  // one, the audio inputs are copied into the module's buffers and its
  // outputs back, so a host may pass one buffer as an input and an output,
  // and the module's outputs keep their contents between calls as it
  // expects. No allocation, lock or system call (the module's own code aside).
  void Run(uint32_t count);
  // Closes the module instance; Run then writes silence.
  void Deactivate();

 private:
  struct AudioLink {
    uint32_t port;
    float* module_buffer;
  };
  // A control port, the pin it sets and the number the module has, as bits:
  // Run compares these alone, so that a run whose controls are unchanged
  // costs one load and compare per control.
  struct ControlLink {
    uint32_t port;
    int32_t pin;
    uint32_t sent;
  };
  BridgeInstance(std::unique_ptr<orvex::ModuleLibrary> library, float sample_rate, int32_t block_size);
  bool OpenModule(std::string& error);
  void SendChangedControls();
  void RunStretch(uint32_t done, int32_t count);
  void SilenceOutputs(uint32_t count);

  std::unique_ptr<orvex::ModuleLibrary> library_;
  std::unique_ptr<orvex::ModuleHost> host_;  // null while deactivated
  orvex::ModuleAudio* audio_ = nullptr;       // its audio face, what Run uses
  float sample_rate_;
  int32_t block_size_;
  int32_t position_ = 0;  // where in the module's block the next sample goes
  std::vector<Port> ports_;
  std::vector<void*> connections_;  // per port, as the host connected it
  std::vector<ControlLink> controls_;
  std::vector<AudioLink> inputs_;
  std::vector<AudioLink> outputs_;
  LV2_Log_Logger logger_{};
};

// A logger on the host's log feature; without one it writes to standard
// error.
LV2_Log_Logger HostLogger(const LV2_Feature* const* features);

// The block size the host's features announce (its maximum block length),
// held within 1 to kLargestBlock, or kDefaultBlock.
int32_t AnnouncedBlockSize(const LV2_Feature* const* features);

}  // namespace oxlv2
