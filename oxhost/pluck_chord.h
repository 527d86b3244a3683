#pragma once

#include <cstdint>
#include <vector>

namespace orvex::oxhost {

// A test signal the host makes itself: a strummed chord of six plucked
// strings (an open E minor chord, Karplus-Strong strings excited by a fixed
// noise burst), strummed again halfway through; mono, the same samples on
// every run. It is made piece by piece in the order of time, in memory of
// its strings only, so any length takes time in proportion to it.
class PluckChord {
 public:
  PluckChord(int64_t frames, double sample_rate);
  // The next `count` samples, before scaling to the peak.
  void Render(float* out, int32_t count);

 private:
  struct String {
    int64_t start = 0;
    std::vector<float> line;  // one period
    std::size_t position = 0;
    std::size_t quiet = 0;  // samples in a row that were 0
  };
  std::vector<String> strings_;
  int64_t sample_ = 0;
};

// The chord is scaled to this peak.
constexpr float kPluckChordPeak = 0.8f;

}  // namespace orvex::oxhost
