#include "oxhost/pin_range.h"

#include <algorithm>

#include "host/number_text.h"
#include "host/ox_interfaces.h"

namespace orvex::oxhost {

bool SampleRange(const PinDescription& pin, double& low, double& high) {
  if (pin.datatype != ox2::DT_FSAMPLE || pin.value_list.empty()) return false;
  bool any = false;
  std::string::size_type start = 0;
  while (start <= pin.value_list.size()) {
    auto comma = pin.value_list.find(',', start);
    auto end = comma == std::string::npos ? pin.value_list.size() : comma;
    double number = 0.0;
    if (!ParseDecimal(pin.value_list.substr(start, end - start), number)) return false;
    low = any ? std::min(low, number) : number;
    high = any ? std::max(high, number) : number;
    any = true;
    start = end + 1;
  }
  return any;
}

}  // namespace orvex::oxhost
