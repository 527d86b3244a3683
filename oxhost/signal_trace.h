#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "oxhost/staged_file.h"

namespace orvex::oxhost {

// The output signals as numbers: a CSV file with one row for the first
// sample and for every sample at which any signal changes, plus the last
// sample ("sample,seconds,<signal>..."). A control signal that holds still
// for thousands of samples thus takes a few rows, and the rows drawn as steps
// give back every sample exactly.
class SignalTrace {
 public:
  SignalTrace() = default;
  ~SignalTrace();
  SignalTrace(const SignalTrace&) = delete;
  SignalTrace& operator=(const SignalTrace&) = delete;

  // `tag` as StagedFile::Create takes it: a trace kept for --csv, or one
  // only drawn for --plot under the picture's path.
  bool Open(const std::string& path, const char* tag, const std::vector<std::string>& names,
            double sample_rate, std::string& error);
  // Adds `count` samples of every signal (one buffer per signal).
  void Add(const std::vector<const float*>& signals, int32_t count);
  // Writes the closing row and closes the file.
  bool Close(std::string& error);
  StagedFile& staged() { return staged_; }
  const std::string& written_path() const { return staged_.temporary_path(); }
  const std::vector<std::string>& names() const { return names_; }
  double seconds() const { return static_cast<double>(sample_) / sample_rate_; }
  // The smallest and largest finite value of all signals (both 0 when none).
  float lowest() const { return seen_finite_ ? lowest_ : 0.0f; }
  float highest() const { return seen_finite_ ? highest_ : 0.0f; }

 private:
  void WriteRow(int64_t sample, const std::vector<float>& values);
  void TakeRange(const std::vector<float>& values);

  StagedFile staged_;
  std::FILE* file_ = nullptr;
  double sample_rate_ = 1.0;
  int64_t sample_ = 0;
  bool last_written_ = false;
  std::vector<float> last_;
  std::vector<std::string> names_;
  bool seen_finite_ = false;
  float lowest_ = 0.0f;
  float highest_ = 0.0f;
};

// Draws a closed trace as a picture with gnuplot (the signals over time in
// seconds) into `picture`, created and later committed by the caller. The
// axes span the whole render and the signals' values (a flat signal gets a
// band around its value), so gnuplot has nothing to warn about.
bool PlotTrace(const SignalTrace& trace, const std::string& title, const StagedFile& picture,
               std::string& error);

}  // namespace orvex::oxhost
