// The Turtle that describes the bundle's plug-ins to LV2 hosts, written from
// the modules' own description records and the port layout.
#pragma once

#include <string>
#include <vector>

#include "host/module_description.h"
#include "lv2/port_layout.h"

namespace oxlv2 {

struct BundleEntry {
  std::string uri;
  std::string description_file;  // the plug-in's Turtle, relative to the bundle
};

// manifest.ttl: every plug-in with the bridge binary and its description file.
std::string ManifestTurtle(const std::vector<BundleEntry>& entries, const std::string& binary_file);

// One plug-in's description: name, comment and ports.
std::string PluginTurtle(const std::string& uri, const orvex::ModuleDescription& description,
                         const std::vector<Port>& ports);

// A number as the shortest Turtle literal that reads back as the same double.
std::string NumberLiteral(double number);

// A text as a Turtle string literal; bytes that are no UTF-8 are read as Latin-1.
std::string StringLiteral(const std::string& text);

}  // namespace oxlv2
