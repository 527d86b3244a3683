#include "lv2/bridge_instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>

#include "host/pin_value.h"

namespace oxlv2 {

namespace {

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

LV2_Log_Logger HostLogger(const LV2_Feature* const* features) {
  LV2_URID_Map* map = nullptr;
  LV2_Log_Log* log = nullptr;
  lv2_features_query(features, LV2_URID__map, &map, false, LV2_LOG__log, &log, false, nullptr);
  LV2_Log_Logger logger;
  lv2_log_logger_init(&logger, map, log);
  return logger;
}

int32_t AnnouncedBlockSize(const LV2_Feature* const* features) {
  const LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* option = nullptr;
  lv2_features_query(features, LV2_URID__map, &map, false, LV2_OPTIONS__options, &option, false, nullptr);
  if (!map || !option) return BridgeInstance::kDefaultBlock;
  const LV2_URID max_block = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID int_type = map->map(map->handle, LV2_ATOM__Int);
  for (; option->key != 0; ++option) {
    if (option->key != max_block || option->type != int_type || option->size != sizeof(int32_t) ||
        !option->value) {
      continue;
    }
    const int32_t announced = *static_cast<const int32_t*>(option->value);
    return std::clamp(announced, 1, BridgeInstance::kLargestBlock);
  }
  return BridgeInstance::kDefaultBlock;
}

std::unique_ptr<BridgeInstance> BridgeInstance::Create(const std::string& library_path, double sample_rate,
                                                       const LV2_Feature* const* features,
                                                       std::string& error) {
  auto library = orvex::ModuleLibrary::Load(library_path, error);
  if (!library) return nullptr;
  std::unique_ptr<BridgeInstance> instance(
      new BridgeInstance(std::move(library), static_cast<float>(sample_rate), AnnouncedBlockSize(features)));
  instance->logger_ = HostLogger(features);
  if (!instance->OpenModule(error)) return nullptr;
  return instance;
}

BridgeInstance::BridgeInstance(std::unique_ptr<orvex::ModuleLibrary> library, float sample_rate,
                               int32_t block_size)
    : library_(std::move(library)), sample_rate_(sample_rate), block_size_(block_size) {}

BridgeInstance::~BridgeInstance() {
  Deactivate();
}

bool BridgeInstance::OpenModule(std::string& error) {
  auto host = orvex::ModuleHost::Load(*library_, error);
  if (!host) return false;
  std::vector<Port> ports = LayOutPorts(host->description());
  if (!ports_.empty() && ports.size() != ports_.size()) {
    error = "the module describes other pins than before";
    return false;
  }
  for (const Port& port : ports) {
    if (port.kind == PortKind::kAudioInput && !host->StreamInput(port.pin, error)) return false;
  }
  host->ZeroOutputsWhileAsleep();
  if (!host->Open(sample_rate_, block_size_, error)) return false;

  inputs_.clear();
  outputs_.clear();
  controls_.clear();
  for (const Port& port : ports) {
    if (port.kind == PortKind::kAudioInput) inputs_.push_back({port.index, host->audio().InputBuffer(port.pin)});
    if (port.kind == PortKind::kAudioOutput) {
      outputs_.push_back({port.index, const_cast<float*>(host->audio().OutputBuffer(port.pin))});
    }
    if (port.kind == PortKind::kControlInput) {
      controls_.push_back({port.index, port.pin, Bits(static_cast<float>(port.default_value))});
    }
  }
  ports_ = std::move(ports);
  position_ = 0;
  connections_.resize(ports_.size(), nullptr);
  host_ = std::move(host);
  audio_ = &host_->audio();
  return true;
}

void BridgeInstance::ConnectPort(uint32_t port, void* data) {
  if (port < connections_.size()) connections_[port] = data;
}

bool BridgeInstance::Activate(std::string& error) {
  return host_ || OpenModule(error);
}

void BridgeInstance::Deactivate() {
  if (!host_) return;
  audio_ = nullptr;
  host_->Close();
  host_.reset();
}

// The host's stream runs through the module's buffers block after block:
// each call continues the current block where the last one stopped, as a
// stretch of it, so the module sees blocks of its block size split at the
// host's call boundaries, as an Orvex host splits a block at its events.
void BridgeInstance::Run(uint32_t count) {
  if (count == 0) return;
  if (!host_) {
    SilenceOutputs(count);
    return;
  }
  SendChangedControls();
  for (uint32_t done = 0; done < count;) {
    const auto piece = static_cast<int32_t>(
        std::min<uint32_t>(count - done, static_cast<uint32_t>(block_size_ - position_)));
    RunStretch(done, piece);
    done += static_cast<uint32_t>(piece);
    position_ += piece;
    if (position_ == block_size_) position_ = 0;
  }
}

// Every control whose number changed since the module last got one becomes
// a pin change at the current clock, the first sample of this call. Each
// port is read once: a host may write it meanwhile (from its interface's
// thread), and what the module got must be what is remembered as sent, or
// the newer value would never reach it until the port changed again.
void BridgeInstance::SendChangedControls() {
  for (ControlLink& link : controls_) {
    const auto* control = static_cast<const float*>(connections_[link.port]);
    if (!control) continue;
    const float value = *control;
    const uint32_t bits = Bits(value);
    if (bits == link.sent) continue;
    link.sent = bits;
    // Only constant inputs become control ports: the slot takes it.
    audio_->SetControl(link.pin, PortValue(ports_[link.port], host_->description().pins[link.pin], value));
  }
}

void BridgeInstance::RunStretch(uint32_t done, int32_t count) {
  const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
  for (const AudioLink& input : inputs_) {
    const auto* from = static_cast<const float*>(connections_[input.port]);
    if (from) {
      std::memcpy(input.module_buffer + position_, from + done, bytes);
    } else {
      std::memset(input.module_buffer + position_, 0, bytes);
    }
  }
  audio_->ProcessStretch(position_, count);
  for (const AudioLink& output : outputs_) {
    if (auto* to = static_cast<float*>(connections_[output.port])) {
      std::memcpy(to + done, output.module_buffer + position_, bytes);
    }
  }
}

void BridgeInstance::SilenceOutputs(uint32_t count) {
  for (const Port& port : ports_) {
    auto* to = static_cast<float*>(connections_[port.index]);
    if (port.kind == PortKind::kAudioOutput && to) std::fill(to, to + count, 0.0f);
  }
}

}  // namespace oxlv2
