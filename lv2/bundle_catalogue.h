// The plug-ins a bundle holds: one per module library in its "modules"
// folder, in the order of their file names.
#pragma once

#include <lv2/core/lv2.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace oxlv2 {

// The LV2 descriptor of one module library. A standard-layout record with
// the descriptor first, so the descriptor's address that a host passes back
// to `instantiate` is the entry's.
struct PluginEntry {
  LV2_Descriptor descriptor{};
  const char* library_path = nullptr;
};
static_assert(std::is_standard_layout<PluginEntry>::value, "the descriptor's address is the entry's");

// The folder, inside a bundle, that holds the module libraries.
constexpr const char kModuleFolder[] = "modules";

class BundleCatalogue {
 public:
  // Lists `bundle_path`/modules; each entry's descriptor takes `entry_points`
  // with the entry's own URI.
  BundleCatalogue(const std::string& bundle_path, const LV2_Descriptor& entry_points);
  std::size_t size() const { return plugins_.size(); }
  // Null past the last entry.
  const LV2_Descriptor* Descriptor(uint32_t index) const;

 private:
  struct Plugin {
    std::string uri;
    std::string library_path;
    PluginEntry entry;  // points into the two above
  };
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

// The module library files in `folder` (names ending in ".so"), sorted.
std::vector<std::string> ModuleLibraryFiles(const std::string& folder);

}  // namespace oxlv2
