// The reports of the generation-2 framework's contract checks: what each
// breach of the host-module contract prints (expression, source, line). The
// checks, their tests and the contract-breach harness all take them from
// here.
#pragma once

#include "platform/ox_platform.h"

namespace ox2::contract {

inline constexpr char kBaseSource[] = "ox_sdk2/OXModule_base";
inline constexpr char kPinSource[] = "ox_sdk2/OXPin";

// A pin description answered to the host breaks the patch-store rule.
inline constexpr OxContractReport kPatchStoreRule = {
    "(((OXPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || (((OXPinProperties*)ptr)->flags & "
    "IO_PRIVATE) != 0 || ((OXPinProperties*)ptr)->direction == DR_OUT || ( ( "
    "(OXPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0",
    kBaseSource, 80};
// The host sends dispatcher opcode 7, which this generation does not take.
inline constexpr OxContractReport kOpcode7 = {"false", kBaseSource, 99};
// The host sends dispatcher opcode 10, which this generation does not take.
inline constexpr OxContractReport kOpcode10 = {"false", kBaseSource, 119};
// A pin is asked for while the instance has no pins.
inline constexpr OxContractReport kPinsExist = {"m_pins != 0", kBaseSource, 150};
// An event is delivered at another sample clock than its own.
inline constexpr OxContractReport kEventDueNow = {"e->time_stamp == SampleClock()", kBaseSource, 276};
// The current sample is asked of a pin that is not an audio pin.
inline constexpr OxContractReport kCurrentSampleOfAudioPin = {"m_datatype == DT_FSAMPLE", kPinSource, 125};

}  // namespace ox2::contract
