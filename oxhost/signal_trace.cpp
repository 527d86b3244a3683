/*
 * Records the render's output signals as blocks arrive, in two forms: CSV rows written only when a
 * value changes, and per-column lowest and highest finite values for a plot. Open sizes that state
 * and writes the CSV header. Add feeds each block to both forms and advances the sample count.
 * Close writes a skipped final row and closes the file. The columns double their span whenever
 * samples pass the expected length. PlotTrace writes the columns and a gnuplot script beside the
 * picture, then runs gnuplot to draw into the picture's temporary path.
 */
#include "oxhost/signal_trace.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/number_text.h"

extern char** environ;

namespace orvex::oxhost {

namespace {

// A text as a gnuplot string in single quotes.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // A quote is doubled inside gnuplot's single quotes: "it's" becomes 'it''s'.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// gnuplot's own messages would name the temporary files; it is quiet, and a
// failure is reported under the picture's path.
bool RunGnuplot(const std::string& script_path, const std::string& picture_path, std::string& error) {
  std::string program = "gnuplot";
  // posix_spawnp wants non-const argument strings and looks gnuplot up on PATH.
  std::vector<char*> argv = {program.data(), const_cast<char*>(script_path.c_str()), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int started = posix_spawnp(&child, "gnuplot", &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (started != 0) {
    error = "cannot draw '" + picture_path +
            "': cannot run gnuplot (scripts/setup.sh installs it): " + std::strerror(started);
    return false;
  }
  int status = 0;
  // The wait is retried after a signal interrupts it, so the child is still reaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "cannot draw '" + picture_path + "': cannot wait for gnuplot: " + std::strerror(errno);
      return false;
    }
  }
  // A child killed by a signal counts as failed, the same as one that exits nonzero.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "cannot draw '" + picture_path + "': gnuplot failed";
    return false;
  }
  return true;
}

}  // namespace

SignalTrace::~SignalTrace() {
  if (file_) std::fclose(file_);
}

bool SignalTrace::Open(const std::string& csv_path, const std::vector<std::string>& names, double sample_rate,
                       int64_t frames, bool summarised, std::string& error) {
  sample_rate_ = sample_rate;
  names_ = names;
  last_.assign(names.size(), 0.0f);
  frames_ = frames;
  // Every column starts as NaN, meaning no finite value yet; a render shorter than kPlotColumns
  // frames gets one column per frame.
  if (summarised && frames > 0) {
    columns_ = std::min(frames, kPlotColumns);
    const float none = std::numeric_limits<float>::quiet_NaN();
    lowest_.assign(static_cast<std::size_t>(columns_) * names.size(), none);
    highest_.assign(static_cast<std::size_t>(columns_) * names.size(), none);
  }
  if (csv_path.empty()) return true;
  int descriptor = staged_.Create(csv_path, error);
  if (descriptor < 0) return false;
  file_ = fdopen(descriptor, "w");
  if (!file_) {
    error = "cannot write '" + csv_path + "': " + std::strerror(errno);
    // When fdopen fails, the descriptor is still open, so it is closed here.
    close(descriptor);
    return false;
  }
  std::fputs("sample,seconds", file_);
  for (const std::string& name : names) {
    std::string field = name;
    for (char& c : field) {
      // Commas and double quotes in a name become spaces, so the header keeps one field per signal
      // without CSV quoting.
      if (c == ',' || c == '"') c = ' ';
    }
    std::fprintf(file_, ",%s", field.c_str());
  }
  std::fputc('\n', file_);
  return true;
}

void SignalTrace::WriteRow(int64_t sample, const std::vector<float>& values) {
  // Each row holds the sample index, the time to six decimals, and each value to nine significant
  // digits, enough to bring a float back exactly.
  std::string row = std::to_string(sample) + "," + FixedText(static_cast<double>(sample) / sample_rate_, 6);
  for (float value : values) row += "," + GeneralText(static_cast<double>(value), 9);
  row += '\n';
  std::fputs(row.c_str(), file_);
}

