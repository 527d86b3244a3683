#pragma once

#include <cstdint>
#include <vector>

#include "host/module_description.h"

namespace orvex {

// Which pins a host connects to audio: oxhost to its files, the LV2 bridge to
// audio ports. A module of either generation marks the inputs that carry its
// audio signal with IO_AUDIO_INPUT; every other sample input is a control
// that takes a constant value. Every sample output is audio.
bool IsAudioInput(const PinDescription& pin);
bool IsAudioOutput(const PinDescription& pin);
std::vector<int32_t> AudioInputs(const ModuleDescription& description);
std::vector<int32_t> AudioOutputs(const ModuleDescription& description);

}  // namespace orvex
