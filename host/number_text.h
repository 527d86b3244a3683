#pragma once

#include <cstdint>
#include <string>

namespace orvex {

// Numbers read and written as text, the same in every locale: a module runs
// inside hosts that call setlocale (a comma-decimal LC_NUMERIC among them),
// and its defaults, value lists, files and messages always use '.'.

// Number parsing for texts from the command line and from module
// descriptions: the whole text must be the number (surrounding blanks
// allowed). A decimal is in plain notation ("0.68", "-5", "+.5", "1e3"); no
// hexadecimal floats, infinities or NaNs, and nothing beyond the range of a
// double or below its smallest normal magnitude (other than zero).
bool ParseWholeNumber(const std::string& text, int32_t& number);
bool ParseDecimal(const std::string& text, double& number);

// What printf's "%.<precision>g" and "%.<precision>f" write in the C locale.
std::string GeneralText(double number, int precision = 6);
std::string FixedText(double number, int precision);

// The text without leading and trailing blanks.
std::string Trimmed(const std::string& text);

}  // namespace orvex
