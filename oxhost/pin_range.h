#pragma once

#include "host/module_description.h"

namespace orvex::oxhost {

// A sample pin's range as its value list gives it in the pin's own units
// ("100,0,100,0" is 0 to 100, "5,0.1,5,0.1" is 0.1 to 5): the smallest and
// largest of its numbers. False for pins without such a list.
bool SampleRange(const PinDescription& pin, double& low, double& high);

}  // namespace orvex::oxhost
