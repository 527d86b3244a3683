// The rigs of the bridge tests: the module driven through the host library
// as oxhost drives it (the reference), and through the bridge's descriptor
// as an LV2 host drives it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/module_host.h"
#include "host/module_library.h"
#include "host/pin_value.h"
#include "lv2/bridge_instance.h"
#include "lv2/port_layout.h"
#include "presets/module_presets.h"
#include "tests/lv2/lv2_driver.h"

namespace oxtest {

inline constexpr double kRate = 44100.0;
inline constexpr int32_t kBlock = oxlv2::BridgeInstance::kDefaultBlock;

struct Noise {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state)) * (0.5f / 2147483648.0f);
  }
};

inline std::vector<float> NoiseSignal(std::size_t length, uint32_t seed) {
  Noise noise{seed};
  std::vector<float> signal(length);
  for (float& sample : signal) sample = noise.Next();
  return signal;
}

// Control settings by port symbol, in the ports' own units.
using Settings = std::map<std::string, float>;

// The module through the host library, as oxhost drives it: every setting
// is a starting value, audio inputs stream, stretches as given.
class Reference {
 public:
  Reference(const char* library_path, const Settings& settings, int32_t block,
            const std::vector<orvex::PresetSetting>& typed = {}) {
    std::string error;
    library_ = orvex::ModuleLibrary::Load(library_path, error);
    EXPECT_TRUE(library_) << error;
    host_ = orvex::ModuleHost::Load(*library_, error);
    EXPECT_TRUE(host_) << error;
    for (const oxlv2::Port& port : oxlv2::LayOutPorts(host_->description())) {
      const auto& pin = host_->description().pins[port.pin];
      if (port.kind == oxlv2::PortKind::kAudioInput) {
        EXPECT_TRUE(host_->StreamInput(port.pin, error)) << error;
        inputs_.push_back(port.pin);
      }
      if (port.kind == oxlv2::PortKind::kAudioOutput) outputs_.push_back(port.pin);
      auto setting = settings.find(port.symbol);
      if (setting != settings.end()) {
        EXPECT_TRUE(host_->SetInitialValue(port.pin, oxlv2::PortValue(port, pin, setting->second), error));
      }
    }
    // Values as a user types them to oxhost.
    for (const orvex::PresetSetting& setting : typed) {
      const orvex::PinDescription* pin = host_->FindPin(setting.pin, error);
      orvex::PinValue value;
      EXPECT_TRUE(pin && orvex::ParsePinValue(*pin, setting.value, value, error) &&
                  host_->SetInitialValue(pin->number, value, error))
          << error;
    }
    EXPECT_TRUE(host_->Open(static_cast<float>(kRate), block, error)) << error;
  }

  orvex::ModuleHost& host() { return *host_; }

  // Renders `inputs` (one signal per audio input) in blocks of the block
  // size; one signal per output.
  std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& inputs, std::size_t length) {
    std::vector<std::vector<float>> outputs(outputs_.size(), std::vector<float>(length));
    const auto block = static_cast<std::size_t>(host_->block_size());
    for (std::size_t done = 0; done < length; done += block) {
      const auto count = std::min(block, length - done);
      for (std::size_t i = 0; i < inputs_.size(); ++i) {
        std::copy_n(inputs[i].begin() + done, count, host_->audio().InputBuffer(inputs_[i]));
      }
      host_->audio().ProcessBlock(static_cast<int32_t>(count));
      for (std::size_t o = 0; o < outputs_.size(); ++o) {
        std::copy_n(host_->audio().OutputBuffer(outputs_[o]), count, outputs[o].begin() + done);
      }
    }
    return outputs;
  }

 private:
  std::unique_ptr<orvex::ModuleLibrary> library_;
  std::unique_ptr<orvex::ModuleHost> host_;
  std::vector<int32_t> inputs_;
  std::vector<int32_t> outputs_;
};

