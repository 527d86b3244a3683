#pragma once

#include <cstdint>
#include <string>

#include "host/module_description.h"

namespace orvex {

// Sample pins carry their value in tenths of the unit their name and default
// text use.
inline constexpr double kSampleUnitsPerValue = 10.0;

// A value the host gives an input pin: a float for sample pins (what every
// sample of the pin's buffer holds), an integer for value pins.
struct PinValue {
  float sample = 0.0f;
  int32_t integer = 0;
};

// Whether the host can give this pin a value (sample, choice, switch and
// integer pins).
bool IsSettable(const PinDescription& pin);

// Reads a value as a user writes it, in the pin's own units:
// - a sample pin: a decimal number, in the units of the pin's name; the float
//   the module sees is a tenth of it ("6" on "Wet" is 0.6);
// - a choice pin: one of its labels or, when the text is no label, the number
//   of one of its choices;
// - an integer or switch pin: a whole number (a switch also takes on/off).
// Returns false with `error` naming what is wrong.
bool ParsePinValue(const PinDescription& pin, const std::string& text, PinValue& value, std::string& error);

// Reads a pin's default text. Default texts give a choice pin's number, not a
// label (the rate list's default "10" is position 10).
bool ParseDefaultValue(const PinDescription& pin, PinValue& value, std::string& error);

// A value as a host's control carries it: a number in the pin's own units.
// A sample pin's module value is a tenth of the number, worked out from the
// shortest decimal text that gives back the same float, so that a control
// set to 0.68 gives the module what the text "0.68" gives ParsePinValue
// (a tenth of the float itself can round otherwise). Choice, integer and
// switch pins take the nearest whole number within the data type's range
// (a switch is 1 for anything but 0); a number that is not finite is 0
// there. Allocates nothing.
PinValue PinValueFromNumber(const PinDescription& pin, float number);

// The value as a user would write it ("6", "Triangle").
std::string PinValueText(const PinDescription& pin, const PinValue& value);

}  // namespace orvex
