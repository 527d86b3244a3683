/*
 * Writes the Turtle texts of an LV2 bundle: the manifest that lists plug-ins and presets, each
 * plug-in's description, and its preset file. PluginTurtle writes the plug-in's facts, then one
 * node per port through WritePort, with WriteControlFacts adding defaults, ranges, properties and
 * scale points to control ports, and finally each stereo group once through WriteGroups. Text
 * always goes through StringLiteral and fractional numbers through NumberLiteral, so the output
 * does not depend on the global locale. PresetsTurtle starts each preset from every port's default
 * and overlays its settings, stopping at the first setting it cannot map.
 */
#include "lv2/turtle_writer.h"

#include <cctype>
#include <charconv>
#include <locale>
#include <sstream>

#include "host/pin_lookup.h"
#include "lv2/plugin_facts.h"

namespace oxlv2 {

namespace {

// Every vocabulary PluginTurtle uses; the blank line at the end separates the prefixes from the
// plug-in's subject.
const char kPrefixes[] =
    "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log:    <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Who makes the plug-ins and under what licence (LICENSE).
const char kMaintainer[] = "the Orvex modules authors";
// An IRI, so it is written without quotes.
const char kLicense[] = "<https://spdx.org/licenses/MIT>";

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  // The lead byte's high bits give the length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4, and a
  // continuation byte (0x80 to 0xBF) or 0xF8 and above gives 0.
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  // A sequence cut off by the end of the text counts as none, so its lead byte is re-encoded as
  // Latin-1.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Each following byte must have the form 10xxxxxx.
    if ((static_cast<unsigned char>(text[at + i]) >> 6) != 0x2) return 0;
  }
  return length;
}

// Escapes the characters Turtle's quoted strings cannot hold as they are; every other byte is
// appended unchanged.
void AppendEscaped(std::string& literal, char c) {
  switch (c) {
    case '"':
      literal += "\\\"";
      break;
    case '\\':
      literal += "\\\\";
      break;
    case '\n':
      literal += "\\n";
      break;
    case '\r':
      literal += "\\r";
      break;
    case '\t':
      literal += "\\t";
      break;
    default:
      literal += c;
  }
}

const char* PortClass(PortKind kind) {
  switch (kind) {
    case PortKind::kAudioInput:
      return "lv2:InputPort , lv2:AudioPort";
    case PortKind::kAudioOutput:
      return "lv2:OutputPort , lv2:AudioPort";
    default:
      return "lv2:InputPort , lv2:ControlPort";
  }
}

// Each fact starts with " ;" so that it continues the port's statement. The default is always
// written, but minimum and maximum only with a range; integer ports also get strict bounds, and
// each choice becomes one scale point with an integer value.
void WriteControlFacts(const Port& port, std::ostream& out) {
  out << " ;\n    lv2:default " << NumberLiteral(port.default_value);
  if (port.has_range) {
    out << " ;\n    lv2:minimum " << NumberLiteral(port.minimum) << " ;\n    lv2:maximum "
        << NumberLiteral(port.maximum);
  }
  if (port.enabled) out << " ;\n    lv2:designation lv2:enabled";
  if (port.integer) out << " ;\n    lv2:portProperty lv2:integer";
  if (port.toggled) out << " ;\n    lv2:portProperty lv2:toggled";
  if (port.integer) out << " ;\n    lv2:portProperty pprops:hasStrictBounds";
  if (!port.unit.empty()) out << " ;\n    units:unit " << port.unit;
  if (port.choices.empty()) return;
  out << " ;\n    lv2:portProperty lv2:enumeration";
  for (const orvex::Choice& choice : port.choices) {
    out << " ;\n    lv2:scalePoint [ rdfs:label " << StringLiteral(ScalePointLabel(choice.label))
        << " ; rdf:value " << choice.value << " ]";
  }
}

