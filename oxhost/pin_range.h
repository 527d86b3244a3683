#pragma once

#include <string>

#include "host/module_description.h"

namespace orvex::oxhost {

// A sample pin's range as its value list gives it in the pin's own units
// ("100,0,100,0" is 0 to 100, "5,0.1,5,0.1" is 0.1 to 5): the smallest and
// largest of its numbers. False for pins without such a list.
bool SampleRange(const PinDescription& pin, double& low, double& high);

// The unit a pin's name ends in: "ms" for "PreDly1(ms)", "Hz", "s"; empty
// when the name gives none.
std::string PinUnit(const PinDescription& pin);

// What an input takes, as people read it: "0 to 100 ms", "Sine, Triangle",
// "any number", "on or off"; empty for outputs and the audio inputs.
std::string ValuesInWords(const PinDescription& pin);

// The text of a choice pin's setting as the host library reads it: a label
// followed by the pin's unit ("4 s", "4s") is that label; anything else
// stays as given.
std::string ChoiceText(const PinDescription& pin, const std::string& text);

// When a choice pin whose labels are numbers gets a bare whole number, the
// number may be read as a label or as a choice's number: the warning that
// names both readings (the one taken first), or empty when there is one.
std::string TwoReadingsWarning(const PinDescription& pin, const std::string& text);

}  // namespace orvex::oxhost
