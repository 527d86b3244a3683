#include "lv2/plugin_facts.h"

namespace oxlv2 {

namespace {

// Chorus pins: 9 Wet, 10 Dry, 12 to 14 the rates (the modulation sources in
// External Source mode), 18 On|Off. Wet and Dry scale the voices and the dry
// signal, so 0 to 20 admits the vibrato recipe's Wet of 20 (twice the
// voices). In External Source mode the rate pins carry the modulation
// itself, -5 to 5 sweeping each voice over its whole delay, so they range
// over -5 to 5 in either mode (a negative rate runs an LFO backwards, 0
// stops it).
const PluginFacts kChorus = {
    "Zarn_Chorus 1.3",
    "lv2:ChorusPlugin",
    "Orvex Chorus",
    "A stereo chorus: two voices read both channels at delays that two sine or triangle LFOs sweep "
    "(or three modulation signals of the host's), a third LFO moves them between left and right, and "
    "Wet, Dry, VoiceMix and Spread mix the result.",
    {{9, nullptr, true, 0.0, 20.0},
     {10, nullptr, true, 0.0, 20.0},
     {12, nullptr, true, -5.0, 5.0},
     {13, "Rate2(Hz)", true, -5.0, 5.0},
     {14, "Pan Rate(Hz)", true, -5.0, 5.0},
     {18, "Enabled", false, 0.0, 0.0, true}},
};

// Drift pins: 0 the depth. A negative depth mirrors the drift, so the depth
// ranges over -10 to 10.
const PluginFacts kDrift = {
    "Analogue_Drift_Emulation_Nuvo2006",
    "lv2:GeneratorPlugin",
    "Orvex Analogue Drift",
    "A slowly wandering control signal that imitates the pitch drift of analogue oscillators: a random "
    "target drawn every 1/100 to 40 seconds, approached in steps. Route it to a pitch or any other "
    "control.",
    {{0, nullptr, true, -10.0, 10.0}},
};

const PluginFacts* const kKnown[] = {&kChorus, &kDrift};

}  // namespace

const PluginFacts* FactsFor(const orvex::ModuleDescription& description) {
  for (const PluginFacts* facts : kKnown) {
    if (description.id == facts->module_id) return facts;
  }
  return nullptr;
}

}  // namespace oxlv2