// For example, "urn:orvex:delay" with group "in" gives <urn:orvex:delay#in>.
std::string GroupUri(const std::string& uri, const std::string& group) { return "<" + uri + "#" + group + ">"; }

// Closes the node with " ." when it is the last port, which also ends the plug-in's statement, and
// with "," otherwise; a grouped port is also designated pg:left or pg:right from its side.
void WritePort(const std::string& uri, const Port& port, bool last, std::ostream& out) {
  out << "  [\n    a " << PortClass(port.kind) << " ;\n    lv2:index " << port.index << " ;\n    lv2:symbol "
      << StringLiteral(port.symbol) << " ;\n    lv2:name " << StringLiteral(port.name);
  if (!port.group.empty()) {
    out << " ;\n    pg:group " << GroupUri(uri, port.group) << " ;\n    lv2:designation pg:" << port.side;
  }
  if (port.kind == PortKind::kControlInput) WriteControlFacts(port, out);
  out << "\n  ]" << (last ? " .\n" : " ,\n");
}

// Each stereo group once, after the plug-in.
void WriteGroups(const std::string& uri, const std::vector<Port>& ports, std::ostream& out) {
  std::vector<std::string> written;
  for (const Port& port : ports) {
    if (port.group.empty()) continue;
    bool seen = false;
    for (const std::string& group : written) seen = seen || group == port.group;
    if (seen) continue;
    written.push_back(port.group);
    // The group's kind comes from the first port found in it.
    const bool input = port.kind == PortKind::kAudioInput;
    std::string label = port.group;
    // The group is never empty here, so the first character exists; "in" is labelled "In".
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    out << "\n" << GroupUri(uri, port.group) << "\n  a pg:StereoGroup , " << (input ? "pg:InputGroup" : "pg:OutputGroup")
        << " ;\n  lv2:symbol " << StringLiteral(port.group) << " ;\n  rdfs:label " << StringLiteral(label)
        << " .\n";
  }
}

}  // namespace

// Without a format, to_chars writes the shortest text that reads back exactly, independent of the
// locale: 0.5 gives "0.5", 2.0 gives "2", 1e21 gives "1e+21".
std::string NumberLiteral(double number) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, number);
  return std::string(text, written.ptr);
}

