// The Turtle that describes the bundle's plug-ins to LV2 hosts, written from
// the modules' own description records and the port layout.
#pragma once

#include <string>
#include <vector>

#include "host/module_description.h"
#include "lv2/port_layout.h"
#include "presets/module_presets.h"

namespace oxlv2 {

struct BundleEntry {
  std::string uri;
  std::string description_file;  // the plug-in's Turtle, relative to the bundle
};

// Where the manifest finds a plug-in's presets: `file` describes them.
struct PresetEntry {
  std::string uri;  // the preset's
  std::string plugin_uri;
  std::string file;
};

// manifest.ttl: every plug-in with the bridge binary and its description
// file, and every preset with its file.
std::string ManifestTurtle(const std::vector<BundleEntry>& entries, const std::string& binary_file,
                           const std::vector<PresetEntry>& presets = {});

// One plug-in's description: name, comment and ports.
std::string PluginTurtle(const std::string& uri, const orvex::ModuleDescription& description,
                         const std::vector<Port>& ports);

// The plug-in's presets, each setting every control port: the preset's
// settings, the defaults elsewhere, so that restoring one gives the recipe
// whatever was set before. False with `error` set when a preset names a pin
// or value the module does not have.
bool PresetsTurtle(const std::string& uri, const orvex::ModuleDescription& description,
                   const std::vector<Port>& ports, const std::vector<const orvex::Preset*>& presets,
                   std::string& turtle, std::string& error);


// The preset URI of `preset` on the plug-in `uri`.
std::string PresetUri(const std::string& uri, const orvex::Preset& preset);

// A number as the shortest Turtle literal that reads back as the same double.
std::string NumberLiteral(double number);

// A text as a Turtle string literal; bytes that are no UTF-8 are read as Latin-1.
std::string StringLiteral(const std::string& text);

}  // namespace oxlv2
