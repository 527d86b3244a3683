#include "lv2/turtle_writer.h"

#include <charconv>
#include <locale>
#include <sstream>

namespace oxlv2 {

namespace {

const char kPrefixes[] =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix rdf:  <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) >> 6) != 0x2) return 0;
  }
  return length;
}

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

void WriteControlFacts(const Port& port, std::ostream& out) {
  out << " ;\n    lv2:default " << NumberLiteral(port.default_value);
  if (port.has_range) {
    out << " ;\n    lv2:minimum " << NumberLiteral(port.minimum) << " ;\n    lv2:maximum "
        << NumberLiteral(port.maximum);
  }
  if (port.integer) out << " ;\n    lv2:portProperty lv2:integer";
  if (port.toggled) out << " ;\n    lv2:portProperty lv2:toggled";
  if (port.choices.empty()) return;
  out << " ;\n    lv2:portProperty lv2:enumeration";
  for (const orvex::Choice& choice : port.choices) {
    out << " ;\n    lv2:scalePoint [ rdfs:label " << StringLiteral(choice.label) << " ; rdf:value "
        << choice.value << " ]";
  }
}

void WritePort(const Port& port, bool last, std::ostream& out) {
  out << "  [\n    a " << PortClass(port.kind) << " ;\n    lv2:index " << port.index << " ;\n    lv2:symbol "
      << StringLiteral(port.symbol) << " ;\n    lv2:name " << StringLiteral(port.name);
  if (port.kind == PortKind::kControlInput) WriteControlFacts(port, out);
  out << "\n  ]" << (last ? " .\n" : " ,\n");
}

}  // namespace

std::string NumberLiteral(double number) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, number);
  return std::string(text, written.ptr);
}

std::string StringLiteral(const std::string& text) {
  std::string literal = "\"";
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
      literal += static_cast<char>(0xC0 | (byte >> 6));
      literal += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return literal + "\"";
}

std::string ManifestTurtle(const std::vector<BundleEntry>& entries, const std::string& binary_file) {
  std::ostringstream out;
  out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  for (const BundleEntry& entry : entries) {
    out << "\n<" << entry.uri << ">\n  a lv2:Plugin ;\n  lv2:binary <" << binary_file
        << "> ;\n  rdfs:seeAlso <" << entry.description_file << "> .\n";
  }
  return out.str();
}

std::string PluginTurtle(const std::string& uri, const orvex::ModuleDescription& description,
                         const std::vector<Port>& ports) {
  std::ostringstream out;
  // Indexes and choice values as Turtle writes integers, whatever the global
  // C++ locale groups digits with; the other numbers go through NumberLiteral.
  out.imbue(std::locale::classic());
  out << kPrefixes << "<" << uri << ">\n  a lv2:Plugin ;\n  doap:name " << StringLiteral(description.name)
      << " ;\n  rdfs:comment " << StringLiteral(description.about)
      << " ;\n  lv2:optionalFeature lv2:hardRTCapable , opts:options , urid:map";
  if (ports.empty()) {
    out << " .\n";
    return out.str();
  }
  out << " ;\n  lv2:port\n";
  for (std::size_t i = 0; i < ports.size(); ++i) WritePort(ports[i], i + 1 == ports.size(), out);
  return out.str();
}

}  // namespace oxlv2
