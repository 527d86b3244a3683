// How the modules' pins become LV2 ports: symbols, kinds, ranges in the
// pins' own units, defaults and scale points.
#include "lv2/port_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "host/choice_list.h"
#include "host/module_host.h"
#include "host/module_library.h"
#include "host/ox_interfaces.h"

namespace {

using oxlv2::Port;
using oxlv2::PortKind;

// An empty vector on a load failure makes the caller's ASSERT on the port count stop the test.
std::vector<Port> PortsOf(const char* library_path) {
  std::string error;
  auto library = orvex::ModuleLibrary::Load(library_path, error);
  // The host is loaded only from a loaded library; error keeps the message of whichever step
  // failed.
  auto host = library ? orvex::ModuleHost::Load(*library, error) : nullptr;
  EXPECT_TRUE(host) << error;
  return host ? oxlv2::LayOutPorts(host->description()) : std::vector<Port>();
}

std::vector<std::string> Symbols(const std::vector<Port>& ports) {
  std::vector<std::string> symbols;
  for (const Port& port : ports) symbols.push_back(port.symbol);
  return symbols;
}

// Names are lowercased, each run of other characters becomes one underscore, ends are trimmed, a
// leading digit gets "pin_", empty becomes "pin"; the two UTF-8 bytes of ü collapse to one
// underscore.
TEST(PortLayoutTest, SymbolsComeFromPinNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"In L", "in_l"},
      {"PreDly1(ms)", "predly1_ms"},
      {"On|Off", "on_off"},
      {"Drift.Out", "drift_out"},
      {"  --Gain--  ", "gain"},
      {"Analogue Drift Rate(s)", "analogue_drift_rate_s"},
      {"2nd Voice", "pin_2nd_voice"},
      {"", "pin"},
      {"Grün", "gr_n"},
  };
  for (const auto& [name, symbol] : cases) EXPECT_EQ(oxlv2::SymbolFromName(name), symbol) << name;
}

TEST(PortLayoutTest, TheChorusHasFourAudioPortsAndSixteenControls) {
  const std::vector<Port> ports = PortsOf(OX_CHORUS_LIBRARY);
  EXPECT_EQ(
      Symbols(ports),
      (std::vector<std::string>{
          "in_l",         "in_r",     "out_l",    "out_r",    "predly1_ms", "predly2_ms",     "maxdelay1_ms",
          "maxdelay2_ms", "voicemix", "wet",      "dry",      "spread",     "rate1_hz",       "rate2_hz",
          "rate2_hz_2",   "mod1wave", "mod2wave", "mod3wave", "enabled",    "modulation_mode"}));
  // Four audio ports and sixteen controls, every pin of the chorus becoming a port.
  ASSERT_EQ(ports.size(), 20u);
  const PortKind kinds[] = {PortKind::kAudioInput, PortKind::kAudioInput, PortKind::kAudioOutput,
                            PortKind::kAudioOutput};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    EXPECT_EQ(ports[i].index, i);
    // For the chorus each port's index equals its pin number.
    EXPECT_EQ(ports[i].pin, static_cast<int32_t>(i));
    EXPECT_EQ(ports[i].kind, i < 4 ? kinds[i] : PortKind::kControlInput) << i;
  }
  struct Range {
    std::size_t port;
    double minimum, maximum, default_value;
  };
  // Wet and Dry admit the vibrato recipe's 20, the rates the external
  // sources' -5 to 5; the switch is the host's bypass, 1 enabled.
  for (const Range& r :
       {Range{4, 0, 100, 10}, Range{7, 0, 100, 9}, Range{8, 0, 10, 5}, Range{9, 0, 20, 6}, Range{10, 0, 20, 8},
        Range{12, -5, 5, 0.68}, Range{14, -5, 5, 0.34}, Range{18, 0, 1, 1}, Range{19, 0, 1, 0}}) {
    const Port& port = ports[r.port];
    SCOPED_TRACE(port.symbol);
    EXPECT_TRUE(port.has_range);
    EXPECT_EQ(port.minimum, r.minimum);
    EXPECT_EQ(port.maximum, r.maximum);
    EXPECT_EQ(port.default_value, r.default_value);
  }
  // Wet's whole-number default does not make it an integer port.
  EXPECT_FALSE(ports[9].integer);
  EXPECT_TRUE(ports[18].enabled);
  EXPECT_TRUE(ports[18].toggled);
  // Although the On|Off pin has choices, the port is a plain toggle, so hosts show no scale
  // points.
  EXPECT_TRUE(ports[18].choices.empty());
  EXPECT_EQ(ports[19].choices[1].label, "External Source");
  EXPECT_EQ(ports[13].name, "Rate2(Hz)");
  EXPECT_EQ(ports[14].name, "Pan Rate(Hz)") << "a name of its own beside the first Rate2(Hz)";
  const std::pair<std::size_t, const char*> units[] = {{4, "units:ms"}, {12, "units:hz"}, {9, ""}, {0, ""}};
  // Wet and the audio input carry no unit, an empty string.
  for (const auto& [port, unit] : units) EXPECT_EQ(ports[port].unit, unit) << port;
  const std::tuple<std::size_t, const char*, const char*> sides[] = {
      {0, "in", "left"}, {1, "in", "right"}, {2, "out", "left"}, {3, "out", "right"}, {9, "", ""}};
  for (const auto& [port, group, side] : sides) {
    EXPECT_EQ(ports[port].group, group) << port;
    EXPECT_EQ(ports[port].side, side) << port;
  }
}

