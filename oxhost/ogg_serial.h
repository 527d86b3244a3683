#pragma once

#include <string>

namespace orvex::oxhost {

// libsndfile numbers an Ogg stream with a serial number it makes from the
// time of day. The closed file at `path` is given a fixed one instead, on
// every page with the page's checksum made anew, so that a render writes
// the same bytes each time. `named` names the output in a message.
bool StampOggSerial(const std::string& path, const std::string& named, std::string& error);

}  // namespace orvex::oxhost
