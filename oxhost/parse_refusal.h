#pragma once

#include <string>
#include <vector>

namespace orvex::oxhost {

// CLI11's refusal of a command line in the tool's own words: what is missing,
// repeated or not expected, and what to give instead, with an example.
// `what` is CLI11's message, `command` the command it was read for (info,
// render or generate; empty for none), `extras` the arguments it did not
// take. Any other refusal keeps CLI11's message.
enum class RefusalKind { kRequired, kValueCount, kNotExpected, kOther };
std::string RefusalText(RefusalKind kind, const std::string& what, const std::string& command,
                        const std::vector<std::string>& extras);

}  // namespace orvex::oxhost
