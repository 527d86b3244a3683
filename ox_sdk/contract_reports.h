// The reports of the generation-1 base's contract checks: what each breach
// of the host-module contract prints (expression, source, line). The checks,
// their tests and the contract-breach harness all take them from here.
#pragma once

#include "platform/ox_platform.h"

namespace ox1::contract {

inline constexpr char kSource[] = "ox_sdk/OXModule_base";

// A pin is asked for before Open has created the pins.
inline constexpr OxContractReport kPinsExist = {"m_pins != 0", kSource, 133};
// A process call for no samples.
inline constexpr OxContractReport kBlockHasSamples = {"sampleFrames > 0", kSource, 190};
// The block loop reaches its last stretch with no samples left.
inline constexpr OxContractReport kLastStretchHasSamples = {"sampleFrames > 0", kSource, 199};
// The queue's next event lies before the block loop's clock.
inline constexpr OxContractReport kNextEventNotPast = {"next_event->time_stamp >= current_sample_clock",
                                                       kSource, 209};
// An event is applied at another sample than its own.
inline constexpr OxContractReport kEventDueNow = {"e->time_stamp == SampleClock()", kSource, 242};
// An event is queued with a time stamp before the sample clock.
inline constexpr OxContractReport kEventNotPast = {"p_event->time_stamp >= SampleClock()", kSource, 287};

}  // namespace ox1::contract
