// The modules' presets: the manuals' recipes that are settings alone, in one
// table. oxhost renders with them (--preset), the LV2 bundle carries them as
// presets hosts list and restore, and the tests check both against it.
#pragma once

#include <string>
#include <vector>

namespace orvex {

// One pin's value, as `oxhost --set` takes it: a pin name or number and a
// value in the pin's own units or a choice's label.
struct PresetSetting {
  const char* pin;
  const char* value;
};

struct Preset {
  const char* module_id;  // the module type's identifier, as it reports it
  const char* symbol;     // what --preset names; the end of the LV2 preset's URI
  const char* label;      // what hosts list
  std::vector<PresetSetting> settings;
};

// Every preset of every module, in the manuals' order.
const std::vector<Preset>& ModulePresets();
// The presets of one module type.
std::vector<const Preset*> PresetsOf(const std::string& module_id);

}  // namespace orvex
