// Drives the built bridge as an LV2 host does: loads the bundle's binary,
// asks lv2_lib_descriptor for its plug-ins, instantiates one and calls its
// entry points. Each object loads the binary anew.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oxtest {

// A URID map of the host's own, for the options feature.
class UridMap {
 public:
  UridMap();
  const LV2_Feature* feature() const { return &feature_; }
  LV2_URID Map(const char* uri);

 private:
  static LV2_URID MapEntry(LV2_URID_Map_Handle handle, const char* uri);
  std::vector<std::string> uris_;
  LV2_URID_Map map_;
  LV2_Feature feature_;
};

// The host features that announce a maximum block length.
class BlockLengthFeatures {
 public:
  explicit BlockLengthFeatures(int32_t max_block);
  const LV2_Feature* const* features() const { return features_.data(); }

 private:
  UridMap map_;
  int32_t max_block_;
  LV2_Options_Option options_[2];
  LV2_Feature options_feature_;
  std::vector<const LV2_Feature*> features_;
};

class BridgeBinary {
 public:
  // Loads `bundle`/orvex_bridge.so and its library descriptor.
  explicit BridgeBinary(const std::string& bundle);
  ~BridgeBinary();
  BridgeBinary(const BridgeBinary&) = delete;
  BridgeBinary& operator=(const BridgeBinary&) = delete;

  bool loaded() const { return library_ != nullptr; }
  const std::string& bundle() const { return bundle_; }
  // The plug-ins in descriptor order.
  std::vector<std::string> Uris() const;
  // The descriptors the older entry lv2_descriptor gives, in its order.
  std::vector<const LV2_Descriptor*> OlderEntryDescriptors() const;
  const LV2_Descriptor* Find(const std::string& uri) const;

 private:
  std::string bundle_;
  void* handle_ = nullptr;
  const LV2_Lib_Descriptor* library_ = nullptr;
};

// One instance: instantiated, connected to buffers of its own by port index
// (or to a caller's), activated; cleaned up at the end.
class Plugin {
 public:
  Plugin(const BridgeBinary& binary, const std::string& uri, double rate,
         const LV2_Feature* const* features = nullptr);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool ok() const { return handle_ != nullptr; }
  void Connect(uint32_t port, void* data) { descriptor_->connect_port(handle_, port, data); }
  void Activate() { descriptor_->activate(handle_); }
  void Run(uint32_t count) { descriptor_->run(handle_, count); }
  void Deactivate() { descriptor_->deactivate(handle_); }

 private:
  const LV2_Descriptor* descriptor_ = nullptr;
  LV2_Handle handle_ = nullptr;
};

}  // namespace oxtest
