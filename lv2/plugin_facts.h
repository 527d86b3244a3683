// What the bridge tells LV2 hosts about a plug-in beyond the module's own
// description: how a musician finds it (name, class, comment), and ports
// whose name, range or role the module's pins do not give. The module keeps
// reporting its own names to Orvex; these are the bridge's.
#pragma once

#include <cstdint>
#include <vector>

#include "host/module_description.h"

namespace oxlv2 {

// One pin's port where the bridge says more than the pin.
struct PortFacts {
  int32_t pin;
  const char* name = nullptr;  // the LV2 name, where the pin's name says too little
  // A range that admits the values the manuals' recipes use, where the
  // pin's own is narrower (has_range).
  bool has_range = false;
  double minimum = 0.0;
  double maximum = 0.0;
  // The host's bypass switch: a two-choice pin whose ON and OFF choices the
  // bridge sets from the host's toggle (1 enabled, 0 bypassed).
  bool enabled = false;
};

struct PluginFacts {
  const char* module_id;  // the module type's identifier, as it reports it
  const char* lv2_class;  // the LV2 class beside lv2:Plugin
  const char* name;       // the plug-in name hosts list
  const char* comment;    // what it does, in a sentence or two
  std::vector<PortFacts> ports;
};

// The facts of the module's type; null for a module the bridge knows
// nothing more of (it is then listed with the module's own name).
const PluginFacts* FactsFor(const orvex::ModuleDescription& description);

}  // namespace oxlv2