void SignalTrace::Add(const std::vector<const float*>& signals, int32_t count) {
  if (file_) AddRows(signals, count);
  if (columns_ > 0) Summarise(signals, count);
  sample_ += count;
}

void SignalTrace::AddRows(const std::vector<const float*>& signals, int32_t count) {
  std::vector<float> values(signals.size());
  for (int32_t i = 0; i < count; ++i) {
    const int64_t sample = sample_ + i;
    // The first sample always gets a row, even when every signal is constant.
    bool changed = sample == 0;
    for (std::size_t s = 0; s < signals.size(); ++s) {
      values[s] = signals[s][i];
      // Bitwise comparison: a change of sign of zero or a NaN counts too.
      changed = changed || std::memcmp(&values[s], &last_[s], sizeof(float)) != 0;
    }
    if (changed) WriteRow(sample, values);
    last_written_ = changed;
    // Swapping keeps this sample's values as last_ without a copy, and values takes the old buffer
    // to overwrite.
    last_.swap(values);
    values.resize(signals.size());
  }
}

// Each stretch of samples that falls into one column at a time.
void SignalTrace::Summarise(const std::vector<const float*>& signals, int32_t count) {
  for (int32_t i = 0; i < count;) {
    const int64_t sample = sample_ + i;
    while (sample >= frames_) Widen();
    // For example, with frames_ 1000 and 400 columns, sample 5 falls in column 5 * 400 / 1000 = 2.
    const int64_t column = sample * columns_ / frames_;
    const int64_t next = column + 1 < columns_ ? ColumnStart(column + 1) : frames_;
    // next - sample_ turns the next column's absolute start into an index within this block,
    // capped at the block's end.
    const auto end = static_cast<int32_t>(std::min<int64_t>(count, next - sample_));
    for (std::size_t s = 0; s < signals.size(); ++s) {
      float& low = lowest_[column * signals.size() + s];
      float& high = highest_[column * signals.size() + s];
      for (int32_t k = i; k < end; ++k) {
        const float value = signals[s][k];
        // Infinities and NaNs are skipped, so they never stretch the plot's range; a column that
        // holds only such values is drawn as a gap.
        if (!std::isfinite(value)) continue;
        // NaN until the column's first finite value.
        if (std::isnan(low) || value < low) low = value;
        if (std::isnan(high) || value > high) high = value;
        overall_lowest_ = seen_finite_ ? std::min(overall_lowest_, value) : value;
        overall_highest_ = seen_finite_ ? std::max(overall_highest_, value) : value;
        seen_finite_ = true;
      }
    }
    i = end;
  }
}

// Column j of twice the length covers columns 2j and 2j + 1 of the old one
// exactly (ColumnStart rounds up); the second half starts empty.
void SignalTrace::Widen() {
  const std::size_t signals = names_.size();
  for (int64_t column = 0; column < columns_; ++column) {
    for (std::size_t s = 0; s < signals; ++s) {
      const int64_t first = 2 * column, second = first + 1;
      float low = std::numeric_limits<float>::quiet_NaN(), high = low;
      for (int64_t old : {first, second}) {
        if (old >= columns_) continue;
        const float old_low = Lowest(old, s), old_high = Highest(old, s);
        // !(old_low >= low) holds while low is still NaN, so the first old value that is not NaN
        // is taken, and later ones only when they are smaller.
        if (!std::isnan(old_low) && !(old_low >= low)) low = old_low;
        if (!std::isnan(old_high) && !(old_high <= high)) high = old_high;
      }
      lowest_[column * signals + s] = low;
      highest_[column * signals + s] = high;
    }
  }
  frames_ *= 2;
}

