/*
 * Gives display words for pin data types and directions, and builds the label messages use to name
 * a pin. Values without a name are shown by number, for example datatype 9 as "type 9".
 */
#include "host/module_description.h"

#include "host/ox_interfaces.h"

namespace orvex {

std::string DataTypeName(int32_t datatype) {
  switch (datatype) {
    case ox2::DT_ENUM:
      return "choice";
    case ox2::DT_HOST_VALUE:
      return "host value";
    case ox2::DT_BOOL:
      return "switch";
    case ox2::DT_FSAMPLE:
      return "sample";
    case ox2::DT_INT:
      return "integer";
    default:
      return "type " + std::to_string(datatype);
  }
}

std::string DirectionName(int32_t direction) {
  switch (direction) {
    case ox2::DR_IN:
      return "in";
    case ox2::DR_OUT:
      return "out";
    default:
      // Any direction other than output counts as an input, so it is shown as "in" with its raw
      // value, e.g. "in (5)".
      return "in (" + std::to_string(direction) + ")";
  }
}

std::string PinLabel(const PinDescription& pin) {
  return "pin " + std::to_string(pin.number) + " '" + pin.name + "'";
}

}  // namespace orvex
