// The module description as JSON for scripts.
#include "oxhost/module_json.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/choice_list.h"
#include "host/ox_interfaces.h"

namespace {

TEST(ModuleJsonTest, StringsAreEscapedIntoValidJson) {
  struct Case {
    std::string text;
    std::string json;
  };
  // The fourth text is built with an explicit length of 9 and then has a '\0' appended. A char*
  // constructor would stop at a NUL, and the case needs an embedded NUL to reach the escaper.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a \"quoted\" \\ path", "\"a \\\"quoted\\\" \\\\ path\""},
      {"two\nlines\tand a tab", "\"two\\nlines\\tand a tab\""},
      {std::string("bell\x07 nul", 9) + std::string(1, '\0'), "\"bell\\u0007 nul\\u0000\""},
      {"caf\xE9 \x7F", "\"caf\\u00e9 \\u007f\""},  // 8-bit text read as Latin-1
  };
  for (const Case& c : cases) EXPECT_EQ(orvex::oxhost::JsonString(c.text), c.json);
}

// The printer writes the module fields one per line and each pin as one whole line. The flags
// 0x8C0 print in decimal as 2240. Pin directions 0 and 3 both print as "in" and 1 as "out", with
// the raw number kept in direction_value.
TEST(ModuleJsonTest, EveryPinOnItsLineWithChoicesOrRange) {
  orvex::ModuleDescription description;
  description.generation = 2;
  description.name = "Fake";
  description.id = "fake-id";
  description.about = "one\ntwo";
  description.flags = 0x8C0;
  orvex::PinDescription delay;
  delay.name = "Delay(ms)";
  delay.datatype = ox2::DT_FSAMPLE;
  delay.has_default = true;
  delay.default_text = "10";
  // A four-number value list on a sample pin shows up as "range": [0, 100]. The choice pin gets a
  // "choices" array instead, and the output pin gets neither.
  delay.value_list = "100,0,100,0";
  orvex::PinDescription wave;
  wave.number = 1;
  wave.name = "Wave";
  wave.datatype = ox2::DT_ENUM;
  wave.direction = 3;
  wave.has_default = true;
  wave.default_text = "1";
  wave.value_list = "Sine,Triangle=4";
  std::string error;
  // ParseChoiceList fills wave.choices from "Sine,Triangle=4": Sine takes value 0, and Triangle
  // takes its explicit 4. The expected JSON below lists exactly these two.
  ASSERT_TRUE(orvex::ParseChoiceList(wave.value_list, wave.choices, error));
  // With the default set to the value 4, the JSON prints the default as "Triangle". A choice pin's
  // default is written as the label of the choice with that value.
  wave.default_text = "4";
  orvex::PinDescription out;
  out.number = 2;
  out.name = "Out";
  out.datatype = ox2::DT_FSAMPLE;
  // The output pin has no default, so "default" prints as null. Its "role" prints as "file out",
  // while both inputs print role null.
  out.direction = 1;
  description.pins = {delay, wave, out};

  std::ostringstream json;
  orvex::oxhost::PrintModuleJson(description, json);
  // The whole text is compared, so the layout is fixed too: two-space indents, a comma after every
  // pin line but the last, and a closing newline.
  EXPECT_EQ(
      json.str(),
      "{\n"
      "  \"module\": \"Fake\",\n"
      "  \"id\": \"fake-id\",\n"
      "  \"generation\": 2,\n"
      "  \"flags\": 2240,\n"
      "  \"about\": \"one\\ntwo\",\n"
      "  \"pins\": [\n"
      "    {\"number\": 0, \"direction\": \"in\", \"direction_value\": 0, \"type\": \"sample\", "
      "\"datatype\": 5, "
      "\"name\": \"Delay(ms)\", \"default\": \"10\", \"role\": null, \"value_list\": \"100,0,100,0\", "
      "\"flags\": 0, \"range\": [0, 100]},\n"
      "    {\"number\": 1, \"direction\": \"in\", \"direction_value\": 3, \"type\": \"choice\", "
      "\"datatype\": 0, "
      "\"name\": \"Wave\", \"default\": \"Triangle\", \"role\": null, \"value_list\": \"Sine,Triangle=4\", "
      "\"flags\": 0, \"choices\": [{\"label\": \"Sine\", \"value\": 0}, {\"label\": \"Triangle\", \"value\": "
      "4}]},\n"
      "    {\"number\": 2, \"direction\": \"out\", \"direction_value\": 1, \"type\": \"sample\", "
      "\"datatype\": 5, "
      "\"name\": \"Out\", \"default\": null, \"role\": \"file out\", \"value_list\": \"\", \"flags\": 0}\n"
      "  ]\n"
      "}\n");
}

}  // namespace
