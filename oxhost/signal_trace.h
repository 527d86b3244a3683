#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "oxhost/staged_file.h"

namespace orvex::oxhost {

// The output signals as the render makes them, kept in two forms, each
// when asked for:
// - numbers: a CSV file with one row for the first sample and for every
//   sample at which any signal changes, plus the last sample
//   ("sample,seconds,<signal>..."). A control signal that holds still for
//   thousands of samples thus takes a few rows, and the rows drawn as steps
//   give back every sample exactly;
// - a summary for a picture: the smallest and largest value of each signal
//   in each of at most kPlotColumns stretches of equal length, so a picture
//   of hours of audio takes the memory and time of a few thousand points.
class SignalTrace {
 public:
  static constexpr int64_t kPlotColumns = 2400;

  SignalTrace() = default;
  ~SignalTrace();
  SignalTrace(const SignalTrace&) = delete;
  SignalTrace& operator=(const SignalTrace&) = delete;

  // `csv_path` empty: no numbers. `summarised`: a summary of `frames`
  // samples for a picture; a longer render (a tail that rings out until
  // silence) widens its columns as it goes, twice the samples each time.
  bool Open(const std::string& csv_path, const std::vector<std::string>& names, double sample_rate,
            int64_t frames, bool summarised, std::string& error);
  // Adds `count` samples of every signal (one buffer per signal).
  void Add(const std::vector<const float*>& signals, int32_t count);
  // Writes the CSV file's closing row and closes it.
  bool Close(std::string& error);
  StagedFile& staged() { return staged_; }
  const std::vector<std::string>& names() const { return names_; }
  double seconds() const { return static_cast<double>(sample_) / sample_rate_; }
  double sample_rate() const { return sample_rate_; }
  // The summary: per column, the first sample it covers and, per signal,
  // the smallest and largest finite value (NaN where it had none).
  int64_t columns() const { return columns_; }
  int64_t ColumnStart(int64_t column) const { return (column * frames_ + columns_ - 1) / columns_; }
  float Lowest(int64_t column, std::size_t signal) const { return lowest_[column * names_.size() + signal]; }
  float Highest(int64_t column, std::size_t signal) const {
    return highest_[column * names_.size() + signal];
  }
  // The smallest and largest finite value of all signals (both 0 when none).
  float lowest() const { return seen_finite_ ? overall_lowest_ : 0.0f; }
  float highest() const { return seen_finite_ ? overall_highest_ : 0.0f; }

 private:
  void AddRows(const std::vector<const float*>& signals, int32_t count);
  void Summarise(const std::vector<const float*>& signals, int32_t count);
  void Widen();
  void WriteRow(int64_t sample, const std::vector<float>& values);

  StagedFile staged_;
  std::FILE* file_ = nullptr;
  double sample_rate_ = 1.0;
  int64_t sample_ = 0;
  bool last_written_ = false;
  std::vector<float> last_;
  std::vector<std::string> names_;
  int64_t frames_ = 0;
  int64_t columns_ = 0;  // 0: no summary
  std::vector<float> lowest_, highest_;
  bool seen_finite_ = false;
  float overall_lowest_ = 0.0f;
  float overall_highest_ = 0.0f;
};

// What gnuplot is to draw for a picture path: "png" or "svg" by its
// extension (any case), or "" for any other name.
std::string PictureFormat(const std::string& path);

// Draws a trace's summary with gnuplot (each signal's range per column over
// time in seconds) into `picture`, created and later committed by the
// caller, in the format its name asks for. The axes span the whole render and
// the signals' values (a flat signal gets a band around its value), so
// gnuplot has nothing to warn about.
bool PlotTrace(const SignalTrace& trace, const std::string& title, const StagedFile& picture,
               std::string& error);

}  // namespace orvex::oxhost
