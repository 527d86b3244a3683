/*
 * Reads and writes numbers as text with std::from_chars and std::to_chars, which ignore the
 * locale. Both parsers trim blanks, skip one leading '+' through AfterPlus, and succeed only when
 * the whole text is consumed. On any failure the output argument is left unchanged. Formatting
 * goes through one fixed stack buffer.
 */
#include "host/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvex {

namespace {

// std::from_chars takes no '+'; one before a digit or point is dropped.
const char* AfterPlus(const std::string& text) {
  const char* first = text.c_str();
  // "+5" becomes "5"; "+-5", "++5" and a lone "+" keep the plus, so from_chars rejects them.
  if (text.size() > 1 && first[0] == '+' && first[1] != '-' && first[1] != '+') ++first;
  return first;
}

std::string Formatted(double number, std::chars_format format, int precision) {
  // "%.17f" of the largest double has 309 digits before the point.
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, number, format, precision);
  // If to_chars runs out of room it reports an error and "?" is returned.
  if (written.ec != std::errc()) return "?";
  return std::string(text, written.ptr);
}

}  // namespace

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool ParseWholeNumber(const std::string& text, int32_t& number) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return false;
  const char* end = trimmed.c_str() + trimmed.size();
  int32_t parsed = 0;
  const auto read = std::from_chars(AfterPlus(trimmed), end, parsed, 10);
  // Text such as "3000000000" gives result_out_of_range and is refused, as is trailing text like
  // "12a".
  if (read.ec != std::errc() || read.ptr != end) return false;
  number = parsed;
  return true;
}

bool ParseDecimal(const std::string& text, double& number) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return false;
  // Only plain decimal notation: no hexadecimal floats, infinities or NaNs.
  if (trimmed.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  const char* end = trimmed.c_str() + trimmed.size();
  double parsed = 0.0;
  const auto read = std::from_chars(AfterPlus(trimmed), end, parsed, std::chars_format::general);
  if (read.ec != std::errc() || read.ptr != end || !std::isfinite(parsed)) return false;
  // Underflow: a subnormal double, as strtod reports it too.
  if (parsed != 0.0 && std::fabs(parsed) < std::numeric_limits<double>::min()) return false;
  number = parsed;
  return true;
}

std::string GeneralText(double number, int precision) {
  return Formatted(number, std::chars_format::general, precision);
}

std::string FixedText(double number, int precision) {
  return Formatted(number, std::chars_format::fixed, precision);
}

}  // namespace orvex
