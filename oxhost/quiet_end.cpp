/*
 * Counts the quiet frames in a row from from_ on; quiet_ carries across calls, so a quiet run may
 * span blocks.
 */
#include "oxhost/quiet_end.h"

#include <cmath>

namespace orvex::oxhost {

bool QuietEnd::Reached(const float* frames, int32_t count, std::size_t channels, int64_t position) {
  for (int32_t i = 0; i < count; ++i) {
    if (position + i < from_) continue;
    bool loud = false;
    for (std::size_t c = 0; c < channels; ++c)
      loud = loud || !(std::fabs(frames[i * channels + c]) < kQuietLevel);
    quiet_ = loud ? 0 : quiet_ + 1;
  }
  return position + count > from_ && quiet_ >= needed_;
}

}  // namespace orvex::oxhost
