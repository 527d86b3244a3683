// ox_lv2_describe: writes an LV2 bundle's Turtle from the module libraries'
// own description records, at build time.
//
//   ox_lv2_describe BUNDLE_DIR BRIDGE_FILE MODULE_LIBRARY...
//
// Writes BUNDLE_DIR/manifest.ttl, which names BRIDGE_FILE as every plug-in's
// binary and lists every preset, and per module BUNDLE_DIR/<library
// name>.ttl and <library name>-presets.ttl. Exit 0 on success;
// 1 with a message on stderr when a library cannot be loaded or a file
// cannot be written.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/module_host.h"
#include "host/module_library.h"
#include "lv2/port_layout.h"
#include "lv2/turtle_writer.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::cerr << "ox_lv2_describe: cannot write '" << path << "'\n";
  return false;
}

// Loads the library and reads its module's description, opening and closing
// one instance as a host does.
bool ReadDescription(const std::string& path, orvex::ModuleDescription& description) {
  std::string error;
  auto library = orvex::ModuleLibrary::Load(path, error);
  auto host = library ? orvex::ModuleHost::Load(*library, error) : nullptr;
  if (!host || !host->Open(44100.0f, 1024, error)) {
    std::cerr << "ox_lv2_describe: " << error << "\n";
    return false;
  }
  host->Close();
  description = host->description();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: ox_lv2_describe BUNDLE_DIR BRIDGE_FILE MODULE_LIBRARY...\n";
    return 1;
  }
  const std::string bundle = argv[1];
  std::vector<oxlv2::BundleEntry> entries;
  std::vector<oxlv2::PresetEntry> preset_entries;
  for (int i = 3; i < argc; ++i) {
    orvex::ModuleDescription description;
    if (!ReadDescription(argv[i], description)) return 1;
    const std::string uri = oxlv2::PluginUri(argv[i]);
    const std::string name = uri.substr(uri.rfind(':') + 1);
    const std::vector<oxlv2::Port> ports = oxlv2::LayOutPorts(description);
    const std::vector<const orvex::Preset*> presets = orvex::PresetsOf(description.id);
    std::string presets_turtle, error;
    if (!oxlv2::PresetsTurtle(uri, description, ports, presets, presets_turtle, error)) {
      std::cerr << "ox_lv2_describe: " << error << "\n";
      return 1;
    }
    if (!WriteFile(bundle + "/" + name + ".ttl", oxlv2::PluginTurtle(uri, description, ports)) ||
        !WriteFile(bundle + "/" + name + "-presets.ttl", presets_turtle)) {
      return 1;
    }
    entries.push_back({uri, name + ".ttl"});
    for (const orvex::Preset* preset : presets) {
      preset_entries.push_back({oxlv2::PresetUri(uri, *preset), uri, name + "-presets.ttl"});
    }
  }
  return WriteFile(bundle + "/manifest.ttl", oxlv2::ManifestTurtle(entries, argv[2], preset_entries)) ? 0 : 1;
}