// The host's bypass toggle sets the On|Off pin's ON and OFF choices; every
// other control carries its number as the pin's value.
TEST(PortLayoutTest, TheEnabledPortSetsTheOnOffChoices) {
  std::string error;
  auto library = orvex::ModuleLibrary::Load(OX_CHORUS_LIBRARY, error);
  ASSERT_TRUE(library) << error;
  auto host = orvex::ModuleHost::Load(*library, error);
  ASSERT_TRUE(host) << error;
  const std::vector<Port> ports = oxlv2::LayOutPorts(host->description());
  // The On|Off pin behind port 18.
  const orvex::PinDescription& on_off = host->description().pins[18];
  // 1 and 0.75 give choice 0, 0 and 0.25 give choice 1.
  const std::pair<float, int32_t> cases[] = {{1.0f, 0}, {0.0f, 1}, {0.75f, 0}, {0.25f, 1}};
  for (const auto& [number, choice] : cases) {
    EXPECT_EQ(oxlv2::PortValue(ports[18], on_off, number).integer, choice) << number;
  }
  // For Wet the port's 6.5 reaches the pin as the sample 0.65.
  EXPECT_EQ(oxlv2::PortValue(ports[9], host->description().pins[9], 6.5f).sample, 0.65f);
}

TEST(PortLayoutTest, FractionLabelsBecomeDecimals) {
  const std::pair<const char*, const char*> cases[] = {
      {"1/100", "0.01"}, {"1/10", "0.10"}, {"1/3", "0.33"}, {"1/2", "0.50"},
      {"40", "40"},      {"Sine", "Sine"}, {"1/0", "1/0"}};
  for (const auto& [label, shown] : cases) EXPECT_EQ(oxlv2::ScalePointLabel(label), shown) << label;
}

TEST(PortLayoutTest, TheDriftOutputIsAnAudioPortAndItsChoicesKeepTheirNumbers) {
  const std::vector<Port> ports = PortsOf(OX_DRIFT_LIBRARY);
  EXPECT_EQ(Symbols(ports), (std::vector<std::string>{"analogue_drift_depth", "analogue_drift_rate_s",
                                                      "drift_out", "active", "update_output_rate"}));
  ASSERT_EQ(ports.size(), 5u);
  EXPECT_EQ(ports[2].kind, PortKind::kAudioOutput);
  EXPECT_EQ(ports[0].kind, PortKind::kControlInput);
  // Depth is a plain range from -10 to 10.
  EXPECT_EQ(ports[0].minimum, -10.0) << "a negative depth mirrors the drift";
  EXPECT_EQ(ports[0].maximum, 10.0);
  EXPECT_EQ(ports[1].unit, "units:s");
  // Rate(s) is set by position in its choice list, 0 to 14, while update_output_rate's range and
  // default are the choices' own numbers, 1 to 64.
  EXPECT_EQ(ports[1].default_value, 10.0) << "position 10, the choice \"4\"";
  EXPECT_EQ(ports[1].maximum, 14.0);
  EXPECT_EQ(ports[4].minimum, 1.0);
  EXPECT_EQ(ports[4].maximum, 64.0);
  EXPECT_EQ(ports[4].default_value, 4.0);
  ASSERT_EQ(ports[4].choices.size(), 7u);
  EXPECT_EQ(ports[4].choices[6].value, 64);
}

