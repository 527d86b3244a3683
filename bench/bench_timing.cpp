/*
 * Measures per-unit cost in this thread's processor time. After one warm-up run, the run count
 * doubles until a batch reaches an eighth of the target time, is then scaled to fill the target,
 * and `repeats` batches are timed. The result is their sorted median, lowest and highest.
 */
#include "bench/bench_timing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace oxbench {

namespace {

// The processor time this thread spent, so that time the machine gives to
// other programs does not count.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// With `prepare` set, each run is timed alone, so `prepare` stays untimed but clock overhead is
// paid per run.
double SecondsFor(int64_t runs, const std::function<void()>& work, const std::function<void()>& prepare) {
  if (!prepare) {
    const double start = ThreadSeconds();
    for (int64_t r = 0; r < runs; ++r) work();
    return ThreadSeconds() - start;
  }
  double seconds = 0.0;
  for (int64_t r = 0; r < runs; ++r) {
    prepare();
    const double start = ThreadSeconds();
    work();
    seconds += ThreadSeconds() - start;
  }
  return seconds;
}

}  // namespace

Figure Measure(const TimingPlan& plan, int64_t units, const std::function<void()>& work,
               const std::function<void()>& prepare) {
  if (prepare) prepare();
  work();
  int64_t runs = 1;
  double seconds = SecondsFor(runs, work, prepare);
  // Example: target 0.2 s, one run 0.004 s; runs go 1, 2, 4, 8 (0.032 s ≥ 0.025 s), then 8 × 0.2 /
  // 0.032 = 50.
  while (seconds < plan.seconds_per_repeat / 8) {
    runs *= 2;
    seconds = SecondsFor(runs, work, prepare);
  }
  runs = std::max<int64_t>(1, static_cast<int64_t>(runs * plan.seconds_per_repeat / seconds));

  std::vector<double> per_unit;
  for (int r = 0; r < plan.repeats; ++r) {
    per_unit.push_back(SecondsFor(runs, work, prepare) * 1e9 / static_cast<double>(runs * units));
  }
  std::sort(per_unit.begin(), per_unit.end());
  // Index size/2 is the middle of an odd count; for an even count it is the upper middle.
  return {per_unit[per_unit.size() / 2], per_unit.front(), per_unit.back()};
}

std::string FigureText(const Figure& figure) {
  char text[64];
  std::snprintf(text, sizeof text, "%7.2f (%.2f-%.2f)", figure.median, figure.lowest, figure.highest);
  return text;
}

}  // namespace oxbench