bool SignalTrace::Close(std::string& error) {
  if (!file_) return true;
  // An unchanged last sample still gets its row, so the CSV ends at the sample where the render
  // ended.
  if (sample_ > 0 && !last_written_) WriteRow(sample_ - 1, last_);
  // ferror also catches failed writes that happened earlier; file_ is cleared either way, so the
  // destructor never closes it a second time.
  bool written = std::ferror(file_) == 0;
  bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write '" + staged_.final_path() + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string PictureFormat(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot counts only in the last path component, so "runs.v2/out" has no format, while "Plot.PNG"
  // gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "png" || extension == "svg" ? extension : "";
}

namespace {

// Writes to a helper file beside the picture and closes it.
bool WriteHelper(StagedFile& helper, const StagedFile& picture, const char* tag, const std::string& text,
                 std::string& error) {
  const int descriptor = helper.Create(picture.final_path(), error, tag);
  if (descriptor < 0) return false;
  std::FILE* file = fdopen(descriptor, "w");
  if (!file) {
    error = "cannot write '" + picture.final_path() + "': " + std::strerror(errno);
    close(descriptor);
    return false;
  }
  std::fputs(text.c_str(), file);
  const bool written = std::ferror(file) == 0;
  // The helper file is closed even when a write failed, and either failure is reported under the
  // picture's path.
  if (std::fclose(file) != 0 || !written) {
    error = "cannot write '" + picture.final_path() + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

// Each column is two points, its smallest and its largest value, so a line
// through them covers every value the column holds; a column without a
// finite value is a gap.
bool PlotTrace(const SignalTrace& trace, const std::string& title, const StagedFile& picture,
               std::string& error) {
  const std::vector<std::string>& names = trace.names();
  std::string data;
  for (int64_t column = 0; column < trace.columns(); ++column) {
    const std::string seconds =
        GeneralText(static_cast<double>(trace.ColumnStart(column)) / trace.sample_rate(), 12);
    // Each column gives two rows with the same time, first the lowest values and then the highest;
    // "NaN" is the missing marker set in the script, which leaves a gap.
    for (bool high : {false, true}) {
      data += seconds;
      for (std::size_t s = 0; s < names.size(); ++s) {
        const float value = high ? trace.Highest(column, s) : trace.Lowest(column, s);
        data += std::isnan(value) ? std::string(",NaN") : "," + GeneralText(static_cast<double>(value), 9);
      }
      data += '\n';
    }
  }
  StagedFile points;
  if (!WriteHelper(points, picture, "trace", data, error)) return false;

  const std::string format = PictureFormat(picture.final_path());
  std::string script =
      "set terminal " + format + " size 1200,500\nset output " + Quoted(picture.temporary_path()) + "\n";
  script +=
      "set datafile separator ','\nset datafile missing 'NaN'\nset title " + Quoted(title) + " noenhanced\n";
  script += "set xlabel 'seconds'\nset ylabel 'value'\nset grid\nset key outside below\n";
  const double low = trace.lowest(), high = trace.highest();
  // The margin is 5% of the range, so low -0.5 and high 1.0 give [-0.575:1.075]. A flat signal
  // gets at least 1, or 10% of its size, so a constant 20 gives [18:22].
  const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(low) * 0.1);
  script += "set xrange [0:" + GeneralText(trace.seconds(), 17) + "]\nset yrange [" +
            GeneralText(low - margin, 9) + ":" + GeneralText(high + margin, 9) + "]\nplot ";
  for (std::size_t s = 0; s < names.size(); ++s) {
    // Data column s + 2 holds signal s, since column 1 is the time; noenhanced keeps underscores
    // in names from being read as subscripts.
    script += (s == 0 ? "" : ", ") + Quoted(points.temporary_path()) + " using 1:" + std::to_string(s + 2) +
              " with lines title " + Quoted(names[s]) + " noenhanced";
  }
  script += '\n';
  StagedFile commands;
  if (!WriteHelper(commands, picture, "gnuplot", script, error)) return false;
  // gnuplot reads the script from its temporary path, and any failure is reported under the
  // picture's final path.
  return RunGnuplot(commands.temporary_path(), picture.final_path(), error);
}

}  // namespace orvex::oxhost
