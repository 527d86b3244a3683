#pragma once

#include <cstddef>
#include <cstdint>

namespace orvex::oxhost {

// Where a tail that rings out until silence ends: at the end of the first
// block after which every output has stayed below kQuietLevel for
// kQuietSeconds, counting from sample `from` on (the end of the input, or a
// change scheduled later). Fed each block's interleaved output as it is
// made; allocates nothing. A sample that is not finite counts as loud.
class QuietEnd {
 public:
  static constexpr float kQuietLevel = 1e-6f;   // -120 dBFS
  static constexpr double kQuietSeconds = 0.5;  // longer than the chorus's default delays by far
  static constexpr double kMostSeconds = 30.0;  // the longest such tail

  QuietEnd(int64_t from, int64_t quiet_frames) : from_(from), needed_(quiet_frames) {}

  // Takes `count` frames of `channels` interleaved samples starting at
  // sample `position`; true once the output has been quiet long enough.
  bool Reached(const float* frames, int32_t count, std::size_t channels, int64_t position);

 private:
  int64_t from_;
  int64_t needed_;
  int64_t quiet_ = 0;
};

}  // namespace orvex::oxhost
