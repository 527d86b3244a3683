/*
 * Reads a module's input pins in the user's terms. SampleRange takes the smallest and largest
 * numbers of a sample pin's comma-separated value list, PinUnit finds a bracketed unit at the end
 * of the pin's name, and ValuesInWords joins both into a description. For choice pins, ChoiceText
 * drops a trailing unit from a setting when the rest is a label, and TwoReadingsWarning flags a
 * bare number that names one choice by label and another by number.
 */
#include "oxhost/pin_range.h"

#include <algorithm>
#include <cctype>

#include "host/choice_list.h"
#include "host/number_text.h"
#include "host/ox_interfaces.h"
#include "host/pin_roles.h"

namespace orvex::oxhost {

namespace {

// The units a pin name may end in, in brackets.
constexpr const char* kUnits[] = {"ms", "Hz", "s"};

// One label that begins with a digit is enough.
bool LabelsAreNumbers(const std::vector<Choice>& choices) {
  return std::any_of(choices.begin(), choices.end(), [](const Choice& choice) {
    return !choice.label.empty() && std::isdigit(static_cast<unsigned char>(choice.label[0]));
  });
}

// A choice as the user reads it: its label and the pin's unit ("1/3 s").
std::string WithUnit(const PinDescription& pin, const std::string& label) {
  const std::string unit = PinUnit(pin);
  return unit.empty() ? label : label + " " + unit;
}

}  // namespace

bool SampleRange(const PinDescription& pin, double& low, double& high) {
  if (pin.datatype != ox2::DT_FSAMPLE || pin.value_list.empty()) return false;
  bool any = false;
  std::string::size_type start = 0;
  // Running while start <= size means a list ending in a comma yields a last, empty piece, which
  // must parse like any other or the whole range is refused.
  while (start <= pin.value_list.size()) {
    auto comma = pin.value_list.find(',', start);
    auto end = comma == std::string::npos ? pin.value_list.size() : comma;
    double number = 0.0;
    // A piece that does not parse gives false even if low and high were already written.
    if (!ParseDecimal(pin.value_list.substr(start, end - start), number)) return false;
    // The first number sets both ends: "5,0.1,5,0.1" gives low 0.1 and high 5.
    low = any ? std::min(low, number) : number;
    high = any ? std::max(high, number) : number;
    any = true;
    start = end + 1;
  }
  return any;
}

std::string PinUnit(const PinDescription& pin) {
  for (const char* unit : kUnits) {
    const std::string bracketed = "(" + std::string(unit) + ")";
    // The name must be longer than the brackets, so a name that is only "(ms)" has no unit; "(ms)"
    // never matches "(s)", so the order of kUnits does not matter.
    if (pin.name.size() > bracketed.size() &&
        pin.name.compare(pin.name.size() - bracketed.size(), bracketed.size(), bracketed) == 0) {
      return unit;
    }
  }
  return "";
}

std::string ValuesInWords(const PinDescription& pin) {
  if (!pin.is_input() || IsAudioInput(pin)) return "";
  const std::string unit = PinUnit(pin);
  const std::string after = unit.empty() ? "" : " " + unit;
  switch (pin.datatype) {
    case ox2::DT_FSAMPLE: {
      double low = 0.0, high = 0.0;
      if (!SampleRange(pin, low, high)) return "any number" + after;
      return GeneralText(low) + " to " + GeneralText(high) + after;
    }
    case ox2::DT_ENUM: {
      // A choice pin without choices is described without its unit.
      if (pin.choices.empty()) return "a whole number";
      std::string labels;
      for (const Choice& choice : pin.choices) labels += (labels.empty() ? "" : ", ") + choice.label;
      return labels + after;
    }
    case ox2::DT_BOOL:
      return "on or off";
    case ox2::DT_INT:
      return "a whole number" + after;
    default:
      return "";
  }
}

std::string ChoiceText(const PinDescription& pin, const std::string& text) {
  const std::string unit = PinUnit(pin);
  const std::string given = Trimmed(text);
  // Example with unit "s": "4s" and "4 s" both trim to a text ending in "s" and leave the label
  // "4"; a text no longer than the unit stays.
  if (pin.datatype != ox2::DT_ENUM || unit.empty() || given.size() <= unit.size() ||
      given.compare(given.size() - unit.size(), unit.size(), unit) != 0) {
    return text;
  }
  const std::string label = Trimmed(given.substr(0, given.size() - unit.size()));
  // The label is returned only if a choice has it; otherwise the original, untrimmed text.
  return FindChoiceByLabel(pin.choices, label) != nullptr ? label : text;
}

std::string TwoReadingsWarning(const PinDescription& pin, const std::string& text) {
  int32_t number = 0;
  const std::string given = Trimmed(text);
  // A warning is possible only for choice pins with a numeric label and text that reads as a whole
  // number.
  if (pin.datatype != ox2::DT_ENUM || !LabelsAreNumbers(pin.choices) || !ParseWholeNumber(given, number)) {
    return "";
  }
  const Choice* label = FindChoiceByLabel(pin.choices, given);
  const Choice* numbered = FindChoiceByValue(pin.choices, number);
  // Both readings exist and name different choices; the label reading is the one the library
  // takes.
  if (label != nullptr && numbered != nullptr && label != numbered) {
    return PinLabel(pin) + ": " + given + " is taken as the choice " + WithUnit(pin, label->label) +
           ", not as choice number " + given + " (" + WithUnit(pin, numbered->label) + "); write \"" +
           WithUnit(pin, label->label) + "\" or \"" + WithUnit(pin, numbered->label) + "\" to say which";
  }
  // No label matches, so the number reading is the only one, and the warning says so.
  if (label == nullptr && numbered != nullptr) {
    return PinLabel(pin) + ": " + given + " is taken as choice number " + given + ", " +
           WithUnit(pin, numbered->label) + ", not as " + WithUnit(pin, given) + " (no choice is " +
           WithUnit(pin, given) + "); write \"" + WithUnit(pin, numbered->label) + "\" to say so";
  }
  // Both readings name the same choice, or neither exists: nothing is ambiguous.
  return "";
}

}  // namespace orvex::oxhost