std::string StringLiteral(const std::string& text) {
  std::string literal = "\"";
  // Advances by a whole UTF-8 sequence or by a single byte.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text, at);
    if (length > 1) {
      literal.append(text, at, length);
      at += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[at++]);
    if (length == 1) {
      AppendEscaped(literal, static_cast<char>(byte));
    } else {  // Latin-1
      // A byte that starts no sequence is taken as Latin-1 and encoded as two bytes: 0xE9 becomes
      // 0xC3 0xA9.
      literal += static_cast<char>(0xC0 | (byte >> 6));
      literal += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return literal + "\"";
}

// All plug-ins share the one binary, and each has its own description file.
std::string ManifestTurtle(const std::vector<BundleEntry>& entries, const std::string& binary_file,
                           const std::vector<PresetEntry>& presets) {
  std::ostringstream out;
  out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  for (const BundleEntry& entry : entries) {
    out << "\n<" << entry.uri << ">\n  a lv2:Plugin ;\n  lv2:binary <" << binary_file
        << "> ;\n  rdfs:seeAlso <" << entry.description_file << "> .\n";
  }
  for (const PresetEntry& preset : presets) {
    out << "\n<" << preset.uri << ">\n  a pset:Preset ;\n  lv2:appliesTo <" << preset.plugin_uri
        << "> ;\n  rdfs:seeAlso <" << preset.file << "> .\n";
  }
  return out.str();
}

// For example, "urn:orvex:delay" with symbol "slow" gives "urn:orvex:delay#preset-slow".
std::string PresetUri(const std::string& uri, const orvex::Preset& preset) {
  return uri + "#preset-" + preset.symbol;
}

bool PresetsTurtle(const std::string& uri, const orvex::ModuleDescription& description,
                   const std::vector<Port>& ports, const std::vector<const orvex::Preset*>& presets,
                   std::string& turtle, std::string& error) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  for (const orvex::Preset* preset : presets) {
    std::vector<double> numbers;
    // Indexed by port index, so every port's index must be below ports.size().
    for (const Port& port : ports) numbers.push_back(port.default_value);
    for (const orvex::PresetSetting& setting : preset->settings) {
      // When the pin is unknown, LookUpPin's message in `error` becomes the reason reported below.
      const orvex::PinDescription* pin = orvex::LookUpPin(description, setting.pin, error);
      const Port* port = nullptr;
      for (const Port& candidate : ports) {
        if (pin && candidate.pin == pin->number && candidate.kind == PortKind::kControlInput) port = &candidate;
      }
      // A pin with only audio ports, or no port at all, ends the whole call; `turtle` is then left
      // as it was.
      if (!port) {
        error = "preset '" + std::string(preset->symbol) + "': " + (pin ? "no control port for pin " + std::string(setting.pin) : error);
        return false;
      }
      // Writes straight into the port's slot, so a later setting of the same pin replaces an
      // earlier one.
      if (!PortNumber(*port, *pin, setting.value, numbers[port->index], error)) {
        error = "preset '" + std::string(preset->symbol) + "': " + error;
        return false;
      }
    }
    out << "\n<" << PresetUri(uri, *preset) << ">\n  a pset:Preset ;\n  lv2:appliesTo <" << uri
        << "> ;\n  rdfs:label " << StringLiteral(preset->label);
    for (const Port& port : ports) {
      if (port.kind != PortKind::kControlInput) continue;
      // A decimal literal even for whole numbers: hosts restore a preset's
      // values as floats, and some take no other type.
      std::string value = NumberLiteral(numbers[port.index]);
      // "2" becomes "2.0", while "0.5" and "1e+21" are kept as they are.
      if (value.find_first_of(".e") == std::string::npos) value += ".0";
      out << " ;\n  lv2:port [ lv2:symbol " << StringLiteral(port.symbol) << " ; pset:value " << value << " ]";
    }
    out << " .\n";
  }
  turtle = out.str();
  return true;
}

std::string PluginTurtle(const std::string& uri, const orvex::ModuleDescription& description,
                         const std::vector<Port>& ports) {
  std::ostringstream out;
  // Indexes and choice values as Turtle writes integers, whatever the global
  // C++ locale groups digits with; the other numbers go through NumberLiteral.
  out.imbue(std::locale::classic());
  // Without facts, the module's own name and text are used and no class is added beyond
  // lv2:Plugin.
  const PluginFacts* facts = FactsFor(description);
  out << kPrefixes << "<" << uri << ">\n  a lv2:Plugin , doap:Project";
  if (facts) out << " , " << facts->lv2_class;
  out << " ;\n  doap:name " << StringLiteral(facts ? facts->name : description.name)
      << " ;\n  rdfs:comment " << StringLiteral(facts ? facts->comment : description.about)
      << " ;\n  doap:license " << kLicense << " ;\n  doap:maintainer [ foaf:name " << StringLiteral(kMaintainer)
      << " ] ;\n  lv2:minorVersion " << OX_VERSION_MINOR << " ;\n  lv2:microVersion " << OX_VERSION_MICRO
      << " ;\n  lv2:optionalFeature lv2:hardRTCapable , opts:options , urid:map , log:log , bufsz:boundedBlockLength"
      << " ;\n  opts:supportedOption bufsz:maxBlockLength";
  // Without ports the plug-in's statement ends here and no groups are written.
  if (ports.empty()) {
    out << " .\n";
    return out.str();
  }
  out << " ;\n  lv2:port\n";
  for (std::size_t i = 0; i < ports.size(); ++i) WritePort(uri, ports[i], i + 1 == ports.size(), out);
  WriteGroups(uri, ports, out);
  return out.str();
}

}  // namespace oxlv2
