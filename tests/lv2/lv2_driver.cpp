/*
 * Plays the LV2 host to the bridge binary for the tests: UridMap numbers URIs for the map feature,
 * BlockLengthFeatures builds a feature list announcing a maximum block length, BridgeBinary opens
 * the binary and holds its library descriptor, and Plugin instantiates the descriptor found there
 * by URI and cleans it up when destroyed.
 */
#include "tests/lv2/lv2_driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

namespace oxtest {

UridMap::UridMap() : map_{this, MapEntry}, feature_{LV2_URID__map, &map_} {}

// A URID is the URI's position in uris_ plus one, so the first URI gets 1 and 0 is never handed
// out; a URI asked again is found by linear search and keeps its number.
LV2_URID UridMap::Map(const char* uri) {
  for (std::size_t i = 0; i < uris_.size(); ++i) {
    if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
  }
  uris_.push_back(uri);
  return static_cast<LV2_URID>(uris_.size());
}

// The map's handle is this UridMap, set in the constructor.
LV2_URID UridMap::MapEntry(LV2_URID_Map_Handle handle, const char* uri) {
  return static_cast<UridMap*>(handle)->Map(uri);
}

// The option's value points at max_block_, and both lists end with a terminator: options_ with an
// all-zero entry, features_ with nullptr.
BlockLengthFeatures::BlockLengthFeatures(int32_t max_block)
    : max_block_(max_block),
      options_{{LV2_OPTIONS_INSTANCE, 0, map_.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                map_.Map(LV2_ATOM__Int), &max_block_},
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}},
      options_feature_{LV2_OPTIONS__options, options_},
      features_{map_.feature(), &options_feature_, nullptr} {}

BridgeBinary::BridgeBinary(const std::string& bundle) : bundle_(bundle) {
  handle_ = dlopen((bundle + "/orvex_bridge.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle_, nullptr) << dlerror();
  if (!handle_) return;
  auto entry = reinterpret_cast<LV2_Lib_Descriptor_Function>(dlsym(handle_, "lv2_lib_descriptor"));
  EXPECT_NE(entry, nullptr);
  if (entry) library_ = entry(bundle.c_str(), nullptr);
}

BridgeBinary::~BridgeBinary() {
  // Cleanup runs before dlclose because the function lives in the binary.
  if (library_) library_->cleanup(library_->handle);
  if (handle_) dlclose(handle_);
}

std::vector<std::string> BridgeBinary::Uris() const {
  std::vector<std::string> uris;
  for (uint32_t i = 0; library_ && library_->get_plugin(library_->handle, i); ++i) {
    uris.push_back(library_->get_plugin(library_->handle, i)->URI);
  }
  return uris;
}

std::vector<const LV2_Descriptor*> BridgeBinary::OlderEntryDescriptors() const {
  std::vector<const LV2_Descriptor*> descriptors;
  auto entry =
      handle_ ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle_, "lv2_descriptor")) : nullptr;
  EXPECT_NE(entry, nullptr);
  // The older entry is asked until it returns null.
  for (uint32_t i = 0; entry && entry(i); ++i) descriptors.push_back(entry(i));
  return descriptors;
}

const LV2_Descriptor* BridgeBinary::Find(const std::string& uri) const {
  for (uint32_t i = 0; library_; ++i) {
    const LV2_Descriptor* descriptor = library_->get_plugin(library_->handle, i);
    // A null descriptor ends the list, so an unknown URI yields null.
    if (!descriptor || uri == descriptor->URI) return descriptor;
  }
  return nullptr;
}

Plugin::Plugin(const BridgeBinary& binary, const std::string& uri, double rate,
               const LV2_Feature* const* features)
    : descriptor_(binary.Find(uri)) {
  EXPECT_NE(descriptor_, nullptr) << uri;
  if (!descriptor_) return;
  const LV2_Feature* none[] = {nullptr};
  // Without features the plug-in still gets a list: an empty one ended by nullptr.
  handle_ = descriptor_->instantiate(descriptor_, rate, binary.bundle().c_str(), features ? features : none);
}

Plugin::~Plugin() {
  if (handle_) descriptor_->cleanup(handle_);
}

}  // namespace oxtest