// A null default_text means the pin has no default; only enumerated pins have their list parsed
// into choices.
orvex::PinDescription Pin(int32_t number, const char* name, int32_t direction, int32_t datatype,
                           const char* default_text, const char* list, int32_t flags = 0) {
  orvex::PinDescription pin;
  pin.number = number;
  pin.name = name;
  pin.direction = direction;
  pin.datatype = datatype;
  pin.has_default = default_text != nullptr;
  pin.default_text = default_text ? default_text : "";
  pin.value_list = list;
  pin.flags = flags;
  std::string error;
  if (datatype == ox2::DT_ENUM) {
    EXPECT_TRUE(orvex::ParseChoiceList(list, pin.choices, error)) << error;
  }
  return pin;
}

// Pins the host cannot set and outputs that are no sample streams get no
// port; a default outside its range widens it; an unreadable range text
// leaves a sample pin at 0 to 10; names taken again are numbered.
TEST(PortLayoutTest, OtherPinsAndOddDescriptions) {
  orvex::ModuleDescription description;
  // Pin 0's default 12 lies outside 0 to 10, pin 1's range text is unreadable, pin 4 is a host
  // value and pin 5 an output that is no sample stream.
  description.pins = {
      Pin(0, "Gain", ox2::DR_IN, ox2::DT_FSAMPLE, "12", "10,0,10,0"),
      Pin(1, "Gain", ox2::DR_IN, ox2::DT_FSAMPLE, "1", "loud,soft"),
      Pin(2, "Gain", ox2::DR_IN, ox2::DT_BOOL, "1", ""),
      Pin(3, "Count", ox2::DR_IN, ox2::DT_INT, "3", ""),
      Pin(4, "Note", ox2::DR_IN, ox2::DT_HOST_VALUE, nullptr, ""),
      Pin(5, "Level", ox2::DR_OUT, ox2::DT_INT, nullptr, ""),
      Pin(6, "Side In", ox1::DR_DIRECTION_3, ox2::DT_FSAMPLE, "0", "", ox2::IO_AUDIO_INPUT),
  };
  const std::vector<Port> ports = oxlv2::LayOutPorts(description);
  // The second and third Gain become gain_2 and gain_3; pins 4 and 5 have no port.
  EXPECT_EQ(Symbols(ports), (std::vector<std::string>{"gain", "gain_2", "gain_3", "count", "side_in"}));
  ASSERT_EQ(ports.size(), 5u);
  // The default 12 raises the maximum from 10 to 12.
  EXPECT_EQ(ports[0].maximum, 12.0);
  EXPECT_EQ(ports[1].minimum, 0.0);
  EXPECT_EQ(ports[1].maximum, 10.0);
  EXPECT_TRUE(ports[2].toggled);
  EXPECT_TRUE(ports[2].integer);
  EXPECT_EQ(ports[2].default_value, 1.0);
  EXPECT_TRUE(ports[3].integer);
  EXPECT_FALSE(ports[3].has_range);
  EXPECT_EQ(ports[3].default_value, 3.0);
  EXPECT_EQ(ports[4].kind, PortKind::kAudioInput) << "an input of another direction";
  // Port indices stay contiguous while pin keeps the pin's own number, here 6.
  EXPECT_EQ(ports[4].index, 4u);
  EXPECT_EQ(ports[4].pin, 6);
}

TEST(PortLayoutTest, PluginUrisComeFromTheLibraryFileName) {
  // The URI is urn:orvex: plus the library file's name without directory or .so.
  EXPECT_EQ(oxlv2::PluginUri("/bundle/modules/chorus.so"), "urn:orvex:chorus");
  EXPECT_EQ(oxlv2::PluginUri("drift.so"), "urn:orvex:drift");
}

}  // namespace