// A bridge instance with its control ports connected to values of its own,
// starting at the ports' defaults, and runs of the given lengths.
class BridgeRig {
 public:
  BridgeRig(const BridgeBinary& binary, const std::string& uri, const char* library_path,
            const LV2_Feature* const* features = nullptr)
      : plugin_(binary, uri, kRate, features) {
    std::string error;
    auto library = orvex::ModuleLibrary::Load(library_path, error);
    auto host = library ? orvex::ModuleHost::Load(*library, error) : nullptr;
    EXPECT_TRUE(host) << error;
    if (host) ports_ = oxlv2::LayOutPorts(host->description());
    controls_.resize(ports_.size());
    for (const oxlv2::Port& port : ports_) {
      controls_[port.index] = static_cast<float>(port.default_value);
      if (port.kind == oxlv2::PortKind::kControlInput) plugin_.Connect(port.index, &controls_[port.index]);
    }
  }

  bool ok() const { return plugin_.ok() && !ports_.empty(); }
  Plugin& plugin() { return plugin_; }
  uint32_t Index(const std::string& symbol) const {
    for (const oxlv2::Port& port : ports_) {
      if (port.symbol == symbol) return port.index;
    }
    ADD_FAILURE() << "no port " << symbol;
    return 0;
  }
  std::vector<uint32_t> Ports(oxlv2::PortKind kind) const {
    std::vector<uint32_t> indexes;
    for (const oxlv2::Port& port : ports_) {
      if (port.kind == kind) indexes.push_back(port.index);
    }
    return indexes;
  }
  void Set(const Settings& settings) {
    for (const auto& [symbol, value] : settings) controls_[Index(symbol)] = value;
  }

  // Runs `lengths` in turn (repeated until `length` samples), the inputs
  // copied into one buffer per port, the outputs read back; in place, each
  // output shares the buffer of the input with its position.
  std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& inputs, std::size_t length,
                                         const std::vector<uint32_t>& lengths, bool in_place = false) {
    const auto in_ports = Ports(oxlv2::PortKind::kAudioInput);
    const auto out_ports = Ports(oxlv2::PortKind::kAudioOutput);
    const std::size_t longest = *std::max_element(lengths.begin(), lengths.end());
    std::vector<std::vector<float>> in_buffers(in_ports.size(), std::vector<float>(longest));
    std::vector<std::vector<float>> out_buffers(out_ports.size(), std::vector<float>(longest));
    for (std::size_t i = 0; i < in_ports.size(); ++i) plugin_.Connect(in_ports[i], in_buffers[i].data());
    for (std::size_t o = 0; o < out_ports.size(); ++o) {
      plugin_.Connect(out_ports[o], in_place ? in_buffers[o].data() : out_buffers[o].data());
    }
    std::vector<std::vector<float>> outputs(out_ports.size(), std::vector<float>(length));
    for (std::size_t done = 0, run = 0; done < length; ++run) {
      const std::size_t count = std::min<std::size_t>(lengths[run % lengths.size()], length - done);
      for (std::size_t i = 0; i < in_ports.size(); ++i) {
        std::copy_n(inputs[i].begin() + done, count, in_buffers[i].begin());
      }
      for (auto& buffer : out_buffers) std::fill(buffer.begin(), buffer.end(), 7.0f);
      if (before_run) before_run(done);
      plugin_.Run(static_cast<uint32_t>(count));
      for (std::size_t o = 0; o < out_ports.size(); ++o) {
        const auto& from = in_place ? in_buffers[o] : out_buffers[o];
        std::copy_n(from.begin(), count, outputs[o].begin() + done);
      }
      done += count;
    }
    return outputs;
  }

  // Called with the samples done so far before each run.
  std::function<void(std::size_t)> before_run;

 private:
  Plugin plugin_;
  std::vector<oxlv2::Port> ports_;
  std::vector<float> controls_;
};

}  // namespace oxtest
