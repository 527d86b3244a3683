/*
 * Resolves the text a user gives for a pin to one PinDescription. All-digit text is an index into
 * description.pins. Any other text is matched as a name, exactly and then ignoring case. A miss is
 * answered with up to three nearest names, ranked by NameDistance on top of a one-row Levenshtein
 * EditDistance.
 */
#include "host/pin_lookup.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace orvex {

namespace {

constexpr std::size_t kMostSuggestions = 3;

bool IsAllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string Lowered(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// Edits (insertions, deletions, substitutions) that turn one text into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the edit table is kept: row[j] is the distance from the first i characters of a to
  // the first j of b, and diagonal holds the previous row's row[j-1] before it is overwritten. For
  // example "gian" against "gain" gives 2.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// How far a pin name is from what the user wrote, case aside: a name that
// contains the text counts as near as a name one edit away.
std::size_t NameDistance(const std::string& written, const std::string& name) {
  const std::string a = Lowered(written), b = Lowered(name);
  // For example "gain" inside "output gain" scores 1, the same as "gan" against "gain"; an empty
  // text is contained in every name, so all names score 1.
  if (b.find(a) != std::string::npos) return 1;
  return EditDistance(a, b);
}

std::string ClosestNames(const std::vector<PinDescription>& pins, const std::string& written,
                         const PinFilter& suggestible) {
  // When the filter is empty or accepts no pin, every pin is a candidate, so a suggestion list is
  // never emptied by the filter.
  const bool filtered = suggestible && std::any_of(pins.begin(), pins.end(), suggestible);
  std::vector<std::pair<std::size_t, std::string>> ranked;
  for (const PinDescription& pin : pins) {
    if (filtered && !suggestible(pin)) continue;
    // Pins that share a name are ranked once, at the first of them.
    bool seen = std::any_of(ranked.begin(), ranked.end(),
                            [&](const auto& entry) { return entry.second == pin.name; });
    if (!seen) ranked.push_back({NameDistance(written, pin.name), pin.name});
  }
  // The stable sort keeps description order among names at equal distance.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (std::size_t i = 0; i < ranked.size() && i < kMostSuggestions; ++i) {
    // Only names as near as the nearest are listed: with distances 1, 1 and 3, two names are
    // given.
    if (i > 0 && ranked[i].first > ranked[0].first) break;
    text += (i == 0 ? "'" : ", '") + ranked[i].second + "'";
  }
  return text;
}

std::vector<const PinDescription*> PinsNamed(const std::vector<PinDescription>& pins, const std::string& name,
                                             bool ignoring_case) {
  std::vector<const PinDescription*> named;
  const std::string wanted = ignoring_case ? Lowered(name) : name;
  for (const PinDescription& pin : pins) {
    if ((ignoring_case ? Lowered(pin.name) : pin.name) == wanted) named.push_back(&pin);
  }
  return named;
}

}  // namespace

const PinDescription* LookUpPin(const ModuleDescription& description, const std::string& number_or_name,
                                std::string& error, const PinFilter& suggestible) {
  const auto& pins = description.pins;
  if (IsAllDigits(number_or_name)) {
    if (pins.empty()) {
      error = "the module has no pins";
      return nullptr;
    }
    // Texts of ten or more digits are counted as out of range without parsing, which keeps stoul
    // within its range.
    std::size_t number = number_or_name.size() < 10 ? std::stoul(number_or_name) : pins.size();
    if (number < pins.size()) return &pins[number];
    error = "no pin number " + number_or_name + " (the module has pins 0 to " +
            std::to_string(pins.size() - 1) + ")";
    return nullptr;
  }
  // An exact match wins first, so pins named "Gain" and "gain" can each be picked; case is ignored
  // only when nothing matches exactly.
  std::vector<const PinDescription*> named = PinsNamed(pins, number_or_name, false);
  if (named.empty()) named = PinsNamed(pins, number_or_name, true);
  if (named.size() == 1) return named[0];
  if (named.size() > 1) {
    error = "pin name '" + number_or_name + "' is shared by pins";
    for (std::size_t i = 0; i < named.size(); ++i) {
      // Pins 2, 5 and 7 give " 2, 5 and 7"; two pins give " 2 and 5".
      error += (i == 0 ? " " : i + 1 == named.size() ? " and " : ", ") + std::to_string(named[i]->number);
    }
    error += "; name the pin by its number";
    return nullptr;
  }
  error = "no pin named '" + number_or_name + "'";
  if (!pins.empty()) error += "; the closest: " + ClosestNames(pins, number_or_name, suggestible);
  error += " (see 'oxhost info')";
  return nullptr;
}

}  // namespace orvex
