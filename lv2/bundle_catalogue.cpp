/*
 * Builds a bundle's plug-in list by scanning its modules folder for library files, one Plugin per
 * file in name order. Each Plugin owns its URI and library path, and its entry's descriptor copies
 * the shared entry points with URI and library_path pointing into those strings. Plugins sit
 * behind unique_ptr, so those pointers stay put as the vector grows.
 */
#include "lv2/bundle_catalogue.h"

#include <dirent.h>

#include <algorithm>

#include "lv2/port_layout.h"

namespace oxlv2 {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<std::string> ModuleLibraryFiles(const std::string& folder) {
  std::vector<std::string> files;
  DIR* directory = opendir(folder.c_str());
  // A missing or unreadable folder gives no files, so Descriptor answers null for every index.
  if (!directory) return files;
  while (const dirent* entry = readdir(directory)) {
    if (EndsWith(entry->d_name, ".so")) files.push_back(entry->d_name);
  }
  closedir(directory);
  // Sorting makes an index name the same library whatever order readdir returns.
  std::sort(files.begin(), files.end());
  return files;
}

BundleCatalogue::BundleCatalogue(const std::string& bundle_path, const LV2_Descriptor& entry_points) {
  std::string folder = bundle_path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += kModuleFolder;
  for (const std::string& file : ModuleLibraryFiles(folder)) {
    auto plugin = std::make_unique<Plugin>();
    plugin->uri = PluginUri(file);
    plugin->library_path = folder + "/" + file;
    plugin->entry.descriptor = entry_points;
    plugin->entry.descriptor.URI = plugin->uri.c_str();
    plugin->entry.library_path = plugin->library_path.c_str();
    plugins_.push_back(std::move(plugin));
  }
}

const LV2_Descriptor* BundleCatalogue::Descriptor(uint32_t index) const {
  return index < plugins_.size() ? &plugins_[index]->entry.descriptor : nullptr;
}

}  // namespace oxlv2
