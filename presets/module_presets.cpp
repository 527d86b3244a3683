/*
 * A fixed table of named presets for two modules. Each entry holds a module id, a short name, a
 * description and parameter name and value pairs given as text. PresetsOf picks out one module's
 * entries in table order.
 */
#include "presets/module_presets.h"

namespace orvex {

namespace {

// PresetsOf compares these ids with the whole module id, so a preset shows only for an exact
// match.
const char kChorus[] = "Zarn_Chorus 1.3";
const char kDrift[] = "Analogue_Drift_Emulation_Nuvo2006";

}  // namespace

const std::vector<Preset>& ModulePresets() {
  // Being a function-local static, the table is built once, on the first call, and then lives
  // until the program ends. That is what keeps the pointers PresetsOf hands out valid. An empty
  // list, as for "classic", changes no parameter. Values stay text, such as "Triangle", "ON" or
  // "1/100".
  static const std::vector<Preset> presets = {
      {kChorus, "classic", "Classic stereo chorus", {}},
      {kChorus,
       "wide",
       "Subtle widening",
       {{"MaxDelay1(ms)", "2"},
        {"MaxDelay2(ms)", "3"},
        {"Rate1(Hz)", "0.3"},
        {"13", "0.2"},
        {"Wet", "4"},
        {"Dry", "10"}}},
      {kChorus,
       "deep",
       "Deep and slow, triangle sweeps",
       {{"MaxDelay1(ms)", "8"}, {"Rate1(Hz)", "0.25"}, {"Mod1Wave", "Triangle"}, {"Mod2Wave", "Triangle"}}},
      {kChorus,
       "vibrato",
       "Vibrato",
       {{"PreDly1(ms)", "1"},
        {"PreDly2(ms)", "1"},
        {"MaxDelay1(ms)", "1"},
        {"MaxDelay2(ms)", "1"},
        {"Rate1(Hz)", "5"},
        {"13", "5"},
        {"Wet", "20"},
        {"Dry", "0"}}},
      {kChorus,
       "flange",
       "Flanger-style sweep",
       {{"PreDly1(ms)", "1"},
        {"PreDly2(ms)", "1"},
        {"MaxDelay1(ms)", "3"},
        {"MaxDelay2(ms)", "3"},
        {"Rate1(Hz)", "0.2"},
        {"13", "0.2"},
        {"Wet", "10"},
        {"Dry", "5"}}},
      {kChorus,
       "double",
       "Doubling",
       {{"PreDly1(ms)", "25"},
        {"PreDly2(ms)", "40"},
        {"MaxDelay1(ms)", "1"},
        {"MaxDelay2(ms)", "1"},
        {"Spread", "0"},
        {"Wet", "5"}}},
      {kChorus,
       "fixed",
       "Fixed delays through external modulation",
       {{"Modulation Mode", "External Source"}, {"Rate1(Hz)", "5"}, {"13", "-5"}, {"14", "2.5"}}},
      {kDrift, "gentle", "Gentle drift", {{"Analogue Drift Depth", "10"}, {"Active", "ON"}}},
      {kDrift,
       "wander",
       "Slow wander with fine steps",
       {{"Analogue Drift Depth", "5"},
        {"Active", "ON"},
        {"Analogue Drift Rate(s)", "20"},
        {"Update Output Rate", "1"}}},
      {kDrift,
       "steps",
       "Random steps",
       {{"Analogue Drift Depth", "10"},
        {"Active", "ON"},
        {"Analogue Drift Rate(s)", "1/100"},
        {"Update Output Rate", "16"}}},
  };
  return presets;
}

// An id that is not in the table gives an empty list. For kDrift the result is gentle, wander and
// steps, in that order.
std::vector<const Preset*> PresetsOf(const std::string& module_id) {
  std::vector<const Preset*> found;
  for (const Preset& preset : ModulePresets()) {
    // The pointers point into the static table, so callers must not delete them.
    if (module_id == preset.module_id) found.push_back(&preset);
  }
  return found;
}

}  // namespace orvex
