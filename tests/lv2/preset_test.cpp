// The bundle's presets as a DAW uses them: lilv lists them, builds each
// preset's state from the bundle's Turtle and restores it onto the plug-in's
// ports; the plug-in then renders what oxhost renders with the recipe's
// settings typed on its command line. Every preset of the table is in the
// bundle, and nothing else is.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lv2/turtle_writer.h"
#include "tests/lv2/bridge_rigs.h"

namespace {

using namespace oxtest;

// A lilv world over the build tree's bundle and LV2's own vocabulary.
class World {
 public:
  World() : world_(lilv_world_new()) {
    LilvNode* path = lilv_new_string(world_, OX_LV2_PATH ":/usr/lib/lv2");
    lilv_world_set_option(world_, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    lilv_world_load_all(world_);
  }
  ~World() { lilv_world_free(world_); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  LilvWorld* get() { return world_; }

 private:
  LilvWorld* world_;
};

// The presets lilv finds for the plug-in: label by URI.
std::map<std::string, std::string> ListedPresets(World& world, const std::string& uri) {
  std::map<std::string, std::string> listed;
  LilvNode* plugin_uri = lilv_new_uri(world.get(), uri.c_str());
  LilvNode* preset_class = lilv_new_uri(world.get(), LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world.get(), LILV_NS_RDFS "label");
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), plugin_uri);
  EXPECT_NE(plugin, nullptr) << uri;
  if (plugin) {
    LilvNodes* presets = lilv_plugin_get_related(plugin, preset_class);
    LILV_FOREACH(nodes, i, presets) {
      const LilvNode* preset = lilv_nodes_get(presets, i);
      lilv_world_load_resource(world.get(), preset);
      LilvNode* name = lilv_world_get(world.get(), preset, label, nullptr);
      listed[lilv_node_as_uri(preset)] = name ? lilv_node_as_string(name) : "";
      lilv_node_free(name);
    }
    lilv_nodes_free(presets);
  }
  lilv_node_free(label);
  lilv_node_free(preset_class);
  lilv_node_free(plugin_uri);
  return listed;
}

struct Restoring {
  Settings values;
  LV2_URID float_type;
};

// lilv hands each port's value as an atom of type Float.
void TakePortValue(const char* symbol, void* user_data, const void* value, uint32_t size, uint32_t type) {
  auto& restoring = *static_cast<Restoring*>(user_data);
  EXPECT_EQ(type, restoring.float_type) << symbol;
  if (type == restoring.float_type && size == sizeof(float)) {
    restoring.values[symbol] = *static_cast<const float*>(value);
  }
}

// The port values lilv restores from the preset, by symbol.
Settings RestoredValues(World& world, const std::string& preset_uri) {
  UridMap map;
  LilvNode* preset = lilv_new_uri(world.get(), preset_uri.c_str());
  lilv_world_load_resource(world.get(), preset);
  LilvState* state =
      lilv_state_new_from_world(world.get(), static_cast<LV2_URID_Map*>(map.feature()->data), preset);
  Restoring restoring{{}, map.Map(LV2_ATOM__Float)};
  Settings& values = restoring.values;
  EXPECT_NE(state, nullptr) << preset_uri;
  if (state) lilv_state_restore(state, nullptr, TakePortValue, &restoring, 0, nullptr);
  lilv_state_free(state);
  lilv_node_free(preset);
  return values;
}

struct PluginCase {
  const char* uri;
  const char* library;
  const char* module_id;
};

const PluginCase kPlugins[] = {
    {"urn:orvex:chorus", OX_CHORUS_LIBRARY, "Zarn_Chorus 1.3"},
    {"urn:orvex:drift", OX_DRIFT_LIBRARY, "Analogue_Drift_Emulation_Nuvo2006"},
};

TEST(PresetTest, LilvListsEveryPresetOfTheTableWithItsLabel) {
  World world;
  for (const PluginCase& plugin : kPlugins) {
    std::map<std::string, std::string> expected;
    for (const orvex::Preset* preset : orvex::PresetsOf(plugin.module_id)) {
      expected[oxlv2::PresetUri(plugin.uri, *preset)] = preset->label;
    }
    EXPECT_FALSE(expected.empty()) << plugin.uri;
    EXPECT_EQ(ListedPresets(world, plugin.uri), expected) << plugin.uri;
  }
}

// Restored by lilv onto every control port, a preset renders what oxhost
// renders with its settings, whatever the ports held before (here the
// values of another preset, or every port moved off its default).
TEST(PresetTest, ARestoredPresetRendersAsTheRecipeTypedToOxhost) {
  World world;
  BridgeBinary binary(OX_LV2_BUNDLE);
  const std::size_t length = 6000;
  const std::vector<std::vector<float>> inputs = {NoiseSignal(length, 11), NoiseSignal(length, 12)};
  for (const PluginCase& plugin : kPlugins) {
    for (const orvex::Preset* preset : orvex::PresetsOf(plugin.module_id)) {
      SCOPED_TRACE(preset->symbol);
      const Settings restored = RestoredValues(world, oxlv2::PresetUri(plugin.uri, *preset));
      std::vector<std::vector<float>> expected;
      {
        Reference reference(plugin.library, {}, kBlock, preset->settings);
        expected = reference.Render(inputs, length);
      }
      BridgeRig rig(binary, plugin.uri, plugin.library);
      ASSERT_TRUE(rig.ok());
      Settings scrambled;
      for (const auto& [symbol, value] : restored) scrambled[symbol] = value + 1.0f;
      rig.Set(scrambled);
      rig.Set(restored);
      ASSERT_EQ(restored.size(), rig.Ports(oxlv2::PortKind::kControlInput).size()) << "every control port";
      rig.plugin().Activate();
      EXPECT_EQ(rig.Render(inputs, length, {kBlock}), expected);
    }
  }
}

}  // namespace
