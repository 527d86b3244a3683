/*
 * Converts between text and the PinValue written to a pin, chosen by the pin's datatype. Samples
 * are stored as floats divided by kSampleUnitsPerValue; switches, choices and whole numbers go in
 * the integer member. ParsePinValue dispatches on the datatype and ParseDefaultValue applies it to
 * a pin's default text. PinValueFromNumber maps a float to the same forms, and PinValueText writes
 * a value back as text.
 */
#include "host/pin_value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "host/choice_list.h"
#include "host/number_text.h"
#include "host/ox_interfaces.h"

namespace orvex {

namespace {

// The magnitude from which a double rounds to an infinite float: halfway
// between the largest float and 2^128.
const double kFloatOverflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);

bool ParseSample(const PinDescription& pin, const std::string& text, PinValue& value, std::string& error) {
  double number = 0.0;
  if (!ParseDecimal(text, number)) {
    error = PinLabel(pin) + " takes a number, not '" + text + "'";
    return false;
  }
  const double module_value = number / kSampleUnitsPerValue;
  // Numbers from kFloatOverflow upward would round to infinity in the cast below; the limit
  // applies to the value after scaling, not to the typed number.
  if (std::fabs(module_value) >= kFloatOverflow) {
    error = PinLabel(pin) + ": " + Trimmed(text) +
            " is beyond what a 32-bit float holds (a tenth of it must lie within +-3.4e38)";
    return false;
  }
  value.sample = static_cast<float>(module_value);
  return true;
}

bool ParseChoiceNumber(const PinDescription& pin, const std::string& text, PinValue& value,
                       std::string& error) {
  int32_t number = 0;
  // A whole number that is no choice's value falls through to the error that lists the labels.
  if (ParseWholeNumber(text, number) && FindChoiceByValue(pin.choices, number)) {
    value.integer = number;
    return true;
  }
  error = PinLabel(pin) + ": '" + text + "' is not one of its choices (" + ChoiceLabels(pin.choices) + ")";
  return false;
}

bool ParseSwitch(const PinDescription& pin, const std::string& text, PinValue& value, std::string& error) {
  std::string word = Trimmed(text);
  // The words are case-sensitive: "On" matches neither list and then fails as a number. Any
  // nonzero number is on, so "5" and "-1" both give 1.
  if (word == "on" || word == "ON" || word == "true") {
    value.integer = 1;
    return true;
  }
  if (word == "off" || word == "OFF" || word == "false") {
    value.integer = 0;
    return true;
  }
  int32_t number = 0;
  if (!ParseWholeNumber(word, number)) {
    error = PinLabel(pin) + " takes on, off or a whole number, not '" + text + "'";
    return false;
  }
  value.integer = number != 0 ? 1 : 0;
  return true;
}

bool ParseInteger(const PinDescription& pin, const std::string& text, PinValue& value, std::string& error) {
  if (!ParseWholeNumber(text, value.integer)) {
    error = PinLabel(pin) + " takes a whole number, not '" + text + "'";
    return false;
  }
  // DT_ENUM is held to the 16-bit range; DT_INT takes any 32-bit whole number.
  if (pin.datatype == ox2::DT_ENUM && (value.integer < -32768 || value.integer > 32767)) {
    error = PinLabel(pin) + ": " + text + " is outside the range -32768 to 32767";
    return false;
  }
  return true;
}

// The float's shortest round-trip decimal, read back as a double.
double AsTyped(float number) {
  // Going through the shortest decimal gives the double a user would type: 0.1f becomes 0.1 rather
  // than 0.10000000149..., so scaling yields the same float ParseSample gives for the text "0.1".
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, number);
  double typed = number;
  std::from_chars(text, written.ptr, typed);
  return typed;
}

int32_t NearestWhole(float number, double lowest, double highest) {
  // NaN and infinities map to 0; finite numbers are clamped to the range and then rounded half
  // away from zero, so 2.5 gives 3 and -40000 for an enum gives -32768.
  if (!std::isfinite(number)) return 0;
  return static_cast<int32_t>(
      std::lround(std::fmin(std::fmax(static_cast<double>(number), lowest), highest)));
}

}  // namespace

bool IsSettable(const PinDescription& pin) {
  switch (pin.datatype) {
    case ox2::DT_ENUM:
    case ox2::DT_BOOL:
    case ox2::DT_FSAMPLE:
    case ox2::DT_INT:
      return true;
    default:
      return false;
  }
}

bool ParsePinValue(const PinDescription& pin, const std::string& text, PinValue& value, std::string& error) {
  switch (pin.datatype) {
    case ox2::DT_FSAMPLE:
      return ParseSample(pin, text, value, error);
    case ox2::DT_BOOL:
      return ParseSwitch(pin, text, value, error);
    case ox2::DT_INT:
      return ParseInteger(pin, text, value, error);
    case ox2::DT_ENUM:
      // An enum without a choice list takes any whole number in the 16-bit range; with choices, a
      // label is tried before a number.
      if (pin.choices.empty()) return ParseInteger(pin, text, value, error);
      if (const Choice* choice = FindChoiceByLabel(pin.choices, Trimmed(text))) {
        value.integer = choice->value;
        return true;
      }
      return ParseChoiceNumber(pin, text, value, error);
    default:
      error =
          PinLabel(pin) + " has data type " + std::to_string(pin.datatype) + ", which the host cannot set";
      return false;
  }
}

bool ParseDefaultValue(const PinDescription& pin, PinValue& value, std::string& error) {
  value = PinValue();
  if (!pin.has_default) return true;
  // The default of a choice pin is read only as a choice's number, never as its label.
  if (pin.datatype == ox2::DT_ENUM && !pin.choices.empty()) {
    if (ParseChoiceNumber(pin, pin.default_text, value, error)) return true;
    error = PinLabel(pin) + ": default '" + pin.default_text + "' is not the number of a choice";
    return false;
  }
  if (ParsePinValue(pin, pin.default_text, value, error)) return true;
  error = PinLabel(pin) + ": cannot read its default '" + pin.default_text + "'";
  return false;
}

PinValue PinValueFromNumber(const PinDescription& pin, float number) {
  PinValue value;
  switch (pin.datatype) {
    case ox2::DT_FSAMPLE:
      value.sample = std::isfinite(number) ? static_cast<float>(AsTyped(number) / kSampleUnitsPerValue)
                                           : number / static_cast<float>(kSampleUnitsPerValue);
      break;
    case ox2::DT_BOOL:
      value.integer = number != 0.0f ? 1 : 0;
      break;
    case ox2::DT_ENUM:
      value.integer =
          NearestWhole(number, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
      break;
    default:
      value.integer =
          NearestWhole(number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      break;
  }
  return value;
}

std::string PinValueText(const PinDescription& pin, const PinValue& value) {
  if (pin.datatype == ox2::DT_FSAMPLE) {
    // GeneralText's default precision gives six significant digits.
    return GeneralText(static_cast<double>(value.sample) * kSampleUnitsPerValue);
  }
  if (pin.datatype == ox2::DT_ENUM) {
    // An integer that matches no choice falls through to its plain number.
    if (const Choice* choice = FindChoiceByValue(pin.choices, value.integer)) return choice->label;
  }
  return std::to_string(value.integer);
}

}  // namespace orvex
