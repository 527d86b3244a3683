#pragma once

#include <functional>
#include <string>

#include "host/module_description.h"

namespace orvex {

// The pin a user names by its number or its name. A name matches exactly,
// else without regard to case; a name that fits several pins is refused with
// their numbers, and an unknown name is answered with the closest names of
// the pins `suggestible` accepts (of all pins when it is empty or accepts
// none). Null with `error` set when no single pin fits.
using PinFilter = std::function<bool(const PinDescription&)>;
const PinDescription* LookUpPin(const ModuleDescription& description, const std::string& number_or_name,
                                std::string& error, const PinFilter& suggestible = {});

}  // namespace orvex
